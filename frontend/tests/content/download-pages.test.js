// The download pages against a fake shell: the version list and its filter, the configuration page's
// loader choice, and the modpack dialog's new-name rule.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n } from '../../src/i18n/index.js';
import DownloadView from '../../src/views/download/DownloadView.vue';
import DownloadConfigView from '../../src/views/download/DownloadConfigView.vue';
import ModpackInstallModal from '../../src/frame/ModpackInstallModal.vue';
import { filterRows, releaseTimeText, requiredJava, versionRows } from '../../src/views/download/version-rows.js';
import { toasts } from '../../src/components/toast.js';
import { installFakeShell, removeFakeShell, settle } from '../support/fake-shell.js';

let wrapper = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  removeFakeShell();
  i18n.global.locale.value = 'zh-CN';
  toasts.splice(0);
});

const mountPage = async (component, props = {}) => {
  wrapper = mount(component, { props, attachTo: document.body, global: { plugins: [i18n] } });
  await settle();
  return wrapper;
};

describe('the version list', () => {
  // The Java each version was built for; 1.8.9 and 1.12.2 need 8, 1.20.5 and 1.20.6 already 21.
  it.each([
    ['1.8.9', 8], ['1.12.2', 8], ['1.16.5', 8], ['1.16', 8], ['1.17', 16], ['1.17.1', 16], ['1.18', 17], ['1.20', 17],
    ['1.20.4', 17], ['1.20.5', 21], ['1.20.6', 21], ['1.20.5-pre1', 21], ['1.21', 21], ['1.22.1', 21], ['26.1', 25],
    ['26.1-snapshot-1', 25], ['21w18a', 8], ['21w19a', 16], ['21w37a', 17], ['24w13a', 17], ['24w14a', 21], ['b1.7.3', 8],
    ['rd-132211', 8], ['', 8],
  ])('Java for %s is %s', (id, java) => expect(requiredJava(id)).toBe(java));

  it('finds versions by id or type label; unknown ones only by the search', () => {
    const rows = versionRows(
      [
        { id: '1.20.1', category: 'release', releaseTime: '2023-06-12T13:25:51+00:00' },
        { id: '23w13a', category: 'snapshot', releaseTime: '' },
        { id: 'odd', category: 'weird', releaseTime: 'x' },
      ],
      [{ name: '1.20.1', loader: 'vanilla' }],
    );
    const label = (type) => ({ release: '正式版', snapshot: '快照版', unknown: '未知' })[type] ?? type;
    expect(rows.map((r) => `${r.id}:${r.type}:${r.isInstalled}:${r.iconUrl}`)).toEqual([
      '1.20.1:release:true:./icons/release.png', '23w13a:snapshot:false:./icons/snapshot.png', 'odd:unknown:false:./icons/default.png',
    ]);
    expect(filterRows(rows, { type: '', search: ' 快照 ' }, label).map((r) => r.id)).toEqual(['23w13a']);
    expect(filterRows(rows, { type: 'release', search: '' }, label).map((r) => r.id)).toEqual(['1.20.1']);
    expect(filterRows(rows, { type: '', search: 'ODD' }, label).map((r) => r.id)).toEqual(['odd']);
  });

  it('shows the rows with their badge and asks for a download of a version; a failure shows its text', async () => {
    installFakeShell({
      get_versions: () => [
        { id: '1.20.1', releaseTime: '2023-06-12T13:25:51+00:00', category: 'release' },
        { id: '23w13a', releaseTime: '', category: 'snapshot' },
      ],
      get_local_versions: () => [{ name: '1.20.1', loader: 'fabric' }],
    });
    const page = await mountPage(DownloadView);
    const rows = page.findAll('[data-test="version-row"]');
    expect(rows.map((r) => r.attributes('data-version'))).toEqual(['1.20.1', '23w13a']);
    expect(rows[0].text()).toContain('Java 17');
    expect(rows[0].text()).toContain(i18n.global.t('common.installed'));
    expect(rows[1].text()).toContain('--');
    await rows[1].get('[data-test="version-download"]').trigger('click');
    expect(page.emitted('download-request')).toEqual([['23w13a']]);

    wrapper.unmount();
    installFakeShell({ get_versions: () => { throw '获取版本列表失败：网络不可用'; }, get_local_versions: () => [] });
    const failed = await mountPage(DownloadView);
    expect(failed.get('[data-test="version-empty"] [data-test="failure-text"]').text()).toBe('获取版本列表失败：网络不可用');
  });
});

// A loader list no source gave, as the back end words it: each source's address and what it did.
const NEOFORGE_FAILED = '获取 NeoForge 版本失败：https://maven.neoforged.test/releases/net/neoforged/neoforge/maven-metadata.xml：'
  + 'Couldn\'t connect to server；https://m1.test/maven/net/neoforged/neoforge/maven-metadata.xml：HTTP 404 Not Found；'
  + 'https://m2.test/maven/net/neoforged/neoforge/maven-metadata.xml：Couldn\'t connect to server';

describe('the configuration page', () => {
  const lists = { fabric: ['0.16.14', '0.16.10'], forge: ['1.20.1-47.2.0'], neoforge: [] };
  const backend = () =>
    installFakeShell({
      get_fabric_versions: () => lists.fabric,
      get_forge_versions: () => lists.forge,
      get_neoforge_versions: () => {
        throw NEOFORGE_FAILED;
      },
    });

  it('takes the newest version of a chosen loader and sends the whole configuration', async () => {
    backend();
    const page = await mountPage(DownloadConfigView, { version: '1.20.1' });
    await page.get('[data-test="config-name"]').setValue('   ');
    await page.get('[data-test="loader-fabric"]').trigger('click');
    await page.findAll('[data-test="loader-version"]')[1].trigger('click');
    await page.get('[data-test="loader-forge"]').trigger('click');
    await page.get('[data-test="loader-fabric"]').trigger('click');
    await page.get('[data-test="config-start"]').trigger('click');
    expect(page.emitted('confirm')).toEqual([
      [{ version: '1.20.1', displayName: '1.20.1', loader: 'fabric', loaderVersion: '0.16.14', installFabricApi: true }],
    ]);
  });

  it('a loader without versions cannot start; its failed list says so', async () => {
    backend();
    const page = await mountPage(DownloadConfigView, { version: '1.20.1' });
    await page.get('[data-test="loader-neoforge"]').trigger('click');
    expect(page.get('[data-test="loader-versions-error"] [data-test="failure-text"]').text()).toBe(
      '获取 NeoForge 版本失败：无法连接到服务器；服务器上没有这个内容（HTTP 404）');
    await page.get('[data-test="config-start"]').trigger('click');
    expect(page.emitted('confirm')).toBeUndefined();
    expect(toasts.at(-1)).toMatchObject({ type: 'error', message: i18n.global.t('downloadConfig.needLoaderVersion', { label: 'NeoForge' }) });
    await page.get('[data-test="loader-none"]').trigger('click');
    await page.get('[data-test="config-name"]').setValue(' My Game ');
    await page.get('[data-test="config-start"]').trigger('click');
    expect(page.emitted('confirm')[0][0]).toEqual({ version: '1.20.1', displayName: 'My Game', loader: 'none', loaderVersion: '', installFabricApi: false });
  });
});

describe('a list that failed or is slow', () => {
  it('the version list shows a busy mark while it loads; a failure offers Retry; coming back to its tab asks again', async () => {
    let failing = true;
    let release = null;
    const shell = installFakeShell({
      get_versions: () => {
        if (failing) throw '获取版本列表失败：https://a.test/m.json：Timeout was reached';
        return new Promise((resolve) => {
          release = () => resolve([{ id: '1.20.1', releaseTime: '', category: 'release' }]);
        });
      },
      get_local_versions: () => [],
      search_mods: () => [],
    });
    const page = await mountPage(DownloadView);
    const asked = () => shell.calls.filter((c) => c.cmd === 'get_versions').length;
    expect(page.find('[data-test="version-empty"] [data-test="failure-retry"]').exists()).toBe(true);
    // Another tab and back: the failed list is asked for again.
    await page.get('[data-test="section-mod"]').trigger('click');
    await page.get('[data-test="section-game"]').trigger('click');
    await settle();
    expect(asked()).toBe(3); // the list's own, the mod page's version filter, the tab's return
    failing = false;
    await page.get('[data-test="version-empty"] [data-test="failure-retry"]').trigger('click');
    await settle();
    expect(page.find('[data-test="version-loading"] .ui-spinner').exists()).toBe(true);
    release();
    await settle();
    expect(page.findAll('[data-test="version-row"]')).toHaveLength(1);
  });

  it('a loader list that failed says why in the page’s language, keeps the back end’s words behind Details and offers Retry for that loader alone', async () => {
    let neoforge = () => {
      throw NEOFORGE_FAILED;
    };
    const shell = installFakeShell({
      get_fabric_versions: () => ['0.16.14'],
      get_forge_versions: () => ['47.2.0'],
      get_neoforge_versions: () => neoforge(),
    });
    const page = await mountPage(DownloadConfigView, { version: '1.20.1' });
    await page.get('[data-test="loader-neoforge"]').trigger('click');
    i18n.global.locale.value = 'en';
    await settle();
    // Two mirrors with one cause say it once; the addresses stay behind Details.
    expect(page.get('[data-test="loader-versions-error"] [data-test="failure-text"]').text()).toBe(
      'Could not fetch the NeoForge versions: no connection to the server could be made; '
      + 'the server has no such item (HTTP 404)');
    await page.get('[data-test="loader-versions-error"] [data-test="failure-details-toggle"]').trigger('click');
    expect(page.get('[data-test="failure-details"]').text()).toBe(NEOFORGE_FAILED);
    neoforge = () => ['20.1.1'];
    await page.get('[data-test="loader-versions-error"] [data-test="failure-retry"]').trigger('click');
    await settle();
    expect(page.findAll('[data-test="loader-version"]').map((b) => b.text())).toEqual(['20.1.1']);
    expect(shell.calls.filter((c) => c.cmd === 'get_fabric_versions')).toHaveLength(1);
    await page.get('[data-test="config-start"]').trigger('click');
    expect(page.emitted('confirm')[0][0]).toMatchObject({ loader: 'neoforge', loaderVersion: '20.1.1' });
  });
});

describe('the release time', () => {
  it.each([
    ['zh-TW', '2024/04/23'],
    ['zh-HK', '23/04/2024'],
    ['ko', '2024. 04. 23.'],
    ['en', '04/23/2024'],
    ['fr', '23/04/2024'],
  ])('reads in the form of %s', (code, date) => {
    expect(releaseTimeText('2024-04-23T12:00:00', code)).toContain(date);
  });
});

describe('the modpack dialog', () => {
  const pack = { format: 'modrinth', name: 'Fabulous', mcVersion: '1.20.1', loader: 'fabric', loaderVersion: '0.15.11', fileCount: 42 };
  // `installed` are the listed versions; `taken` every entry of versions/ (by default the same), or
  // null for a back end that does not know the command.
  const open = async (info, installed, taken = installed) => {
    installFakeShell({
      inspect_modpack: () => {
        if (typeof info === 'string') throw info;
        return info;
      },
      get_local_versions: () => installed.map((name) => ({ name, loader: 'vanilla' })),
      ...(taken ? { get_taken_version_names: () => taken } : {}),
    });
    return mountPage(ModpackInstallModal, { visible: true, packPath: '/home/u/p.mrpack' });
  };

  it('a pack whose game version is not installed installs under its own name', async () => {
    const dialog = await open(pack, ['1.19.4']);
    expect(dialog.get('[data-test="modpack-loader"]').text()).toBe('Fabric 0.15.11');
    expect(dialog.get('[data-test="modpack-files"]').text()).toBe('42');
    expect(dialog.find('[data-test="modpack-collision"]').exists()).toBe(false);
    await dialog.get('[data-test="modpack-start"]').trigger('click');
    expect(dialog.emitted('install-request')).toEqual([[{ path: '/home/u/p.mrpack', name: 'Fabulous', mcVersion: '1.20.1', customVersionName: '' }]]);
    expect(dialog.emitted('close')).toHaveLength(1);
  });

  it('an installed game version needs a new name that is neither empty nor installed', async () => {
    const dialog = await open(pack, ['1.20.1', 'Taken']);
    const input = dialog.get('[data-test="modpack-custom-name"]');
    expect(input.element.value).toBe('Fabulous');
    await input.setValue('Taken');
    expect(dialog.get('[data-test="modpack-start"]').attributes('disabled')).toBeDefined();
    await input.setValue('  ');
    expect(dialog.get('[data-test="modpack-start"]').attributes('disabled')).toBeDefined();
    await input.setValue(' Fab 2 ');
    await dialog.get('[data-test="modpack-start"]').trigger('click');
    expect(dialog.emitted('install-request')[0][0].customVersionName).toBe('Fab 2');
  });

  it('warns of an overwrite only while the name typed is taken', async () => {
    const dialog = await open(pack, ['1.20.1', 'Taken']);
    // The pack's own name is free: the dialog says why it asks for one, and warns of nothing.
    expect(dialog.find('[data-test="modpack-overwrite"]').exists()).toBe(false);
    expect(dialog.get('[data-test="modpack-name-hint"]').text()).toBe(i18n.global.t('modpack.newNameHint', { v: '1.20.1' }));
    await dialog.get('[data-test="modpack-custom-name"]').setValue('Taken');
    expect(dialog.get('[data-test="modpack-overwrite"]').text()).toBe(i18n.global.t('modpack.collisionWarning', { v: 'Taken' }));
    await dialog.get('[data-test="modpack-custom-name"]').setValue('Taken 2');
    expect(dialog.find('[data-test="modpack-overwrite"]').exists()).toBe(false);
  });

  it('a pack without a name of its own is named in the page’s language', async () => {
    i18n.global.locale.value = 'fr';
    const dialog = await open({ ...pack, name: '未命名整合包' }, ['1.20.1']);
    expect(dialog.get('[data-test="modpack-name"]').text()).toBe('Pack sans nom');
    expect(dialog.get('[data-test="modpack-custom-name"]').element.value).toBe('Pack sans nom');
  });

  it('a name is taken by the back end’s rule: any folder under versions/, listed or not', async () => {
    // The plain 1.20.1 is not listed (a Fabric version inherits from it), "Old Pack" is a folder without
    // a document: the back end refuses both.
    const dialog = await open(pack, ['fab'], ['1.20.1', 'Old Pack', 'fab']);
    expect(dialog.find('[data-test="modpack-collision"]').exists()).toBe(true);
    const input = dialog.get('[data-test="modpack-custom-name"]');
    await input.setValue(' Old Pack ');
    expect(dialog.get('[data-test="modpack-start"]').attributes('disabled')).toBeDefined();
    await input.setValue('Pack..2');
    await dialog.get('[data-test="modpack-start"]').trigger('click');
    expect(dialog.emitted('install-request')[0][0].customVersionName).toBe('Pack..2');
    wrapper.unmount();
    // A back end without the question: the listed versions still count.
    const older = await open(pack, ['1.20.1'], null);
    expect(older.find('[data-test="modpack-collision"]').exists()).toBe(true);
  });

  it('an unreadable pack shows the back end’s text; an undeclared version never collides', async () => {
    const broken = await open('不是有效的 zip 压缩包: Unrecognized archive format', []);
    expect(broken.get('[data-test="modpack-error"] [data-test="failure-text"]').text()).toBe('不是有效的 zip 压缩包: 压缩包已损坏或不是压缩包');
    expect(broken.find('[data-test="modpack-start"]').exists()).toBe(false);
    wrapper.unmount();
    const bare = await open({ ...pack, mcVersion: '', loader: '', loaderVersion: '' }, ['']);
    expect(bare.get('[data-test="modpack-mc"]').text()).toBe(i18n.global.t('modpack.undeclared'));
    expect(bare.get('[data-test="modpack-loader"]').text()).toBe(i18n.global.t('modpack.loaderVanilla'));
    expect(bare.find('[data-test="modpack-collision"]').exists()).toBe(false);
  });
});
