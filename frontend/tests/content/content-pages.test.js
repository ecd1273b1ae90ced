// The search pages and the task panel mounted against a fake shell: one search per pause in typing,
// the nickname translation, loading more on scroll, the fit check per installed version, installing
// from the dialog, the icon fallback; the panel's cards following the progress events.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { applyLocale, i18n } from '../../src/i18n/index.js';
import { dispatch } from '../../src/api/bridge.js';
import ModView from '../../src/views/content/ModView.vue';
import ShaderPackView from '../../src/views/content/ShaderPackView.vue';
import { mountTaskPanel } from '../support/task-panel.js';
import { installFakeShell, removeFakeShell, settle } from '../support/fake-shell.js';
import { readNote } from '../support/failure-note.js';

let wrapper = null;
afterEach(() => {
  applyLocale('zh-CN');
  wrapper?.unmount();
  wrapper = null;
  removeFakeShell();
  vi.useRealTimers();
});

const hit = (id, extra = {}) => ({
  id, name: `Mod ${id}`, summary: 's', iconUrl: '', source: 'modrinth', loaders: [], gameVersions: [], downloads: 12345,
  updatedAt: new Date(Date.now() - 3 * 86_400_000).toISOString(), ...extra,
});
const mountPage = async (component) => {
  wrapper = mount(component, { attachTo: document.body, global: { plugins: [i18n] } });
  await settle();
  return wrapper;
};
const searches = (shell, cmd = 'search_mods') => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('the mod search page', () => {
  it('searches once after typing pauses, translated; a filter searches at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const shell = installFakeShell({ search_mods: () => [hit('a')], get_versions: () => [{ id: '1.20.1' }] });
    const page = mount(ModView, { attachTo: document.body, global: { plugins: [i18n] } });
    wrapper = page;
    await vi.runOnlyPendingTimersAsync();
    const input = page.get('[data-test="content-keyword"]');
    for (const text of ['钠', '钠 ', '钠 l', '钠 li', '钠 lit']) {
      await input.setValue(text);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(searches(shell)).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(350);
    expect(searches(shell)).toHaveLength(2);
    expect(searches(shell)[1]).toEqual({ query: 'Sodium lit', loader: '', mcVersion: '', source: 'modrinth', offset: 0, limit: 30 });
    await page.get('[data-test="filter-source"] .app-select-button').trigger('click');
    await page.findAll('[data-test="filter-source"] .app-select-option')[1].trigger('click');
    await vi.advanceTimersByTimeAsync(0);
    expect(searches(shell)).toHaveLength(3);
    expect(searches(shell)[2].source).toBe('curseforge');
  });

  it('loads the next page near the end of the list; a short page is the end', async () => {
    const pages = [Array.from({ length: 30 }, (_, i) => hit(`a${i}`)), [hit('a29'), hit('b1')]];
    const shell = installFakeShell({ search_mods: ({ offset }) => pages[offset / 30] ?? [], get_versions: () => [] });
    const page = await mountPage(ModView);
    const list = page.get('[data-test="content-results"]').element;
    Object.defineProperty(list, 'scrollHeight', { value: 2000, configurable: true });
    Object.defineProperty(list, 'clientHeight', { value: 500, configurable: true });
    list.scrollTop = 1400;
    await page.get('[data-test="content-results"]').trigger('scroll');
    await settle();
    expect(searches(shell).map((a) => a.offset)).toEqual([0, 30]);
    expect(page.findAll('[data-test="content-card"]')).toHaveLength(31);
    expect(page.get('[data-test="content-end"]').exists()).toBe(true);
    // Each card's counts read in the page's language: 12345 downloads as 1.2 万 in Chinese.
    expect(page.findAll('[data-test="content-card"]')[0].text()).toContain('1.2 万 次下载 · 3 天前更新');
  });

  it('a search on its way shows a busy mark; a failed one offers Retry, which asks again as it was asked', async () => {
    let answer = null;
    let failing = true;
    const shell = installFakeShell({
      search_mods: () => {
        if (failing) throw 'Modrinth 搜索请求失败: Timeout was reached';
        return new Promise((resolve) => {
          answer = resolve;
        });
      },
      get_versions: () => [],
    });
    const page = await mountPage(ModView);
    expect(page.find('[data-test="content-error"] [data-test="failure-retry"]').exists()).toBe(true);
    failing = false;
    await page.get('[data-test="content-error"] [data-test="failure-retry"]').trigger('click');
    await settle();
    expect(page.get('[data-test="content-searching"]').attributes('aria-busy')).toBe('true');
    expect(page.find('[data-test="content-searching"] .ui-spinner').exists()).toBe(true);
    answer([hit('a')]);
    await settle();
    expect(page.findAll('[data-test="content-card"]')).toHaveLength(1);
    expect(searches(shell)).toHaveLength(2);
    expect(searches(shell)[1]).toEqual(searches(shell)[0]);
  });

  it('a next page that fails says so at the list’s end with Retry; scrolling alone does not ask again', async () => {
    let failing = true;
    const shell = installFakeShell({
      search_mods: ({ offset }) => {
        if (offset === 0) return Array.from({ length: 30 }, (_, i) => hit(`a${i}`));
        if (failing) throw 'Modrinth 搜索请求失败: Timeout was reached';
        return [hit('b1')];
      },
      get_versions: () => [],
    });
    const page = await mountPage(ModView);
    const list = page.get('[data-test="content-results"]');
    Object.defineProperty(list.element, 'scrollHeight', { value: 2000, configurable: true });
    Object.defineProperty(list.element, 'clientHeight', { value: 500, configurable: true });
    list.element.scrollTop = 1400;
    await list.trigger('scroll');
    await settle();
    expect(page.find('[data-test="content-more-error"]').exists()).toBe(true);
    await list.trigger('scroll');
    await settle();
    expect(searches(shell).map((a) => a.offset)).toEqual([0, 30]);
    failing = false;
    await page.get('[data-test="content-more-error"] [data-test="failure-retry"]').trigger('click');
    await settle();
    expect(searches(shell).map((a) => a.offset)).toEqual([0, 30, 30]);
    expect(page.findAll('[data-test="content-card"]')).toHaveLength(31);
    expect(page.find('[data-test="content-more-error"]').exists()).toBe(false);
  });

  it('a result without an icon, or whose icon fails, shows its letter on its own colour', async () => {
    installFakeShell({ search_mods: () => [hit('a', { iconUrl: 'https://x/i.png' }), hit('b')], get_versions: () => [] });
    const page = await mountPage(ModView);
    expect(page.findAll('[data-test="icon-letter"]')).toHaveLength(1);
    expect(page.get('img.icon').attributes('loading')).toBe('lazy');
    await page.get('img.icon').trigger('error');
    expect(page.findAll('[data-test="icon-letter"]').map((e) => e.text())).toEqual(['M', 'M']);
    expect(page.find('img.icon').exists()).toBe(false);
  });

  it('checks every version with a loader, then installs into a fitting one and marks the card', async () => {
    let answerChecks;
    const checks = new Promise((resolve) => {
      answerChecks = resolve;
    });
    const shell = installFakeShell({
      search_mods: () => [hit('sodium')],
      get_versions: () => [],
      get_local_versions: () => [
        { name: '1.20.1', loader: 'vanilla' },
        { name: 'Fab', loader: 'fabric' },
        { name: 'Forge', loader: 'forge' },
      ],
      check_mod_support: async ({ versionName }) => {
        await checks;
        if (versionName === 'Forge') throw '查询模组版本失败: HTTP 500 Internal Server Error';
        return { supported: true, reason: null, dependencies: ['Fabric API'] };
      },
      install_mod: () => ({ fileName: 'sodium.jar', dependencies: ['fabric-api.jar'] }),
    });
    const page = await mountPage(ModView);
    await page.get('[data-test="content-download"]').trigger('click');
    await settle();
    const rows = () => page.findAll('[data-test="install-row"]');
    expect(rows().map((r) => r.find('[data-test="compat"]').exists() ? r.get('[data-test="compat"]').text() : r.get('[data-test="vanilla"]').text())).toEqual([
      i18n.global.t('modView.vanillaNoMods'), i18n.global.t('modView.compatChecking'), i18n.global.t('modView.compatChecking'),
    ]);
    expect(searches(shell, 'check_mod_support').map((a) => a.versionName)).toEqual(['Fab', 'Forge']);
    answerChecks();
    await settle();
    expect(rows()[1].text()).toContain(i18n.global.t('modView.depsHint', { deps: 'Fabric API' }));
    expect(rows()[2].get('[data-test="install-button"]').attributes('disabled')).toBeDefined();
    expect(await readNote(page, 'install-reason')).toEqual({
      text: '查询模组版本失败: 服务器自身出了问题，请稍后再试（HTTP 500）',
      details: '查询模组版本失败: HTTP 500 Internal Server Error',
      retry: true,
    });
    await rows()[1].get('[data-test="install-button"]').trigger('click');
    await settle();
    expect(searches(shell, 'install_mod')).toEqual([{ projectId: 'sodium', versionName: 'Fab', source: 'modrinth' }]);
    expect(page.find('[data-test="install-dialog"]').exists()).toBe(false);
    expect(page.get('[data-test="content-message"]').text()).toBe(i18n.global.t('modView.depsInstalled', { deps: 'fabric-api.jar' }));
    await page.get('[data-test="content-download"]').trigger('click');
    expect(page.get('[data-test="content-download"]').text()).toBe(i18n.global.t('modView.installed'));
    expect(page.find('[data-test="install-dialog"]').exists()).toBe(false);
  });
});

describe('an installation outlives its dialog', () => {
  // A mod page whose install_mod answers when the test says.
  const installing = () => {
    const pending = [];
    const shell = installFakeShell({
      search_mods: () => [hit('sodium')],
      get_versions: () => [],
      get_local_versions: () => [{ name: 'Fab', loader: 'fabric' }],
      check_mod_support: () => ({ supported: true, reason: null, dependencies: [] }),
      install_mod: () => new Promise((resolve, reject) => pending.push({ resolve, reject })),
    });
    return { shell, pending };
  };
  const openAndInstall = async (page) => {
    await page.get('[data-test="content-download"]').trigger('click');
    await settle();
    await page.get('[data-test="install-button"]').trigger('click');
    await settle();
  };

  it('closed while it runs: the card is marked and the dependency message shows; no second one starts meanwhile', async () => {
    const { shell, pending } = installing();
    const page = await mountPage(ModView);
    await openAndInstall(page);
    await page.get('[data-test="install-close"]').trigger('click');
    // Opened again: the running installation shows, and nothing can start a second one.
    await page.get('[data-test="content-download"]').trigger('click');
    await settle();
    const button = page.get('[data-test="install-button"]');
    expect(button.attributes('disabled')).toBeDefined();
    expect(button.find('.spinner').exists()).toBe(true);
    await button.trigger('click');
    await page.get('[data-test="install-close"]').trigger('click');
    await settle();
    expect(searches(shell, 'install_mod')).toHaveLength(1);

    pending[0].resolve({ fileName: 'sodium.jar', dependencies: ['fabric-api.jar'] });
    await settle();
    expect(page.get('[data-test="content-download"]').text()).toBe(i18n.global.t('modView.installed'));
    expect(page.get('[data-test="content-message"]').text()).toBe(i18n.global.t('modView.depsInstalled', { deps: 'fabric-api.jar' }));
  });

  it.each([
    ['zh-CN', '「Mod sodium」安装失败: 下载模组文件失败: 服务器上没有这个内容（HTTP 404）', '下载模组文件失败: 服务器上没有这个内容（HTTP 404）'],
    ['en', 'Installing "Mod sodium" failed: Could not download the mod file: the server has no such item (HTTP 404)',
      'Could not download the mod file: the server has no such item (HTTP 404)'],
  ])('closed while it runs: its failure shows on the page; in the open dialog it shows there (%s)', async (locale, onPage, inDialog) => {
    applyLocale(locale);
    const raw = '下载模组文件失败: HTTP 404 Not Found';
    const { pending } = installing();
    const page = await mountPage(ModView);
    await openAndInstall(page);
    await page.get('[data-test="install-close"]').trigger('click');
    pending[0].reject(raw);
    await settle();
    expect(page.find('[data-test="content-message"]').exists()).toBe(false);
    expect(await readNote(page, 'content-install-failure')).toEqual({ text: onPage, details: raw, retry: false });
    expect(page.get('[data-test="content-download"]').text()).toBe(i18n.global.t('modView.download'));

    await openAndInstall(page);
    // The next installation starts afresh: the last one's failure is answered by it.
    expect(page.find('[data-test="content-install-failure"]').exists()).toBe(false);
    pending[1].reject(raw);
    await settle();
    expect(await readNote(page, 'install-error')).toEqual({ text: inDialog, details: raw, retry: false });
  });

  it('a fit check that failed is asked again on Retry; a version the back end says does not fit is a plain notice', async () => {
    let down = true;
    installFakeShell({
      search_mods: () => [hit('sodium')],
      get_versions: () => [],
      get_local_versions: () => [{ name: 'Fab', loader: 'fabric' }],
      check_mod_support: () => {
        if (down) throw '查询模组版本失败: HTTP 503 Service Unavailable';
        return { supported: false, reason: '该模组没有适用于 1.20.1 Fabric 的版本', dependencies: [] };
      },
    });
    const page = await mountPage(ModView);
    await page.get('[data-test="content-download"]').trigger('click');
    await settle();
    expect((await readNote(page, 'install-reason')).retry).toBe(true);
    down = false;
    await page.get('[data-test="install-reason"] [data-test="failure-retry"]').trigger('click');
    await settle();
    const notice = page.get('[data-test="install-reason"]');
    expect(notice.find('[data-test="failure-text"]').exists()).toBe(false);
    expect(notice.text()).toBe('该模组没有适用于 1.20.1 Fabric 的版本');
  });

  it('a page shown anew while one runs cannot start a second installation of the same result', async () => {
    const { shell, pending } = installing();
    const first = await mountPage(ModView);
    await openAndInstall(first);
    first.unmount();
    const again = await mountPage(ModView);
    await openAndInstall(again);
    expect(searches(shell, 'install_mod')).toHaveLength(1);
    expect(again.get('[data-test="install-button"]').find('.spinner').exists()).toBe(true);
    pending[0].resolve({ fileName: 'sodium.jar', dependencies: [] });
    await settle();
    expect(again.get('[data-test="install-button"]').find('.spinner').exists()).toBe(false);
  });
});

describe('the shader pack page', () => {
  it('badges only shader loaders, and says which file it installed', async () => {
    installFakeShell({
      search_shader_packs: () => [hit('bsl', { loaders: ['iris', 'optifine', 'canvas'] })],
      get_versions: () => [],
      get_local_versions: () => [{ name: '1.20.1', loader: 'vanilla' }],
      install_shader_pack: () => ({ fileName: 'BSL.zip', dependencies: [] }),
    });
    const page = await mountPage(ShaderPackView);
    expect(page.findAll('.result .badge').map((b) => b.text())).toEqual(['Iris', 'OptiFine']);
    await page.get('[data-test="content-download"]').trigger('click');
    await settle();
    await page.get('[data-test="install-button"]').trigger('click');
    await settle();
    expect(page.get('[data-test="content-message"]').text()).toBe(i18n.global.t('shaderPack.installedOk', { name: 'BSL.zip' }));
  });
});

describe('the task panel', () => {
  beforeEach(() => {
    i18n.global.locale.value = 'en';
  });
  afterEach(() => {
    i18n.global.locale.value = 'zh-CN';
  });

  it('shows each card following the installation events, with the actions its state allows', async () => {
    let finish;
    const shell = installFakeShell({
      install_modpack: () => new Promise((resolve) => (finish = resolve)),
      download_game: () => new Promise(() => {}),
      cancel_download: () => null,
    });
    wrapper = mountTaskPanel();
    await settle();
    expect(wrapper.text()).toContain('No tasks');
    wrapper.store.addModpackTask({ path: '/p.mrpack', displayName: 'Pack', version: '1.20.1', customVersionName: '' });
    wrapper.store.addDownloadTask({ version: '1.19.4', displayName: '1.19.4', loader: 'none', loaderVersion: '', installFabricApi: false });
    await settle();
    expect(shell.calls.filter((c) => c.cmd === 'install_modpack').map((c) => c.args)).toEqual([{ path: '/p.mrpack', customVersionName: '' }]);
    dispatch('download-progress', { stage: '下载整合包模组 (3/8)', progress: 100 });
    await settle();
    const cards = wrapper.findAll('[data-test="task-card"]');
    expect(cards.map((c) => c.attributes('data-status'))).toEqual(['queued', 'downloading']);
    expect(cards[1].get('[data-test="task-stage"]').text()).toBe('Downloading the modpack’s mods (3/8)');
    expect(cards[1].get('.card-title').text()).toBe('1.20.1 · Pack');
    expect(cards[1].findAll('.action').map((b) => b.text())).toEqual(['Pause', 'Cancel']);
    expect(wrapper.get('[data-test="task-subtitle"]').text()).toBe('Total 50% · Tasks: 2');
    finish('1.20.1');
    await settle();
    const done = wrapper.findAll('[data-test="task-card"]')[1];
    expect(done.attributes('data-status')).toBe('completed');
    expect(done.get('[data-test="task-status"]').text()).toBe('Completed');
    expect(done.findAll('.action').map((b) => b.text())).toEqual(['Remove']);
    expect(wrapper.store.report).toMatchObject({ completions: 1, lastCompleted: '1.20.1', open: 1 });
  });

  it('names a modpack card by the name it installs under, and its count reads right for one task', async () => {
    installFakeShell({ install_modpack: () => new Promise(() => {}) });
    wrapper = mountTaskPanel();
    await settle();
    wrapper.store.addModpackTask({ path: '/p.mrpack', displayName: 'Pack', version: '1.20.1', customVersionName: 'Mine' });
    await settle();
    expect(wrapper.get('.card-title').text()).toBe('1.20.1 · Pack → Mine');
    expect(wrapper.get('[data-test="task-subtitle"]').text()).toBe('Total 0% · Tasks: 1');
    i18n.global.locale.value = 'fr';
    await settle();
    expect(wrapper.get('[data-test="task-subtitle"]').text()).toBe('Total 0\u00a0% · Tâches\u00a0: 1');
  });
});
