// The content back end's known error texts in the page's language: the prefix translated, the detail
// kept exactly; and the pages that show such a text showing it translated.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n, applyLocale, LOCALES } from '../src/i18n/index.js';
import { contentErrorText } from '../src/i18n/content-errors.js';
import DownloadView from '../src/views/download/DownloadView.vue';
import ModView from '../src/views/content/ModView.vue';
import ModpackInstallModal from '../src/components/ModpackInstallModal.vue';
import DownloadDetailPanel from '../src/components/DownloadDetailPanel.vue';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

const t = (key, params) => i18n.global.t(key, params);
const inLocale = (code, message) => {
  applyLocale(code);
  return contentErrorText(t, message);
};

let wrapper = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

describe('the content error texts', () => {
  it.each([
    ['a colon prefix', 'en', '下载失败: connection reset', 'Download failed: connection reset'],
    ['a full-width colon', 'en', '获取版本列表失败：网络不可用', 'Could not fetch the version list: 网络不可用'],
    ['the locale’s own punctuation', 'fr', '整合包过大: 2 GiB', 'Modpack trop volumineux\u00a0: 2 GiB'],
    ['full-width in Japanese', 'ja', 'Modrinth 搜索失败: HTTP 503', 'Modrinth の検索に失敗しました：HTTP 503'],
    ['Traditional Chinese', 'zh-TW', '不是有效的 zip 压缩包: 文件开头没有 ZIP 签名', '不是有效的 zip 壓縮檔：文件开头没有 ZIP 签名'],
    ['an address before the detail', 'en', '下载模组文件失败 [https://cdn.test/a.jar]: HTTP 404',
      'Could not download the mod file: [https://cdn.test/a.jar]: HTTP 404'],
    ['a known prefix inside the detail stays', 'ko', '安装游戏版本失败: 所有源均无法下载: https://x.test/c.jar',
      '게임 버전을 설치하지 못했습니다: 所有源均无法下载: https://x.test/c.jar'],
    ['message syntax in the detail is text', 'en', '解压失败: {path} | @:x', 'Extraction failed: {path} | @:x'],
    ['an empty detail', 'en', '读取数据失败: ', 'Could not read the data: '],
    ['a prefix with a longer head is unknown', 'en', '下载失败了: x', '下载失败了: x'],
    ['a prefix without its separator is unknown', 'en', '下载失败', '下载失败'],
    ['a text with its value inside', 'en', '版本 1.20.1 不存在', '版本 1.20.1 不存在'],
    ['a text of no prefix', 'en', '游戏异常退出', '游戏异常退出'],
  ])('%s', (_, code, message, expected) => {
    expect(inLocale(code, message)).toBe(expected);
  });

  it.each([
    ['an error object', { message: '解压失败: bad entry' }, 'Extraction failed: bad entry'],
    ['nothing', undefined, ''],
  ])('takes %s', (_, value, expected) => {
    expect(inLocale('en', value)).toBe(expected);
  });

  // Each catalog text, filled with a detail, is a back end text: Simplified Chinese gives it back as
  // it came, and every other locale translates it, so no catalog text lacks its prefix in the table.
  const zhTexts = Object.entries(i18n.global.getLocaleMessage('zh-CN').contentErrors);
  it.each(zhTexts)('%s is known to the table in every locale', (key, text) => {
    const message = text.replace('{detail}', 'DETAIL');
    expect(inLocale('zh-CN', message)).toBe(message);
    for (const code of LOCALES.filter((c) => !c.startsWith('zh'))) {
      const shown = inLocale(code, message);
      expect(shown).toBe(t(`contentErrors.${key}`, { detail: 'DETAIL' }));
      expect(shown).not.toBe(message);
    }
  });
});

describe('the pages show the back end’s errors translated', () => {
  const mountIn = async (code, component, props = {}) => {
    applyLocale(code);
    wrapper = mount(component, { props, attachTo: document.body, global: { plugins: [i18n] } });
    await settle();
    return wrapper;
  };

  it('the version list', async () => {
    installFakeShell({ get_versions: () => { throw '获取版本列表失败：timed out'; }, get_local_versions: () => [] });
    const page = await mountIn('en', DownloadView);
    expect(page.get('[data-test="version-empty"]').text()).toBe('Could not fetch the version list: timed out');
  });

  it('the search page', async () => {
    installFakeShell({ search_mods: () => { throw 'Modrinth 搜索请求失败: connection refused'; }, get_versions: () => [] });
    const page = await mountIn('fr', ModView);
    expect(page.get('[data-test="content-error"]').text())
      .toBe('Échec de la recherche\u00a0: Échec de la requête de recherche Modrinth\u00a0: connection refused');
  });

  it('the modpack dialog, and it follows a change of language', async () => {
    installFakeShell({ inspect_modpack: () => { throw '整合包过大: 3 GiB unpacked'; }, get_local_versions: () => [] });
    const dialog = await mountIn('en', ModpackInstallModal, { visible: true, packPath: '/home/u/p.mrpack' });
    expect(dialog.get('[data-test="modpack-error"]').text()).toBe('The modpack is too large: 3 GiB unpacked');
    applyLocale('ja');
    await settle();
    expect(dialog.get('[data-test="modpack-error"]').text()).toBe('Mod パックが大きすぎます：3 GiB unpacked');
  });

  it('a failed task in the task panel', async () => {
    installFakeShell({ download_game: () => { throw '所有源均无法下载: https://x.test/client.jar'; } });
    const panel = await mountIn('en', DownloadDetailPanel, { visible: true });
    panel.vm.addDownloadTask({ version: '1.20.1', displayName: '1.20.1', loader: 'none', loaderVersion: '', installFabricApi: false });
    await settle();
    expect(panel.get('[data-test="task-error"]').text()).toBe('No source could deliver the download: https://x.test/client.jar');
  });
});
