// The music library's known error texts in the page's language, their details and names kept.
import { afterEach, describe, expect, it } from 'vitest';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { musicErrorText } from '../src/i18n/music-errors.js';
import { everyCatalogTextIsKnown } from './support/backend-texts.js';

const t = (key, params) => i18n.global.t(key, params);
afterEach(() => applyLocale('zh-CN'));

describe('the music error texts', () => {
  it.each([
    ['a prefix and its detail', 'fr', '删除歌单失败: Directory not empty', 'Impossible de supprimer la playlist\u00a0: Directory not empty'],
    ['a name inside', 'en', '读取歌单 Road Trip 失败: Permission denied', 'Could not read the playlist Road Trip: Permission denied'],
    ['a whole text before its own prefix', 'ja', '无法创建歌单目录: 歌单目录指向音乐库以外',
      'プレイリストのフォルダーを作成できませんでした：音楽ライブラリの外を指しています'],
    ['the prefix of that text with another detail', 'en', '无法创建歌单目录: File exists', 'Could not create the playlist folder: File exists'],
    ['sizes inside', 'ko', '源文件在复制时改变了大小 (100 → 80 字节)', '복사하는 동안 원본 파일 크기가 바뀌었습니다 (100 → 80바이트)'],
    ['an unknown text', 'en', '播放失败', '播放失败'],
  ])('%s', (_, code, message, expected) => {
    applyLocale(code);
    expect(musicErrorText(t, message)).toBe(expected);
  });

  everyCatalogTextIsKnown('musicErrors', musicErrorText);
});
