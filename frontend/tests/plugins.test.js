// The plugin pages against a fake shell: how controls are drawn and what their events send, the
// plugin page's popups and toasts, the strip on the launcher's pages, and the plugin centre.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n } from '../src/i18n/index.js';
import PluginPage from '../src/plugins/PluginPage.vue';
import PluginInject from '../src/plugins/PluginInject.vue';
import PluginCenter from '../src/plugins/PluginCenter.vue';
import PluginToastList from '../src/plugins/PluginToastList.vue';
import ConfirmHost from '../src/frame/ConfirmHost.vue';
import PlayerBar from '../src/frame/PlayerBar.vue';
import { playerState } from '../src/frame/player.js';
import { controlLabel, layoutClass, lineStyle, mergeOverrides, shownInStrip, toggleEvent } from '../src/plugins/controls.js';
import { dispatch } from '../src/api/bridge.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';
import { resized } from './support/resize-observer.js';

const control = (fields) => ({
  name: 'c', type: 'text', text: '', layout: 'left', list: [], checked: false, selected: null, lineLength: null,
  portrait: false, ...fields,
});

let wrappers = [];
const track = (w) => {
  wrappers.push(w);
  return w;
};
const mountWith = (component, props) =>
  track(mount(component, { props, attachTo: document.body, global: { plugins: [i18n] } }));
const sent = (shell, cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

beforeEach(() => {
  i18n.global.locale.value = 'en';
});
afterEach(() => {
  for (const w of wrappers) w.unmount();
  wrappers = [];
  removeFakeShell();
  delete window.__ORVEL_MEDIA_BASE__;
  vi.useRealTimers();
});

describe('control rules', () => {
  it.each([
    ['center', 'center'], ['right', 'right'], ['left', 'left'], ['top', 'left'], ['bottom', 'left'], [undefined, 'left'],
  ])('layout %s is drawn %s', (layout, expected) => expect(layoutClass(layout)).toBe(expected));

  it('labels, toggle events, strip filtering and line lengths', () => {
    expect(controlLabel(control({ name: 'n', text: '' }))).toBe('n');
    expect(controlLabel(control({ name: 'n', text: 'Go' }))).toBe('Go');
    expect(toggleEvent(control({ type: 'toggle', checked: true }))).toBe('uncheck');
    expect(toggleEvent(control({ type: 'toggle', checked: false }))).toBe('check');
    expect(['button', 'text', 'input', 'toggle', 'list', 'image'].filter((type) => shownInStrip(control({ type }))))
      .toEqual(['button', 'text', 'input', 'toggle']);
    expect(shownInStrip(control({ type: 'line', portrait: true }))).toBe(false);
    expect(shownInStrip(control({ type: 'line' }))).toBe(true);
    expect(lineStyle(control({ type: 'line', lineLength: 200 }))).toEqual({ width: '200px' });
    expect(lineStyle(control({ type: 'line', lineLength: 120, portrait: true }))).toEqual({ height: '120px' });
    expect(lineStyle(control({ type: 'line', lineLength: null }))).toEqual({});
  });

  it('merges overrides in order, the later plugin winning', () => {
    expect(mergeOverrides([
      { pluginId: 'a', overrides: { greeting: 'from a', start_btn: 'A' } },
      { pluginId: 'b', overrides: { greeting: 'from b' } },
      { pluginId: 'c', overrides: {} },
    ])).toEqual({ greeting: 'from b', start_btn: 'A' });
  });
});

describe('plugin page', () => {
  function page(trees, onEvent) {
    const shell = installFakeShell({
      plugin_ui_tree: ({ id }) => {
        if (!trees[id]) throw `插件 ${id} 不存在`;
        return structuredClone(trees[id]);
      },
      plugin_ui_event: (args) => onEvent(args),
    });
    return shell;
  }

  it('draws every kind of control, texts as text and never as markup', async () => {
    page({ p: [
      control({ name: 't', type: 'text', text: '<img src=x onerror=alert(1)><b>bold</b>' }),
      control({ name: 'b', type: 'button', text: '' }),
      control({ name: 'i', type: 'input', text: 'type here' }),
      control({ name: 'l', type: 'list', list: ['a', 'b'], selected: 'b' }),
      control({ name: 'g', type: 'toggle', text: 'On', checked: true, layout: 'right' }),
      control({ name: 'img', type: 'image', text: 'pic' }),
      control({ name: 'h', type: 'line', lineLength: 200 }),
      control({ name: 'v', type: 'line', portrait: true }),
    ] }, () => ({ notify: [], tree: [] }));
    const w = mountWith(PluginPage, { pluginId: 'p', pluginName: 'Plug' });
    await settle();
    expect(w.find('.plugin-page-title').text()).toBe('Plug');
    const text = w.find('.plugin-text');
    expect(text.text()).toBe('<img src=x onerror=alert(1)><b>bold</b>');
    expect(text.element.children.length).toBe(0);
    expect(w.find('[data-name="b"] button').text()).toBe('b');
    expect(w.find('[data-name="i"] input').attributes('placeholder')).toBe('type here');
    expect(w.find('[data-name="l"] .app-select-label').text()).toBe('b');
    expect(w.find('[data-name="g"]').classes()).toContain('layout-right');
    expect(w.find('[data-name="g"] input').element.checked).toBe(true);
    expect(w.find('[data-name="img"] figcaption').text()).toBe('pic');
    expect(w.find('[data-name="h"] hr').attributes('style')).toContain('width: 200px');
    expect(w.find('[data-name="v"] .plugin-vline').exists()).toBe(true);
  });

  it('sends only the control and event name, shows the answer tree, popups and toasts', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const events = [];
    const shell = page({ p: [control({ name: 'go', type: 'button', text: 'Go' }), control({ name: 'in', type: 'input' }),
      control({ name: 'tog', type: 'toggle', checked: true })] }, (args) => {
      events.push(args);
      if (args.control === 'go') {
        return { notify: [{ kind: 'toast', text: 'done' }, { kind: 'popup', text: 'hello' }],
          tree: [control({ name: 'go', type: 'button', text: 'Again' })] };
      }
      return { notify: [], tree: [control({ name: 'tog', type: 'toggle', checked: true })] };
    });
    const w = mountWith(PluginPage, { pluginId: 'p' });
    await vi.advanceTimersByTimeAsync(10);

    const input = w.find('[data-name="in"] input');
    input.element.value = 'secret words';
    await input.trigger('input');  // typing alone sends nothing
    expect(sent(shell, 'plugin_ui_event')).toEqual([]);
    await input.trigger('change');
    await w.find('[data-name="tog"] input').trigger('change');
    await w.find('[data-name="go"] button').trigger('click');
    await vi.advanceTimersByTimeAsync(10);
    expect(events).toEqual([
      { id: 'p', control: 'in', event: 'input' },
      { id: 'p', control: 'tog', event: 'uncheck' },
      { id: 'p', control: 'go', event: 'click' },
    ]);
    expect(JSON.stringify(shell.calls)).not.toContain('secret words');
    expect(w.find('[data-name="go"] button').text()).toBe('Again');
    expect(w.find('[data-test="plugin-popup"]').text()).toContain('hello');
    expect(w.findAll('[data-test="plugin-toast"]').map((t) => t.text())).toEqual(['done']);

    await w.find('[data-test="plugin-popup-ok"]').trigger('click');
    expect(w.find('[data-test="plugin-popup"]').exists()).toBe(false);
    await vi.advanceTimersByTimeAsync(3000);
    expect(w.findAll('[data-test="plugin-toast"]')).toHaveLength(0);
  });

  it('choosing an item of a list sends "change" alone and the list shows the chosen item', async () => {
    const events = [];
    const list = control({ name: 'l', type: 'list', list: ['a', 'b', 'c'], selected: 'b' });
    const shell = page({ p: [list] }, (args) => {
      events.push(args);
      return { notify: [], tree: [structuredClone(list)] };
    });
    const w = mountWith(PluginPage, { pluginId: 'p' });
    await settle();
    const shown = () => w.get('[data-name="l"] .app-select-label').text();
    expect(shown()).toBe('b');
    await w.get('[data-name="l"] .app-select-button').trigger('click');
    const options = w.findAll('[data-name="l"] .app-select-option');
    expect(options.map((o) => o.text())).toEqual(['a', 'b', 'c']);
    await options[2].trigger('click');
    await settle();
    expect(events).toEqual([{ id: 'p', control: 'l', event: 'change' }]);
    expect(JSON.stringify(sent(shell, 'plugin_ui_event'))).not.toContain('"c"');
    // The answer's tree still names "b" as selected; the item chosen here stays shown.
    expect(shown()).toBe('c');
    expect(w.find('[data-name="l"] .app-select-list').exists()).toBe(false);
  });

  it('keeps the controls and shows a failing event as a toast; a failing load as the error', async () => {
    page({ p: [control({ name: 'go', type: 'button' })] }, () => {
      throw '插件 p 不存在';
    });
    const w = mountWith(PluginPage, { pluginId: 'p' });
    await settle();
    await w.find('[data-name="go"] button').trigger('click');
    await settle();
    // The launcher's own reason in the page's language; a plugin's own toast texts stay as it wrote them.
    expect(w.find('[data-test="plugin-toast"]').text()).toBe('Plugin p does not exist');
    expect(w.find('[data-name="go"]').exists()).toBe(true);

    const gone = mountWith(PluginPage, { pluginId: 'gone' });
    await settle();
    expect(gone.find('[data-test="plugin-error"] [data-test="failure-text"]').text()).toBe('Plugin gone does not exist');
    await gone.get('[data-test="plugin-error"] [data-test="failure-details-toggle"]').trigger('click');
    expect(gone.get('[data-test="plugin-error"] [data-test="failure-details"]').text()).toBe('插件 gone 不存在');
  });

  it('a page whose controls could not be read reads them again on Retry', async () => {
    const trees = {};
    page(trees, () => ({}));
    const w = mountWith(PluginPage, { pluginId: 'late' });
    await settle();
    expect(w.find('[data-test="plugin-controls"]').exists()).toBe(false);
    trees.late = [control({ name: 'go', type: 'button' })];
    await w.get('[data-test="plugin-error"] [data-test="failure-retry"]').trigger('click');
    await settle();
    expect(w.find('[data-test="plugin-error"]').exists()).toBe(false);
    expect(w.find('[data-name="go"]').exists()).toBe(true);
  });

  it('switching to another plugin shows its controls', async () => {
    page({ a: [control({ name: 'from-a', text: 'A' })], b: [control({ name: 'from-b', text: 'B' })] }, () => ({}));
    const w = mountWith(PluginPage, { pluginId: 'a' });
    await settle();
    expect(w.find('[data-name="from-a"]').exists()).toBe(true);
    await w.setProps({ pluginId: 'b' });
    await settle();
    expect(w.find('[data-name="from-a"]').exists()).toBe(false);
    expect(w.find('[data-name="from-b"]').exists()).toBe(true);
  });
});

describe('plugin toasts and the music player bar', () => {
  it('stand above the bar while it shows, and at the foot of the window when it hides or goes', async () => {
    const bar = mountWith(PlayerBar, {});
    const list = mountWith(PluginToastList, { toasts: [{ id: 1, text: 'hi' }] });
    // The bar's height as the window lays it out: nothing while hidden, taller once it wraps.
    let shownHeight = 58;
    const element = bar.get('[data-test="player-bar"]').element;
    element.getBoundingClientRect = () => ({ height: element.classList.contains('shown') ? shownHeight : 0 });
    const bottom = async () => {
      await settle();
      resized();
      await settle();
      return list.get('.plugin-toasts').element.style.bottom;
    };

    const seen = [await bottom()];
    playerState.current = { song: { filename: 'a.mp3' }, playlist: 'Road' };
    seen.push(await bottom());
    shownHeight = 96;
    seen.push(await bottom());
    playerState.current = null;
    seen.push(await bottom());
    playerState.current = { song: { filename: 'a.mp3' }, playlist: 'Road' };
    seen.push(await bottom());
    bar.unmount();
    seen.push(await bottom());
    expect(seen).toEqual(['24px', '82px', '120px', '24px', '120px', '24px']);
    playerState.current = null;
  });
});

describe('injection strip', () => {
  it('shows the controls it can, emits merged overrides and turns every notification into a toast', async () => {
    let events = 0;
    const shell = installFakeShell({
      plugin_page_injects: ({ page }) => (page !== 'home' ? [] : [
        { pluginId: 'a', pluginName: 'A', overrides: { greeting: 'a' },
          controls: [control({ name: 'wave', type: 'button', text: 'Wave' }), control({ name: 'l', type: 'list' }),
            control({ name: 'img', type: 'image' }), control({ name: 'v', type: 'line', portrait: true })] },
        { pluginId: 'b', pluginName: 'B', overrides: { greeting: 'b' }, controls: [] },
      ]),
      plugin_ui_event: () => {
        events += 1;
        if (events > 1) throw '插件执行步数超过上限';
        return { notify: [{ kind: 'popup', text: 'hi from a popup' }], tree: [] };
      },
    });
    const w = mountWith(PluginInject, { page: 'home' });
    await settle();
    expect(w.emitted('overrides')).toEqual([[{ greeting: 'b' }]]);
    expect(w.findAll('.plugin-strip-group').map((g) => g.attributes('data-plugin'))).toEqual(['a']);
    expect(w.findAll('.plugin-control').map((c) => c.attributes('data-name'))).toEqual(['wave']);
    await w.find('[data-name="wave"] button').trigger('click');
    await settle();
    expect(sent(shell, 'plugin_ui_event')).toEqual([{ id: 'a', control: 'wave', event: 'click' }]);
    expect(w.find('[data-test="plugin-toast"]').text()).toBe('hi from a popup');
    expect(w.find('[data-test="plugin-popup"]').exists()).toBe(false);
    // A failing event is a toast too, in the page's language.
    await w.find('[data-name="wave"] button').trigger('click');
    await settle();
    expect(w.findAll('[data-test="plugin-toast"]').map((toast) => toast.text()))
      .toEqual(['hi from a popup', 'The plugin ran more steps than it is allowed']);
  });

  it('shows nothing for a page no plugin adds to, or when the injections cannot be read', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeShell({ plugin_page_injects: ({ page }) => {
      if (page === 'broken') throw 'no';
      return [];
    } });
    const empty = mountWith(PluginInject, { page: 'version' });
    const broken = mountWith(PluginInject, { page: 'broken' });
    await settle();
    expect(empty.find('[data-test="plugin-inject"]').exists()).toBe(false);
    expect(broken.find('[data-test="plugin-inject"]').exists()).toBe(false);
    expect(empty.emitted('overrides')).toBeUndefined();
    expect(error).toHaveBeenCalled();
  });
});

describe('plugin centre', () => {
  const listed = () => [
    { id: 'a', name: 'Alpha', version: '1.0', description: '', icon: '/data/plugins/a/icon.svg', enabled: true,
      builtin: false, hasControls: true },
    { id: 'b', name: 'Beta', version: '', description: 'second', icon: '', enabled: false, builtin: false, hasControls: false },
  ];

  function centre(overrides = {}) {
    window.__ORVEL_MEDIA_BASE__ = 'http://127.0.0.1:4000/tok';
    return installFakeShell({
      plugin_list: () => listed(),
      plugin_set_enabled: () => null,
      plugin_delete: () => null,
      plugin_open_dir: () => null,
      plugin_ui_tree: () => [control({ name: 'go', text: 'Go' }), control({ name: 'bare' })],
      ...overrides,
    });
  }

  it('lists the plugins with their icons, versions and descriptions', async () => {
    centre();
    const w = mountWith(PluginCenter, {});
    await settle();
    const cards = w.findAll('[data-test="plugin-card"]');
    expect(cards.map((c) => c.attributes('data-plugin'))).toEqual(['a', 'b']);
    expect(cards[0].find('[data-test="plugin-icon"]').attributes('src'))
      .toBe(`http://127.0.0.1:4000/tok/asset/${encodeURIComponent('/data/plugins/a/icon.svg')}`);
    expect(cards[1].find('[data-test="plugin-icon-default"]').exists()).toBe(true);
    expect(cards[0].find('.card-version').text()).toBe('v1.0');
    expect(cards[1].find('.card-version').text()).toBe('—');
    expect(cards[0].find('.card-description').text()).toBe('No description');
    expect(cards[1].classes()).toContain('disabled');
    expect(cards[0].find('.card-id').text()).toBe('id: a');
  });

  it('titles a plugin whose script names none by its id, as the sidebar does', async () => {
    centre({ plugin_list: () => [{ ...listed()[1], id: 'nameless', name: '' }] });
    const w = mountWith(PluginCenter, {});
    await settle();
    expect(w.find('[data-plugin="nameless"] .card-name').text()).toBe('nameless');
  });

  it('switches a plugin, previews its controls once, and deletes it after confirming', async () => {
    const shell = centre();
    const w = track(mount({ components: { PluginCenter, ConfirmHost }, template: '<PluginCenter @changed="$emit(\'changed\')" /><ConfirmHost />', emits: ['changed'] },
      { attachTo: document.body, global: { plugins: [i18n] } }));
    await settle();
    const card = () => w.find('[data-plugin="a"]');

    await card().find('[data-test="plugin-switch"]').trigger('change');
    await settle();
    expect(sent(shell, 'plugin_set_enabled')).toEqual([{ id: 'a', enabled: false }]);
    expect(card().classes()).toContain('disabled');

    await card().find('[data-test="plugin-preview"]').trigger('click');
    await settle();
    expect(card().findAll('.preview-lines li').map((li) => li.text())).toEqual(['go — Go', 'bare']);
    await card().find('[data-test="plugin-preview"]').trigger('click');
    await card().find('[data-test="plugin-preview"]').trigger('click');
    await settle();
    expect(sent(shell, 'plugin_ui_tree')).toHaveLength(1);

    await card().find('[data-test="plugin-delete"]').trigger('click');
    await settle();
    expect(document.body.textContent).toContain('Delete plugin "Alpha"?');
    document.querySelector('[data-test="confirm-ok"]').click();
    await settle();
    expect(sent(shell, 'plugin_delete')).toEqual([{ id: 'a' }]);
    expect(w.find('[data-plugin="a"]').exists()).toBe(false);
    expect(w.findComponent(PluginCenter).emitted('changed')).toHaveLength(2);
  });

  it('shows a failing command in the page’s language and the empty state with its hint', async () => {
    centre({ plugin_set_enabled: () => {
      throw '插件 a 不存在';
    } });
    const w = mountWith(PluginCenter, {});
    await settle();
    await w.find('[data-plugin="a"] [data-test="plugin-switch"]').trigger('change');
    await settle();
    expect(w.find('[data-test="plugin-center-error"] [data-test="failure-text"]').text()).toBe('Plugin a does not exist');
    i18n.global.locale.value = 'fr';
    await settle();
    expect(w.find('[data-test="plugin-center-error"] [data-test="failure-text"]').text()).toBe('Le plugin a n’existe pas');
    i18n.global.locale.value = 'en';
    await settle();
    expect(w.emitted('changed')).toBeUndefined();

    centre({ plugin_list: () => [] });
    const empty = mountWith(PluginCenter, {});
    await settle();
    expect(empty.text()).toContain('No plugins yet');
    expect(empty.text()).toContain('.tplugin');
  });

  it('lists what the scan could not load with its reason in the page’s language, and clears it when a later scan loads all', async () => {
    // The back end tells the failures of each scan just before it answers the list.
    let failures = [
      { id: 'open', message: '加载失败 open: /p/plugins/open 可被其他用户修改，不予加载' },
      { id: 'bad', message: '加载失败 bad: Tezli 解析失败: 第 1 行：缺少冒号' },
      { id: 'odd', message: '加载失败 odd: 一个新的原因' },
      { id: '', message: '插件目录不安全，不加载任何插件: /p/plugins 可被其他用户修改，不予加载' },
    ];
    centre({ plugin_list: () => {
      dispatch('plugin-load-failures', { failures });
      return [];
    } });
    const w = mountWith(PluginCenter, {});
    await settle();
    const lines = () => w.findAll('[data-test="plugin-failure"]');
    // Paths, ids and a script's own details as they came; a reason the page does not know, unchanged.
    expect(lines().map((li) => li.text())).toEqual([
      'open: /p/plugins/open can be changed by other users and is not loaded',
      'bad: Could not parse the Tezli script: line 1: 缺少冒号',
      'odd: 一个新的原因',
      'The plugin folder is not safe, so no plugin is loaded: /p/plugins can be changed by other users and is not loaded',
    ]);
    expect(lines()[0].attributes('data-plugin')).toBe('open');
    i18n.global.locale.value = 'fr';
    await settle();
    expect(lines()[0].text()).toBe('open : /p/plugins/open peut être modifié par d’autres utilisateurs et n’est pas chargé');
    i18n.global.locale.value = 'en';
    await settle();
    expect(w.find('[data-test="plugin-failures"]').text()).toContain('Plugins that did not load');
    // Nothing loaded, but something is there: not the empty state that says to add plugins.
    expect(w.text()).not.toContain('No plugins yet');

    failures = [];
    await w.find('[data-test="plugin-refresh"]').trigger('click');
    await settle();
    expect(w.find('[data-test="plugin-failures"]').exists()).toBe(false);
    expect(w.text()).toContain('No plugins yet');
  });
});

describe('injection strip and the frame', () => {
  it('asks again once the frame has read the plugin list, which loads the plugins', async () => {
    const { notePluginListRead } = await import('../src/frame/registry-signal.js');
    let loaded = false;
    installFakeShell({
      plugin_page_injects: () => (loaded ? [{ pluginId: 'a', pluginName: 'A', overrides: {},
        controls: [control({ name: 'wave', type: 'button' })] }] : []),
    });
    const w = mountWith(PluginInject, { page: 'home' });
    await settle();
    expect(w.find('[data-test="plugin-inject"]').exists()).toBe(false);
    loaded = true;
    notePluginListRead();
    await settle();
    expect(w.find('[data-name="wave"]').exists()).toBe(true);
  });
});
