// A launch refused for missing files: its card in the task panel offers to repair the version with
// the installation the launch named, which runs as a download task; every other failed launch only
// offers to remove its card. The home page's refusal, where Start was pressed, offers the same repair
// in its toast, or says why the launcher cannot repair that version.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { h } from 'vue';
import { mount } from '@vue/test-utils';
import { dispatch } from '../src/api/bridge.js';
import { i18n } from '../src/i18n/index.js';
import { endedMissingFiles } from '../src/frame/launch-stages.js';
import HomeView from '../src/views/home/HomeView.vue';
import VersionSelector from '../src/views/versions/VersionSelector.vue';
import ToastHost from '../src/frame/ToastHost.vue';
import { toasts } from '../src/components/toast.js';
import { createTaskStore, TASK_STORE } from '../src/frame/task-store.js';
import { mountTaskPanel } from './support/task-panel.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

const REINSTALL = { version: '1.20.1', displayName: '1.20.1', loader: 'none', loaderVersion: '', installFabricApi: false };
const MISSING = '缺少 1 个游戏文件，无法启动，请修复该版本后重试: libraries/com/example/alpha/1.0/alpha-1.0.jar';

let wrapper = null;
beforeEach(() => {
  i18n.global.locale.value = 'en';
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  removeFakeShell();
  i18n.global.locale.value = 'zh-CN';
});

// The home page's phases for one launch, with the launch's own events between them; the bridge
// rejects a failed command with its text.
async function failedLaunch(store, error, stagePayload) {
  store.launchState({ phase: 'start', version: '1.20.1' });
  if (stagePayload) {
    dispatch('launch-status', stagePayload);
    store.launchState({ phase: 'update', stage: stagePayload.stage });
  }
  await settle();
  store.launchState({ phase: 'fail', error });
  await settle();
}

describe('a launch refused for missing files', () => {
  it('offers the installation the launch named, which replaces the card with a download task', async () => {
    const shell = installFakeShell({ download_game: () => new Promise(() => {}) });
    wrapper = mountTaskPanel();
    await settle();
    await failedLaunch(wrapper.store, MISSING, { stage: '正在补全游戏文件 (1 个)', missing: 1, reinstall: REINSTALL });
    const card = wrapper.get('[data-test="task-card"]');
    expect(card.attributes('data-kind')).toBe('launch');
    expect(card.get('[data-test="task-error"] [data-test="failure-text"]').text()).toBe(
      'Game files are missing (1), so the game cannot start; repair the version and try again: libraries/com/example/alpha/1.0/alpha-1.0.jar');
    // The back end's words wait behind Details; the card's own buttons are the way on, the note adds no Retry.
    await card.get('[data-test="failure-details-toggle"]').trigger('click');
    expect(card.get('[data-test="failure-details"]').text()).toBe(MISSING);
    expect(card.find('[data-test="failure-retry"]').exists()).toBe(false);
    expect(card.findAll('.action').map((b) => b.text())).toEqual(['Repair version', 'Remove']);

    await card.get('[data-test="task-repair"]').trigger('click');
    await settle();
    const cards = wrapper.findAll('[data-test="task-card"]');
    expect(cards.map((c) => c.attributes('data-kind'))).toEqual(['game']);
    expect(shell.calls.filter((c) => c.cmd === 'download_game').map((c) => c.args.config)).toEqual([REINSTALL]);
  });

  it('offers nothing more for other failures, nor for a launch that named no installation', async () => {
    installFakeShell({});
    wrapper = mountTaskPanel();
    await settle();
    // Java missing: the launch never got to its files.
    await failedLaunch(wrapper.store, '版本 1.8.9 需要 Java 8，未找到合适的 Java：请安装 Java 8 后重试，或在设置中指定 Java 路径');
    let card = wrapper.get('[data-test="task-card"]');
    expect(card.get('[data-test="task-error"] [data-test="failure-text"]').text()).toBe(
      'Version 1.8.9 needs Java 8, and no suitable Java was found: install Java 8 and try again, or choose a Java path in the settings');
    expect(card.findAll('.action').map((b) => b.text())).toEqual(['Remove']);
    // Files missing, but the version is not one the launcher can install again as it is.
    await failedLaunch(wrapper.store, MISSING, { stage: '正在补全游戏文件 (1 个)', missing: 1 });
    card = wrapper.get('[data-test="task-card"]');
    expect(card.get('[data-test="task-stage"]').text()).toBe('Launch failed');
    expect(card.findAll('.action').map((b) => b.text())).toEqual(['Remove']);
  });

  it('offers to install the version a launch stands on when it is not installed', async () => {
    const shell = installFakeShell({ download_game: () => new Promise(() => {}) });
    wrapper = mountTaskPanel();
    await settle();
    wrapper.store.launchState({ phase: 'start', version: 'mine' });
    dispatch('launch-status', { reinstall: REINSTALL, missingParent: '1.20.1' });
    await settle();
    wrapper.store.launchState({ phase: 'fail', error: '版本 mine 需要的版本 1.20.1 未安装，请先安装它后重试' });
    await settle();
    const card = wrapper.get('[data-test="task-card"]');
    expect(card.get('[data-test="task-error"] [data-test="failure-text"]').text()).toBe(
      'The version mine needs 1.20.1, which is not installed; install it and try again');
    expect(card.findAll('.action').map((b) => b.text())).toEqual(['Repair version', 'Remove']);
    await card.get('[data-test="task-repair"]').trigger('click');
    await settle();
    expect(shell.calls.filter((c) => c.cmd === 'download_game').map((c) => c.args.config)).toEqual([REINSTALL]);
  });

  it('knows the refusal by its text, whether it comes as a text or an error', () => {
    expect(endedMissingFiles(MISSING)).toBe(true);
    expect(endedMissingFiles(new Error(MISSING))).toBe(true);
    expect(endedMissingFiles('启动游戏失败: No such file or directory')).toBe(false);
    expect(endedMissingFiles('版本 mine 需要的版本 1.20.1 未安装，请先安装它后重试')).toBe(true);
    expect(endedMissingFiles('版本 mine 需要的 ../x 不是有效的版本名称，请重新安装该版本')).toBe(false);
    expect(endedMissingFiles(null)).toBe(false);
  });
});

// The home page and the toasts as the frame holds them: its launch phases go to the window's task store.
function mountHomeWithToasts(store, page = HomeView) {
  const Frame = { render: () => [h(page, { onLaunchState: (event) => store.launchState(event) }), h(ToastHost)] };
  return mount(Frame, { attachTo: document.body, global: { plugins: [i18n], provide: { [TASK_STORE]: store } } });
}

// A back end whose launch of 1.20.1 finds files missing, names (or not) the installation that repairs
// the version, and refuses with `refusal`.
function refusingShell({ reinstall = REINSTALL, refusal = MISSING } = {}) {
  return installFakeShell({
    get_config: () => ({ username: 'Steve' }),
    save_config: () => null,
    get_local_versions: () => [{ name: '1.20.1', loader: 'vanilla' }],
    get_offline_uuid: () => ({ uuid: 'x', skinIndex: 1, skinName: 'steve', slim: false }),
    plugin_page_injects: () => [],
    is_game_running: () => false,
    launch_game: () => {
      if (refusal === MISSING) dispatch('launch-status', { stage: '正在补全游戏文件 (1 个)', missing: 1, ...(reinstall ? { reinstall } : {}) });
      throw refusal;
    },
    download_game: () => new Promise(() => {}),
  });
}

// Each test with a task store of its own and no toasts before it.
describe('where the launch was pressed', () => {
  let store = null;
  beforeEach(() => {
    toasts.splice(0);
    store = createTaskStore();
  });
  afterEach(() => {
    store.stop();
    toasts.splice(0);
  });

  describe('the home page’s refusal for missing files', () => {
    async function pressStart() {
      await store.start();
      wrapper = mountHomeWithToasts(store);
      await settle();
      await wrapper.get('[data-test="start-game"]').trigger('click');
      await settle();
    }
    const t = (key, values) => i18n.global.t(key, values);
    const sentence = () => t('home.launchFailed', { msg: t('contentErrors.launchFilesMissing', {
      count: '1', files: 'libraries/com/example/alpha/1.0/alpha-1.0.jar' }) });

    it('offers Repair in its toast, which queues the installation in place of the launch card', async () => {
      const shell = refusingShell();
      await pressStart();
      const toast = wrapper.get('[data-test="toast"]');
      expect(toast.get('[data-test="toast-text"]').text()).toBe(sentence());
      expect(toast.get('[data-test="toast-action"]').text()).toBe('Repair version');

      await toast.get('[data-test="toast-action"]').trigger('click');
      await settle();
      expect(shell.calls.filter((c) => c.cmd === 'download_game').map((c) => c.args.config)).toEqual([REINSTALL]);
      expect(store.tasks.map((task) => task.kind)).toEqual(['game']);
      // The refusal's toast has gone; the page says what happens now.
      expect(toasts.map(({ type, message }) => [type, message])).toEqual([['info', t('home.repairQueued', { v: '1.20.1' })]]);
    });

    it('repairs once, even when the card in the task panel was used first', async () => {
      const shell = refusingShell();
      await pressStart();
      store.repairLaunch(store.tasks[0].id);
      await wrapper.get('[data-test="toast-action"]').trigger('click');
      await settle();
      expect(shell.calls.filter((c) => c.cmd === 'download_game')).toHaveLength(1);
    });

    it('says why not for a version the launcher cannot install again', async () => {
      refusingShell({ reinstall: null });
      await pressStart();
      const toast = wrapper.get('[data-test="toast"]');
      expect(toast.get('[data-test="toast-text"]').text()).toBe(`${sentence()}\n${t('home.cannotRepair')}`);
      expect(toast.find('[data-test="toast-action"]').exists()).toBe(false);
    });

    it('offers nothing more for another refusal', async () => {
      const java = '版本 1.20.1 需要 Java 17，未找到合适的 Java：请安装 Java 17 后重试，或在设置中指定 Java 路径';
      refusingShell({ refusal: java });
      await pressStart();
      const toast = wrapper.get('[data-test="toast"]');
      expect(toast.get('[data-test="toast-text"]').text()).toBe(t('home.launchFailed', { msg: t('contentErrors.launchNoJava', { name: '1.20.1', major: '17' }) }));
      expect(toast.find('[data-test="toast-action"]').exists()).toBe(false);
    });
  });

  describe('the version page’s refusal for missing files', () => {

    it('offers Repair in its toast too, which queues the installation the launch named', async () => {
      const shell = refusingShell();
      await store.start();
      wrapper = mountHomeWithToasts(store, VersionSelector);
      await settle();
      await wrapper.get('[data-test="version-card"][data-name="1.20.1"] [data-test="version-launch"]').trigger('click');
      await settle();
      expect(wrapper.get('[data-test="toast-text"]').text()).toBe(i18n.global.t('versionSelector.launchFailed', {
        msg: i18n.global.t('contentErrors.launchFilesMissing', { count: '1', files: 'libraries/com/example/alpha/1.0/alpha-1.0.jar' }) }));
      await wrapper.get('[data-test="toast-action"]').trigger('click');
      await settle();
      expect(shell.calls.filter((c) => c.cmd === 'download_game').map((c) => c.args.config)).toEqual([REINSTALL]);
      expect(store.tasks.map((task) => task.kind)).toEqual(['game']);
    });

    it('says why not when the launch named no installation', async () => {
      refusingShell({ reinstall: null });
      await store.start();
      wrapper = mountHomeWithToasts(store, VersionSelector);
      await settle();
      await wrapper.get('[data-test="version-launch"]').trigger('click');
      await settle();
      expect(wrapper.get('[data-test="toast-text"]').text()).toContain(i18n.global.t('home.cannotRepair'));
      expect(wrapper.find('[data-test="toast-action"]').exists()).toBe(false);
    });
  });
});
