// The home and version pages inside the frame: the version page's choice reaches the home page, the
// Touch Bar's launch button launches from the home page, and the launch's phases reach the task panel.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import App from '../src/App.vue';
import { i18n } from '../src/i18n/index.js';
import { dispatch } from '../src/api/bridge.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

let mounted = null;
beforeEach(() => localStorage.clear());
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  removeFakeShell();
});

function backend() {
  return installFakeShell({
    get_app_version: () => '1.0.0-beta.3',
    get_config: () => ({ username: 'Steve', max_memory: 2048, use_rosetta: false, sidebar_visible: {} }),
    save_config: () => null,
    touchbar_update_active_items: () => null,
    plugin_list: () => [],
    get_local_versions: () => [{ name: '1.21.1', loader: 'vanilla' }, { name: 'fab', loader: 'fabric' }],
    get_offline_uuid: () => ({ uuid: 'x', skinIndex: 4, skinName: 'alex', slim: true }),
    launch_game: () => null,
    plugin_page_injects: () => [],
    parse_crash_report: () => ({ error_type: 'generic' }),
  });
}

const t = (key, values) => i18n.global.t(key, values);
const launchCard = () => mounted.find('[data-test="task-card"][data-kind="launch"]');

const launches = (shell) => shell.calls.filter((c) => c.cmd === 'launch_game').map((c) => c.args);

describe('pages in the frame', () => {
  it('a version chosen on the version page is preselected on the home page, which the Touch Bar launches', async () => {
    const shell = backend();
    mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
    await settle(10);
    expect(mounted.find('[data-test="home-page"]').exists()).toBe(true);

    await mounted.get('[data-test="nav-version"]').trigger('click');
    await settle(10);
    await mounted.findAll('[data-test="version-card"]')[1].trigger('click');
    await settle(10);
    expect(mounted.get('[data-test="content"]').attributes('data-view')).toBe('home');
    expect(mounted.get('[data-test="start-sub"]').text()).toBe(i18n.global.t('home.versionLabel', { v: 'fab' }));

    dispatch('touchbar-action', 'launch');
    await settle(10);
    expect(launches(shell)).toEqual([{ version: 'fab', username: 'Steve' }]);
  });

  it('a Touch Bar launch pressed on another page waits for the home page to read its versions, and only once', async () => {
    const shell = backend();
    mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
    await settle(10);
    await mounted.get('[data-test="nav-version"]').trigger('click');
    await settle(10);

    dispatch('touchbar-action', 'launch');
    dispatch('touchbar-action', 'launch');
    await settle(10);
    expect(mounted.get('[data-test="content"]').attributes('data-view')).toBe('home');
    expect(launches(shell)).toEqual([{ version: '1.21.1', username: 'Steve' }]);
    dispatch('touchbar-action', 'launch');
    await settle(10);
    expect(launches(shell), 'no second launch while the first one is starting').toHaveLength(1);
    dispatch('launch-status', { stage: '游戏已启动', pid: 7 });
    await settle(5);
    dispatch('touchbar-action', 'launch');
    await settle(10);
    expect(launches(shell), 'no second game while the first one runs').toHaveLength(1);
    dispatch('launch-status', { stage: '游戏已退出', exit_code: 0 });
    await settle(5);
    dispatch('touchbar-action', 'launch');
    await settle(10);
    expect(launches(shell), 'once it has ended, the next press launches again').toHaveLength(2);
  });

  it("the home page's launch phases drive the task panel's launch card and the header", async () => {
    backend();
    mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
    await settle(10);
    await mounted.get('[data-test="start-game"]').trigger('click');
    await settle(5);
    await mounted.get('[data-test="task-strip"] button').trigger('click');
    await settle(5);
    expect(launchCard().attributes('data-status')).toBe('downloading');
    expect(launchCard().text()).toContain(t('downloadDetail.launchTaskName', { v: '1.21.1' }));
    expect(launchCard().get('[data-test="task-stage"]').text()).toBe(t('home.launching'));
    expect(mounted.get('[data-test="task-strip"]').text()).toContain(t('downloadDetail.launching'));

    dispatch('launch-status', { stage: '正在启动 Minecraft...' });
    await settle(5);
    expect(launchCard().get('[data-test="task-stage"]').text()).toBe('正在启动 Minecraft...');
    dispatch('launch-status', { stage: '游戏已启动', pid: 7 });
    await settle(5);
    expect(launchCard().attributes('data-status')).toBe('completed');
    expect(launchCard().get('[data-test="task-stage"]').text()).toBe(t('downloadDetail.launched'));
    expect(mounted.get('[data-test="task-strip"]').text()).not.toContain(t('downloadDetail.launching'));

    // A second launch replaces the card; a game that ends badly marks it failed with the stage.
    await mounted.get('[data-test="start-game"]').trigger('click');
    await settle(5);
    dispatch('launch-status', { stage: '游戏异常退出', error: 'killed' });
    await settle(5);
    expect(mounted.findAll('[data-test="task-card"][data-kind="launch"]')).toHaveLength(1);
    expect(launchCard().attributes('data-status')).toBe('error');
    expect(launchCard().get('[data-test="task-error"] [data-test="failure-text"]').text()).toBe('游戏异常退出');
  });
});
