// The music library's and the plugin back end's known error texts in the page's language, their
// details, names and paths kept as they came.
import { afterEach, describe, expect, it } from 'vitest';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { musicErrorText } from '../src/i18n/music-errors.js';
import { pluginErrorText } from '../src/i18n/plugin-errors.js';
import { everyCatalogTextIsKnown } from './support/backend-texts.js';

const t = (key, params) => i18n.global.t(key, params);
afterEach(() => applyLocale('zh-CN'));

describe.each([
  ['music', musicErrorText, 'musicErrors', [
    ['a prefix and its detail', 'fr', '删除歌单失败: Directory not empty', 'Impossible de supprimer la playlist\u00a0: Directory not empty'],
    ['a name inside', 'en', '读取歌单 Road Trip 失败: Permission denied', 'Could not read the playlist Road Trip: Permission denied'],
    ['a whole text before its own prefix', 'ja', '无法创建歌单目录: 歌单目录指向音乐库以外',
      'プレイリストのフォルダーを作成できませんでした：音楽ライブラリの外を指しています'],
    ['the prefix of that text with another detail', 'en', '无法创建歌单目录: File exists', 'Could not create the playlist folder: File exists'],
    ['sizes inside', 'ko', '源文件在复制时改变了大小 (100 → 80 字节)', '복사하는 동안 원본 파일 크기가 바뀌었습니다 (100 → 80바이트)'],
    ['an unknown text', 'en', '播放失败', '播放失败'],
  ]],
  ['plugin', pluginErrorText, 'pluginErrors', [
    ['a prefix and its detail', 'en', '删除插件目录失败: Permission denied', 'Could not delete the plugin folder: Permission denied'],
    ['a path inside', 'ko', '/home/u/.orvel/plugins/x 属于其他用户，不予加载', '/home/u/.orvel/plugins/x은(는) 다른 사용자 소유이므로 불러오지 않습니다'],
    ['the entry text before the general read failure', 'ja', '读取 main.tezli 失败: 入口脚本不在插件目录内',
      'main.tezli を読み取れませんでした：エントリースクリプトがプラグインフォルダーの外にあります'],
    ['the general read failure', 'en', '读取 /p/main.tezli 失败: No such file or directory', 'Could not read /p/main.tezli: No such file or directory'],
    ['a script’s own error', 'en', '第 3 行: 未知的函数 foo', '第 3 行: 未知的函数 foo'],
  ]],
])('the %s error texts', (_, translate, section, cases) => {
  it.each(cases)('%s', (__, code, message, expected) => {
    applyLocale(code);
    expect(translate(t, message)).toBe(expected);
  });

  everyCatalogTextIsKnown(section, translate);
});
