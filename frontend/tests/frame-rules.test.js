import { describe, expect, it } from 'vitest';
import { droppedModpack, startsWindowDrag } from '../src/frame/window-input.js';
import { createProgressThrottle } from '../src/frame/touchbar-progress.js';
import { entryForTouchbar, highlightedIndex, sidebarEntries, tileOffset, touchbarActions } from '../src/frame/sidebar.js';

describe('dropped files', () => {
  it.each([
    ['upper-case .MRPACK first', { type: 'drop', paths: ['/d/Pack.MRPACK', '/d/b.jar'] }, '/d/Pack.MRPACK'],
    ['zip', { type: 'drop', paths: ['/d/pack.zip'] }, '/d/pack.zip'],
    ['a jar first, a pack second', { type: 'drop', paths: ['/d/mod.jar', '/d/pack.mrpack'] }, null],
    ['entering is no drop', { type: 'enter', paths: ['/d/pack.mrpack'] }, null],
    ['leaving is no drop', { type: 'leave', paths: [] }, null],
    ['a drop without paths', { type: 'drop', paths: [] }, null],
    ['a name that only contains .zip', { type: 'drop', paths: ['/d/pack.zip.txt'] }, null],
    ['no payload', null, null],
  ])('%s', (_name, payload, expected) => {
    expect(droppedModpack(payload)).toBe(expected);
  });
});

describe('window drag from the header', () => {
  document.body.innerHTML = `
    <header id="h">
      <span id="space">Orvel</span>
      <button id="btn"><svg><path id="inside-button"></path></svg></button>
      <input id="input" /> <select id="select"></select> <textarea id="area"></textarea>
      <a id="link" href="#">x</a>
      <div data-no-drag><span id="marked-child">x</span></div>
    </header>`;
  const press = (id, button = 0) => ({ button, target: document.getElementById(id) });

  it('a primary press on empty header space starts a drag', () => {
    expect(startsWindowDrag(press('h'))).toBe(true);
    expect(startsWindowDrag(press('space'))).toBe(true);
  });

  it.each(['btn', 'inside-button', 'input', 'select', 'area', 'link', 'marked-child'])(
    'a press inside %s does not',
    (id) => {
      expect(startsWindowDrag(press(id))).toBe(false);
    },
  );

  it('a secondary press does not', () => {
    expect(startsWindowDrag(press('space', 2))).toBe(false);
  });
});

describe('Touch Bar progress throttle', () => {
  // Each case feeds the throttle a sequence of progress values and task counts.
  it.each([
    ['sends only moves of 2 or more and the ends',
      [['progress', 0], ['progress', 1], ['progress', 3], ['progress', 4], ['progress', 100]], [0, 3, 100]],
    ['returns to 0 once when the last task ends',
      [['progress', 40], ['tasks', 1], ['tasks', 0], ['tasks', 0]], [40, 0]],
    ['sends nothing for no tasks when it never left 0',
      [['progress', 0], ['tasks', 0]], [0]],
    ['a value at or past the end is sent even when it barely moved',
      [['progress', 99], ['progress', 100], ['progress', 100.5], ['progress', -1]], [99, 100, 100.5, -1]],
  ])('%s', (_name, steps, expected) => {
    const sent = [];
    const bar = createProgressThrottle((p) => sent.push(p));
    for (const [kind, value] of steps) bar[kind](value);
    expect(sent).toEqual(expected);
  });
});

describe('sidebar', () => {
  const keys = (entries) => entries.map((e) => e.key);
  const plugins = [
    { id: 'p1', name: 'Clock', enabled: true, hasControls: true },
    { id: 'p2', name: 'Off', enabled: false, hasControls: true },
    { id: 'p3', name: 'Silent', enabled: true, hasControls: false },
    { id: 'p4', name: '', enabled: true, hasControls: true },
  ];

  it('shows every page when the map is empty, plugins before settings', () => {
    expect(keys(sidebarEntries({}, plugins))).toEqual([
      'home', 'version', 'download', 'terracotta', 'music', 'ai', 'pluginCenter', 'plugin:p1', 'plugin:p4', 'settings',
    ]);
    expect(sidebarEntries({}, plugins).find((e) => e.pluginId === 'p4').name).toBe('p4');
  });

  it('hides exactly the entries set false; settings stays', () => {
    const visible = { music: false, home: true, settings: false, ai: 0, pluginCenter: false };
    expect(keys(sidebarEntries(visible, []))).toEqual(['home', 'version', 'download', 'terracotta', 'ai', 'settings']);
    expect(touchbarActions(visible)).toEqual(['home', 'versions', 'download', 'terracotta', 'ai']);
  });

  it('the Touch Bar names the pages its own way, in sidebar order', () => {
    expect(touchbarActions({})).toEqual(['home', 'versions', 'download', 'terracotta', 'music', 'ai', 'settings']);
    // And each of its page buttons is the entry it names; other actions are no page.
    expect(touchbarActions({}).map((action) => entryForTouchbar(action).view)).toEqual([
      'home', 'version', 'download', 'terracotta', 'music', 'ai', 'settings',
    ]);
    expect(entryForTouchbar('launch')).toBeNull();
    expect(entryForTouchbar(undefined)).toBeNull();
  });

  it('highlights the first matching entry, a plugin by its id, none for the configuration page', () => {
    const entries = sidebarEntries({}, plugins);
    expect(highlightedIndex(entries, 'music', '')).toBe(4);
    expect(highlightedIndex(entries, 'plugin', 'p4')).toBe(8);
    expect(highlightedIndex(entries, 'plugin', 'gone')).toBe(-1);
    expect(highlightedIndex(entries, 'download-config', '')).toBe(-1);
    expect(tileOffset(4, 30)).toBe(4 * 62 + 12 - 30);
  });
});
