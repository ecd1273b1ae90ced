// The version pages against a fake back end: the cards and their launch, renaming and deleting a
// version, and the mods of its mods folder.
import { describe, expect, it, vi } from 'vitest';
import VersionSelector from '../src/views/versions/VersionSelector.vue';
import VersionManageView from '../src/views/versions/VersionManageView.vue';
import ModList from '../src/views/versions/ModList.vue';
import { isVanilla, modSize, versionCard } from '../src/views/versions/version-rules.js';
import { toasts } from '../src/components/toast.js';
import { i18n } from '../src/i18n/index.js';
import { dispatch } from '../src/api/bridge.js';
import { installFakeShell } from './support/fake-shell.js';
import { flush, pageTestHooks } from './support/page-test.js';

const t = (key, values) => i18n.global.t(key, values);
const mountPage = pageTestHooks();

const MODS = [
  { fileName: 'sodium.jar', displayName: 'Sodium', enabled: true, size: 1572864 },
  { fileName: 'iris.jar.disabled', displayName: 'Iris', enabled: false, size: 2048 },
  { fileName: 'tiny.jar', displayName: 'tiny', enabled: true, size: 1000 },
];

function backend({ record = { username: 'Steve' }, launch, rename, remove, listError, toggleError, versionsError } = {}) {
  const state = { mods: structuredClone(MODS) };
  const localVersions = [
    { name: '1.21.1', loader: 'vanilla' },
    { name: 'fab', loader: 'fabric' },
    { name: 'odd', loader: 'liteloader' },
  ];
  const shell = installFakeShell({
    get_config: () => record,
    get_local_versions: () => {
      if (versionsError?.()) throw versionsError();
      return localVersions;
    },
    launch_game: () => {
      if (launch) throw launch;
      return null;
    },
    rename_version: () => {
      if (rename) throw rename;
      return null;
    },
    delete_version: () => {
      if (remove) throw remove;
      return null;
    },
    list_mods: () => {
      if (listError) throw listError;
      return structuredClone(state.mods);
    },
    toggle_mod: ({ fileName, enabled }) => {
      if (toggleError) throw toggleError;
      state.mods.find((m) => m.fileName === fileName).enabled = enabled;
      return null;
    },
    delete_mod: ({ fileName }) => {
      state.mods = state.mods.filter((m) => m.fileName !== fileName);
      return null;
    },
    open_mods_folder: () => null,
    parse_crash_report: () => ({ error_type: 'generic' }),
    plugin_page_injects: () => [],
  });
  return { state, shell };
}

const sent = (shell, cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('version cards', () => {
  it.each([
    ['vanilla', 'Vanilla', 'release.png'],
    ['fabric', 'Fabric', 'fabric.png'],
    ['forge', 'Forge', 'forge.png'],
    ['neoforge', 'NeoForge', 'neoforge.png'],
    ['quilt', 'Quilt', 'quilt.png'],
    ['liteloader', '', 'default.png'],
    ['constructor', '', 'default.png'],
  ])('%s: label %s, picture %s', (loader, label, picture) => {
    expect(versionCard({ name: 'v', loader })).toMatchObject({ id: 'v', name: 'v', version: 'v', loaderType: loader, loaderLabel: label, picture });
  });

  it.each([
    [1048576, '1.0 MB'], [1572864, '1.5 MB'], [1048575, '1024 KB'], [1024, '1 KB'], [1023, '1023 B'], [0, '0 B'],
  ])('%i bytes read %s', (bytes, text) => expect(modSize(bytes)).toBe(text));
});

describe('version selector', () => {
  async function mountSelector() {
    const page = mountPage(VersionSelector);
    await flush();
    return page;
  }

  it('a list that cannot be read says why, not that nothing is installed, and Retry reads it again', async () => {
    let failing = true;
    backend({ versionsError: () => (failing ? '读取版本目录失败: Permission denied' : null) });
    const page = await mountSelector();
    expect(page.find('[data-test="versions-empty"]').exists()).toBe(false);
    expect(page.get('[data-test="versions-error"] [data-test="failure-text"]').text()).toBe('读取版本目录失败: 没有权限');
    failing = false;
    await page.get('[data-test="versions-error"] [data-test="failure-retry"]').trigger('click');
    await flush();
    expect(page.findAll('[data-test="version-card"]')).toHaveLength(3);
  });

  it('lists the versions in the reply order; a click hands one to the home page', async () => {
    backend();
    const page = await mountSelector();
    const cards = page.findAll('[data-test="version-card"]');
    expect(cards.map((c) => c.attributes('data-name'))).toEqual(['1.21.1', 'fab', 'odd']);
    expect(cards.map((c) => c.get('img').attributes('src'))).toEqual(['./icons/release.png', './icons/fabric.png', './icons/default.png']);
    await cards[1].trigger('click');
    expect(page.emitted('select')).toEqual([['fab']]);
  });

  it('a launch without a stored player name says so and calls nothing', async () => {
    const { shell } = backend({ record: { username: '' } });
    const page = await mountSelector();
    await page.get('[data-test="version-launch"]').trigger('click');
    await flush();
    expect(toasts.map((x) => x.message)).toEqual([t('versionSelector.setNameAlert')]);
    expect(sent(shell, 'launch_game')).toEqual([]);
    expect(page.emitted('select')).toBeUndefined();
  });

  it('launches with the stored name, reports the outcome, and opens the crash dialog after a bad exit', async () => {
    const { shell } = backend();
    const page = await mountSelector();
    await page.findAll('[data-test="version-launch"]')[1].trigger('click');
    await flush();
    expect(sent(shell, 'launch_game')).toEqual([{ version: 'fab', username: 'Steve' }]);
    expect(toasts.at(-1)).toMatchObject({ type: 'success', message: t('versionSelector.launchSuccess') });

    dispatch('launch-status', { stage: '正在启动 Minecraft...' });
    await flush();
    expect(page.get('[data-test="version-launch"]').attributes('disabled')).toBeDefined();
    dispatch('launch-status', { stage: '游戏已退出', exit_code: 3 });
    await flush();
    expect(page.find('[data-test="crash-dialog"]').exists()).toBe(true);
    expect(page.get('[data-test="version-launch"]').attributes('disabled')).toBeUndefined();
  });

  it('"游戏已启动" ends the launching state, whichever page started the game', async () => {
    backend();
    const page = await mountSelector();
    const launchButtons = () => page.findAll('[data-test="version-launch"]').map((b) => b.attributes('disabled') !== undefined);
    dispatch('launch-status', { stage: '正在启动 Minecraft...' });
    await flush();
    expect(launchButtons()).toEqual([true, true, true]);
    dispatch('launch-status', { stage: '游戏已启动', pid: 42 });
    await flush();
    expect(launchButtons()).toEqual([false, false, false]);
    expect(page.find('[data-test="crash-dialog"]').exists()).toBe(false);
  });

  it('a refused launch shows its message', async () => {
    backend({ launch: '启动游戏失败: 版本不存在' });
    const page = await mountSelector();
    await page.get('[data-test="version-launch"]').trigger('click');
    await flush();
    expect(toasts.at(-1)).toMatchObject({ type: 'error', message: t('versionSelector.launchFailed', { msg: '启动游戏失败: 版本不存在' }) });
  });

  it('manages a version in place of the list and reloads after a change', async () => {
    const { shell } = backend();
    const page = await mountSelector();
    await page.findAll('[data-test="version-manage"]')[1].trigger('click');
    await flush();
    expect(page.get('[data-test="version-manage-view"]').attributes('data-version')).toBe('fab');
    await page.get('[data-test="rename-input"]').setValue('fab-2');
    await page.get('[data-test="rename-button"]').trigger('click');
    await flush();
    expect(sent(shell, 'rename_version')).toEqual([{ oldName: 'fab', newName: 'fab-2' }]);
    expect(page.find('[data-test="version-manage-view"]').exists()).toBe(false);
    expect(sent(shell, 'get_local_versions')).toHaveLength(2);
  });
});

describe('version management', () => {
  async function mountManage(props) {
    const page = mountPage(VersionManageView, props);
    await flush();
    return page;
  }

  it('renaming to the same name after trimming calls nothing; an empty name goes to the back end', async () => {
    const { shell } = backend({ rename: '版本名称不能为空' });
    const page = await mountManage({ version: '1.21.1', loader: 'Vanilla' });
    await page.get('[data-test="rename-input"]').setValue('  1.21.1 ');
    await page.get('[data-test="rename-button"]').trigger('click');
    expect(page.get('[data-test="rename-error"] [data-test="failure-text"]').text()).toBe(t('versionManage.renameNoChange'));
    // The page's own refusal has nothing behind it.
    expect(page.find('[data-test="rename-error"] [data-test="failure-details-toggle"]').exists()).toBe(false);
    expect(sent(shell, 'rename_version')).toEqual([]);
    await page.get('[data-test="rename-input"]').setValue('   ');
    await page.get('[data-test="rename-button"]').trigger('click');
    await flush();
    expect(sent(shell, 'rename_version')).toEqual([{ oldName: '1.21.1', newName: '' }]);
    expect(page.get('[data-test="rename-error"] [data-test="failure-text"]').text()).toBe('版本名称不能为空');
    expect(page.emitted('changed')).toBeUndefined();
  });

  it.each([
    ['Vanilla', false], ['Fabric', true], ['', true],
  ])('a version labelled %j shows the mods section: %s', async (loader, shown) => {
    const { shell } = backend();
    const page = await mountManage({ version: 'v', loader });
    expect(page.find('[data-test="mods-section"]').exists()).toBe(shown);
    expect(sent(shell, 'list_mods')).toEqual(shown ? [{ version: 'v' }] : []);
  });

  it('deletes only on a second click within 4 seconds', async () => {
    const { shell } = backend();
    const page = await mountManage({ version: 'fab', loader: 'Fabric' });
    const button = () => page.get('[data-test="delete-version"]');
    await button().trigger('click');
    expect(button().text()).toBe(t('versionManage.confirmDeleteAgain'));
    await vi.advanceTimersByTimeAsync(4001);
    expect(button().text()).toBe(t('versionManage.deleteVersion'));
    await button().trigger('click');
    expect(sent(shell, 'delete_version')).toEqual([]);
    await vi.advanceTimersByTimeAsync(3000);
    await button().trigger('click');
    await flush();
    expect(sent(shell, 'delete_version')).toEqual([{ name: 'fab' }]);
    expect(page.emitted('changed')).toHaveLength(1);
    expect(page.emitted('back')).toHaveLength(1);
  });

  it('a refused delete is shown', async () => {
    backend({ remove: '删除版本失败: 权限不足' });
    const page = await mountManage({ version: 'fab', loader: 'Fabric' });
    await page.get('[data-test="delete-version"]').trigger('click');
    await page.get('[data-test="delete-version"]').trigger('click');
    await flush();
    expect(toasts.at(-1)).toMatchObject({ type: 'error', message: t('versionManage.deleteFailed', { msg: '删除版本失败: 权限不足' }) });
    expect(page.emitted('back')).toBeUndefined();
  });
});

describe('mods list', () => {
  async function mountMods(version) {
    const page = mountPage(ModList, { version });
    await flush();
    return page;
  }

  it.each([
    ['Vanilla', true], ['vanilla', true], ['Fabric', false], ['', false],
  ])('a version labelled %j counts as vanilla: %s', (label, vanilla) => expect(isVanilla(label)).toBe(vanilla));

  it('lists the mods, switches one, and deletes another on a second click', async () => {
    const { shell } = backend();
    const page = await mountMods('fab');
    const rows = () => page.findAll('[data-test="mod-row"]');
    expect(rows().map((r) => r.get('.mod-meta').text())).toEqual(['1.5 MB · sodium.jar', '2 KB · iris.jar.disabled', '1000 B · tiny.jar']);
    expect(rows()[1].classes()).toContain('off');
    expect(page.text()).toContain(t('versionManage.modsLabel', { count: 3 }));

    await rows()[1].get('[data-test="mod-toggle"]').trigger('click');
    await flush();
    expect(sent(shell, 'toggle_mod')).toEqual([{ version: 'fab', fileName: 'iris.jar.disabled', enabled: true }]);
    expect(rows()[1].classes()).not.toContain('off');

    // Arming one mod and then another: the first one's timer leaves the second armed.
    await rows()[0].get('[data-test="mod-delete"]').trigger('click');
    await vi.advanceTimersByTimeAsync(3000);
    await rows()[2].get('[data-test="mod-delete"]').trigger('click');
    await vi.advanceTimersByTimeAsync(1500);
    expect(rows()[2].get('[data-test="mod-delete"]').text()).toBe(t('versionManage.confirmDeleteAgain'));
    expect(rows()[0].get('[data-test="mod-delete"]').text()).toBe(t('common.delete'));
    await rows()[2].get('[data-test="mod-delete"]').trigger('click');
    await flush();
    expect(sent(shell, 'delete_mod')).toEqual([{ version: 'fab', fileName: 'tiny.jar' }]);
    expect(rows()).toHaveLength(2);

    await page.get('[data-test="open-mods-folder"]').trigger('click');
    await flush();
    expect(sent(shell, 'open_mods_folder')).toEqual([{ version: 'fab' }]);
  });

  it('a reload after a change keeps the other rows in view until the new list comes', async () => {
    const { shell } = backend();
    const page = await mountMods('fab');
    let release;
    const listed = shell.handlers.list_mods;
    shell.handlers.list_mods = (args) => new Promise((resolve) => { release = () => resolve(listed(args)); });
    const rows = () => page.findAll('[data-test="mod-row"]').map((r) => r.attributes('data-file'));
    await page.findAll('[data-test="mod-delete"]')[2].trigger('click');
    await page.findAll('[data-test="mod-delete"]')[2].trigger('click');
    await flush();
    expect(sent(shell, 'delete_mod')).toEqual([{ version: 'fab', fileName: 'tiny.jar' }]);
    expect(rows()).toEqual(['sodium.jar', 'iris.jar.disabled', 'tiny.jar']);
    expect(page.text()).not.toContain(t('versionManage.loading'));
    release();
    await flush();
    expect(rows()).toEqual(['sodium.jar', 'iris.jar.disabled']);
  });

  it('a switch the back end refuses says so and leaves the mod as it was', async () => {
    const { shell } = backend({ toggleError: '禁用模组失败（若游戏正在运行，请先关闭游戏）: Permission denied' });
    const page = await mountMods('fab');
    await page.findAll('[data-test="mod-toggle"]')[0].trigger('click');
    await flush();
    expect(sent(shell, 'toggle_mod')).toEqual([{ version: 'fab', fileName: 'sodium.jar', enabled: false }]);
    expect(toasts.map(({ type, message }) => ({ type, message }))).toEqual([
      { type: 'error', message: t('versionManage.opFailed', { msg: '禁用模组失败（若游戏正在运行，请先关闭游戏）: 没有权限' }) },
    ]);
    const first = page.findAll('[data-test="mod-row"]')[0];
    expect(first.classes()).not.toContain('off');
    expect(first.get('[data-test="mod-toggle"]').attributes('disabled')).toBeUndefined();
  });

  it('a list that cannot be read shows its message', async () => {
    backend({ listError: '读取模组目录失败: 权限不足' });
    const page = await mountMods('fab');
    expect(page.get('[data-test="mods-error"] [data-test="failure-text"]').text()).toBe('读取模组目录失败: 权限不足');
    expect(page.findAll('[data-test="mod-row"]')).toHaveLength(0);
  });
});
