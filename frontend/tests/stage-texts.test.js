// The back end's stage texts in the page's language, their counts and names kept; and the task panel's
// cards showing them so, for an installation and for a launch.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { stageText } from '../src/i18n/stage-texts.js';
import { mountTaskPanel } from './support/task-panel.js';
import { dispatch } from '../src/api/bridge.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';
import { everyCatalogTextIsKnown, showsEachCase } from './support/backend-texts.js';

let wrapper = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

describe('the stage texts', () => {
  showsEachCase(stageText, [
    ['a count', 'en', '下载库 (12/340)', 'Downloading libraries (12/340)'],
    ['a mirror of several', 'fr', '获取版本清单 (源 2/3)', 'Récupération du manifeste des versions (miroir 2/3)'],
    ['a fixed stage', 'ja', '校验并补全游戏资源', 'ゲームリソースを検証・補完中'],
    ['Fabric’s own libraries', 'en', '下载 Fabric 依赖库 (1/2)', 'Downloading Fabric libraries (1/2)'],
    ['an installer’s libraries, not the Forge download', 'en', '下载 Forge 依赖库 (1/2)', 'Downloading Forge libraries (1/2)'],
    ['a loader version', 'ja', '下载 Forge 47.2.0', 'Forge 47.2.0 をダウンロード中'],
    ['a name and seconds', 'ko', '正在运行 neoforge 安装器（已用 42 秒，下载依赖库中，请耐心等待）',
      'neoforge 설치 프로그램 실행 중(42초 경과, 라이브러리 다운로드 중, 잠시 기다려 주세요)'],
    ['Quilt’s libraries', 'en', '下载 Quilt 依赖库', 'Downloading Quilt libraries'],
    ['Quilt’s version JSON', 'ja', '生成 Quilt 版本 JSON', 'Quilt のバージョン JSON を生成中'],
    ['a modpack’s first step', 'ja', '读取整合包信息', 'Mod パックの情報を読み込み中'],
    ['a modpack’s file lookup', 'en', '查询整合包文件', 'Looking up the modpack’s files'],
    ['a modpack’s count', 'zh-HK', '下载整合包模组 (3/8)', '下載模組包模組 (3/8)'],
    ['sizes with blanks', 'en', '单线程下载中 (1.5 MB/20.0 MB)', 'Downloading in one stream (1.5 MB/20.0 MB)'],
    ['a launch stage', 'zh-TW', '游戏已启动', '遊戲已啟動'],
    ['a newer Java than the version would rather have', 'en', '版本 1.12.2 更适合 Java 8，未找到，已改用 Java 17 启动',
      'Version 1.12.2 would rather run on Java 8, which was not found: starting it on Java 17'],
    ['a count that is no number', 'en', '下载库 (a b/3)', '下载库 (a b/3)'],
    ['more after a known stage', 'en', '下载资源 (3/8) 完成', '下载资源 (3/8) 完成'],
    ['a text of the page’s own', 'fr', 'Démarrage…', 'Démarrage…'],
    ['nothing', 'en', undefined, ''],
  ]);

  everyCatalogTextIsKnown('stageTexts', stageText);
});

describe('the task panel shows the stages translated', () => {
  const mountPanel = async (code, shell = {}) => {
    installFakeShell({ download_game: () => new Promise(() => {}), ...shell });
    applyLocale(code);
    wrapper = mountTaskPanel();
    await settle();
    return wrapper;
  };
  const stageShown = () => wrapper.get('[data-test="task-stage"]').text();

  it('an installation’s card, following a change of language', async () => {
    const panel = await mountPanel('en');
    panel.store.addDownloadTask({ version: '1.20.1', displayName: '1.20.1', loader: 'none', loaderVersion: '', installFabricApi: false });
    await settle();
    dispatch('download-progress', { stage: '下载资源 (120/3400)', progress: 51 });
    await settle();
    expect(stageShown()).toBe('Downloading assets (120/3400)');
    applyLocale('fr');
    await settle();
    expect(stageShown()).toBe('Téléchargement des ressources (120/3400)');
  });

  it.each([
    ['a crash', '游戏异常退出', 'The game exited abnormally'],
    ['a launch error', '版本 1.20.1 未安装，请先下载', 'Version 1.20.1 is not installed; download it first'],
    ['an unknown text', '出错了', '出错了'],
  ])('a launch card’s stage, and its end in %s', async (_, error, shown) => {
    const panel = await mountPanel('en');
    panel.store.launchState({ phase: 'start', version: '1.20.1' });
    panel.store.launchState({ phase: 'update', stage: '正在启动 Minecraft...' });
    await settle();
    expect(stageShown()).toBe('Starting Minecraft…');
    panel.store.launchState({ phase: 'fail', error });
    await settle();
    expect(wrapper.get('[data-test="task-error"] [data-test="failure-text"]').text()).toBe(shown);
  });
});
