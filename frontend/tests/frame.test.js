// The frame mounted against a fake shell: sidebar visibility and the Touch Bar's page buttons, the
// drop, the drag, the close button, Touch Bar actions, the theme's copy in the settings record and
// the plugin list.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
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

function backend({ sidebar = {}, plugins = [], pluginError } = {}) {
  const state = {
    record: { username: 'Player', max_memory: 2048, use_rosetta: false, language: 'auto', sidebar_visible: sidebar },
    plugins,
    saves: [],
  };
  const shell = installFakeShell({
    get_app_version: () => '1.0.0-beta.3',
    get_config: () => structuredClone(state.record),
    save_config: ({ config }) => {
      state.saves.push(config);
      state.record = structuredClone(config);
      return null;
    },
    touchbar_update_active_items: () => null,
    touchbar_set_progress: () => null,
    // What the home and version pages read when they open.
    get_local_versions: () => [],
    plugin_page_injects: () => [],
    get_offline_uuid: () => ({ uuid: 'x', skinIndex: 0, skinName: 'steve', slim: false }),
    plugin_list: () => {
      if (pluginError) throw pluginError;
      return structuredClone(state.plugins);
    },
  });
  return { state, shell };
}

async function mountFrame() {
  mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
  await settle();
  return mounted;
}

const navKeys = (frame) => frame.findAll('.menu-entry').map((e) => e.attributes('data-test'));
const sent = (shell, cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('frame', () => {
  it('hides a page whose sidebar_visible entry is false, from the sidebar and the Touch Bar', async () => {
    const { shell } = backend({ sidebar: { music: false, settings: false } });
    const frame = await mountFrame();
    expect(navKeys(frame)).toEqual([
      'nav-home', 'nav-version', 'nav-download', 'nav-terracotta', 'nav-ai', 'nav-pluginCenter', 'nav-settings',
    ]);
    expect(sent(shell, 'touchbar_update_active_items')).toEqual([
      { active: ['home', 'versions', 'download', 'terracotta', 'ai'] },
    ]);
    expect(frame.get('#app-version').text()).toBe('1.0.0-beta.3');
  });

  it('after the settings save the sidebar again, entries follow and the Touch Bar is told', async () => {
    const { state, shell } = backend();
    const frame = await mountFrame();
    await frame.get('[data-test="nav-settings"]').trigger('click');
    await settle();
    await frame.get('[data-test="sidebar-music"] input').setValue(false);
    await settle(10);
    expect(state.record.sidebar_visible.music).toBe(false);
    expect(navKeys(frame)).not.toContain('nav-music');
    expect(navKeys(frame)).toContain('nav-settings');
    expect(sent(shell, 'touchbar_update_active_items').at(-1).active).not.toContain('music');
  });

  it("a text field's native select event on a page is no version choice", async () => {
    backend();
    const frame = await mountFrame();
    await frame.get('[data-test="nav-settings"]').trigger('click');
    await settle();
    // What WebKit fires when text in a field is selected (or the field is cleared); it bubbles.
    frame.get('#config-username').element.dispatchEvent(new Event('select', { bubbles: true }));
    await nextTick();
    expect(frame.get('[data-test="content"]').attributes('data-view')).toBe('settings');
  });

  it('a dropped .mrpack opens the modpack dialog; a dropped jar does nothing', async () => {
    backend();
    const frame = await mountFrame();
    dispatch('drag-drop', { type: 'drop', paths: ['/home/u/a.jar', '/home/u/b.mrpack'], position: { x: 1, y: 1 } });
    await nextTick();
    expect(frame.find('#modpack-dialog').exists()).toBe(false);
    dispatch('drag-drop', { type: 'drop', paths: ['/home/u/Pack.MRPACK'], position: { x: 1, y: 1 } });
    await nextTick();
    expect(frame.get('#modpack-dialog').attributes('data-path')).toBe('/home/u/Pack.MRPACK');
    await frame.get('[data-test="modpack-close"]').trigger('click');
    expect(frame.find('#modpack-dialog').exists()).toBe(false);
  });

  it('a press on the header space drags the window, one on its buttons does not; close closes', async () => {
    const { shell } = backend();
    const frame = await mountFrame();
    await frame.get('.brand-name').trigger('mousedown', { button: 0 });
    await frame.get('#window-close').trigger('mousedown', { button: 0 });
    await frame.get('#task-panel-button').trigger('mousedown', { button: 0 });
    await settle();
    expect(shell.shellCalls.map((c) => c.cmd)).toEqual(['start_dragging']);
    await frame.get('#window-close').trigger('click');
    await settle();
    expect(shell.shellCalls.map((c) => c.cmd)).toEqual(['start_dragging', 'close']);
  });

  it('Touch Bar actions switch the view; unknown ones are logged', async () => {
    backend();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const frame = await mountFrame();
    const view = () => frame.get('[data-test="content"]').attributes('data-view');
    for (const [action, expected] of [
      ['settings', 'settings'],
      ['versions', 'version'],
      ['music', 'music'],
      ['launch', 'home'],
    ]) {
      dispatch('touchbar-action', action);
      await nextTick();
      expect(view()).toBe(expected);
    }
    dispatch('touchbar-action', 'fly');
    await nextTick();
    expect(view()).toBe('home');
    expect(warn).toHaveBeenCalledWith('[Touch Bar] 未知动作:', 'fly');
  });

  it("the task store's progress drives the header strip and, throttled, the Touch Bar", async () => {
    const { shell } = backend();
    let finish;
    shell.handlers.download_game = () => new Promise((resolve) => { finish = resolve; });
    const frame = await mountFrame();
    frame.vm.tasks.addDownloadTask({ version: '1.20.1', displayName: '1.20.1', loader: 'none', loaderVersion: '', installFabricApi: false });
    await settle();
    const strip = () => frame.get('[data-test="task-strip"]');
    expect(strip().classes()).toContain('active');
    expect(strip().text()).toContain(i18n.global.t('app.downloading', { count: 1 }));
    for (const p of [1, 3, 4]) dispatch('download-progress', { stage: '下载客户端', progress: p });
    await nextTick();
    expect(strip().get('.task-fill').attributes('style')).toContain('width: 4%');
    dispatch('download-progress', { stage: '下载完成', progress: 100 });
    finish(null);
    await settle();
    expect(strip().classes()).not.toContain('active');
    expect(sent(shell, 'touchbar_set_progress').map((a) => a.progress)).toEqual([1, 3, 0, 100]);
  });

  it('a completed installation shows the version list when the player is on the download page', async () => {
    const { shell } = backend();
    shell.handlers.get_versions = () => [];
    let finish;
    shell.handlers.download_game = () => new Promise((resolve) => { finish = resolve; });
    const frame = await mountFrame();
    await frame.get('[data-test="nav-download"]').trigger('click');
    await settle();
    frame.vm.tasks.addDownloadTask({ version: '1.20.1', displayName: '1.20.1', loader: 'none', loaderVersion: '', installFabricApi: false });
    await settle();
    finish(null);
    await settle(10);
    expect(frame.get('[data-test="content"]').attributes('data-view')).toBe('version');
    await frame.get('#task-panel-button').trigger('click');
    expect(frame.get('[data-test="task-card"]').attributes('data-status')).toBe('completed');
  });

  it('a stored theme is applied and copied into the settings record', async () => {
    localStorage.setItem('orvel-theme', '#feca57');
    const { state } = backend();
    const frame = await mountFrame();
    await settle();
    expect(state.saves.at(-1)).toMatchObject({ theme_color: '#feca57', username: 'Player' });
    expect(frame.get('.app-root').element.style.getPropertyValue('--accent-color')).toBe('#0278ff');
  });

  it('a background picture is shown through the media server', async () => {
    window.__ORVEL_MEDIA_BASE__ = 'http://127.0.0.1:9/tok';
    localStorage.setItem('orvel-theme', '/home/u/Orvel/bg one.png');
    backend();
    const frame = await mountFrame();
    expect(frame.get('[data-test="bg-layer"]').attributes('data-kind')).toBe('image');
    expect(frame.get('.bg-media').attributes('src')).toBe(
      'http://127.0.0.1:9/tok/asset/%2Fhome%2Fu%2FOrvel%2Fbg%20one.png',
    );
    delete window.__ORVEL_MEDIA_BASE__;
  });

  it("plugins with controls get entries; a deleted plugin's page falls back to the plugin centre", async () => {
    const { state } = backend({ plugins: [{ id: 'clock', name: 'Clock', enabled: true, hasControls: true }] });
    const frame = await mountFrame();
    await frame.get('[data-test="nav-plugin:clock"]').trigger('click');
    expect(frame.get('[data-test="content"]').attributes('data-view')).toBe('plugin');
    expect(frame.get('.menu-entry.active').text()).toBe('Clock');
    state.plugins = [];
    await frame.vm.loadPlugins();
    await nextTick();
    expect(frame.get('[data-test="content"]').attributes('data-view')).toBe('plugin-center');
  });

  it('a failing plugin list keeps the old list and is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    backend({ pluginError: 'Command plugin_list not found' });
    const frame = await mountFrame();
    expect(error).toHaveBeenCalledWith('[插件] 加载注册表失败:', 'Command plugin_list not found');
    expect(navKeys(frame)).toContain('nav-settings');
  });

  it('entries below the sidebar\'s lower edge are hinted until the list is scrolled to its end', async () => {
    backend({ plugins: [{ id: 'clock', name: 'Clock', enabled: true, hasControls: true }] });
    const frame = await mountFrame();
    const menu = frame.get('.menu').element;
    let top = 0;
    // jsdom lays nothing out: the list's sizes are those of a 500-pixel-high window.
    Object.defineProperty(menu, 'clientHeight', { configurable: true, value: 448 });
    Object.defineProperty(menu, 'scrollHeight', { configurable: true, value: 9 * 62 + 16 });
    Object.defineProperty(menu, 'scrollTop', { configurable: true, get: () => top });
    window.dispatchEvent(new Event('resize'));
    await nextTick();
    expect(frame.find('[data-test="menu-more"]').exists()).toBe(true);

    top = 9 * 62 + 16 - 448;
    menu.dispatchEvent(new Event('scroll'));
    await nextTick();
    expect(frame.find('[data-test="menu-more"]').exists()).toBe(false);
    // The highlight tile follows the scrolled list.
    expect(frame.get('.menu-tile').attributes('style')).toContain(`translateY(${12 - top}px)`);
  });

  it('keeps Settings in sight below the entries that scroll, its tile on it while it is shown', async () => {
    backend({ plugins: [{ id: 'clock', name: 'Clock', enabled: true, hasControls: true }] });
    const frame = await mountFrame();
    const menu = frame.get('.menu');
    expect(menu.find('[data-test="nav-settings"]').exists()).toBe(false);
    expect(frame.get('.menu-pinned [data-test="nav-settings"]').exists()).toBe(true);
    expect(menu.findAll('.menu-entry').map((e) => e.attributes('data-test')).at(-1)).toBe('nav-plugin:clock');
    // A list taller than its place shows that it scrolls.
    Object.defineProperty(menu.element, 'clientHeight', { configurable: true, value: 300 });
    Object.defineProperty(menu.element, 'scrollHeight', { configurable: true, value: 8 * 62 + 20 });
    window.dispatchEvent(new Event('resize'));
    await nextTick();
    expect(frame.get('[data-test="sidebar"]').classes()).toContain('scrolls');
    await frame.get('[data-test="nav-settings"]').trigger('click');
    await settle();
    expect(frame.find('.menu-pinned .menu-tile').exists()).toBe(true);
    expect(frame.find('.menu-area .menu-tile').exists()).toBe(false);
    expect(frame.get('[data-test="nav-settings"]').classes()).toContain('active');
  });

  it('the assistant’s way to its settings opens them at the assistant’s section; the home page’s way leads to Download', async () => {
    const { state } = backend();
    state.record.ai_enabled = false;
    const frame = await mountFrame();
    const scrolled = [];
    const into = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function scrollIntoView() {
      scrolled.push(this.dataset.test);
    };
    try {
      await frame.get('[data-test="nav-ai"]').trigger('click');
      await settle();
      await frame.get('[data-test="ai-open-settings"]').trigger('click');
      await settle(10);
      expect(frame.get('[data-test="content"]').attributes('data-view')).toBe('settings');
      expect(scrolled).toContain('settings-ai');
    } finally {
      Element.prototype.scrollIntoView = into;
    }
    await frame.get('[data-test="nav-home"]').trigger('click');
    await settle();
    await frame.get('[data-test="version-select"] .app-select-button').trigger('click');
    await frame.get('[data-test="go-download"]').trigger('click');
    await settle();
    expect(frame.get('[data-test="content"]').attributes('data-view')).toBe('download');
  });

  it('Escape closes the task panel', async () => {
    backend();
    const frame = await mountFrame();
    await frame.get('#task-panel-button').trigger('click');
    expect(frame.find('#task-panel').exists()).toBe(true);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await nextTick();
    expect(frame.find('#task-panel').exists()).toBe(false);
  });
  it('a background video plays while the window is focused and pauses when it is not', async () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(() => Promise.resolve());
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    window.__ORVEL_MEDIA_BASE__ = 'http://127.0.0.1:9/tok';
    localStorage.setItem('orvel-theme', '/home/u/Orvel/clip.MP4');
    localStorage.setItem('orvel-bg-muted', '0');
    backend();
    const frame = await mountFrame();
    const video = frame.get('video.bg-media').element;
    expect(video.muted).toBe(false);
    expect(play).toHaveBeenCalled();
    window.dispatchEvent(new Event('blur'));
    await nextTick();
    await nextTick();
    expect(pause).toHaveBeenCalledTimes(1);
    play.mockClear();
    window.dispatchEvent(new Event('focus'));
    await nextTick();
    await nextTick();
    expect(play).toHaveBeenCalledTimes(1);
    delete window.__ORVEL_MEDIA_BASE__;
  });

  it('after unmounting, Touch Bar actions and drops reach nothing', async () => {
    backend();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const frame = await mountFrame();
    frame.unmount();
    mounted = null;
    dispatch('touchbar-action', 'fly');
    dispatch('drag-drop', { type: 'drop', paths: ['/p.mrpack'] });
    expect(warn).not.toHaveBeenCalled();
  });
});
