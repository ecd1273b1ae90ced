import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import TerracottaView from '../src/views/multiplayer/TerracottaView.vue';
import { toasts } from '../src/components/toast.js';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

const NODES_KEY = 'orvel-terracotta-custom-nodes';
const CODE = 'U/7K3M-Q9WD-XT2P-HC4N';
// The room tool's profiles: {machine_id, name, vendor, kind}.
const VENDOR = 'Terracotta 0.4.2, EasyTier v2.5.0-terracotta.2';
const HOST_ALEX = { machine_id: 'm1', name: 'Alex', vendor: VENDOR, kind: 'HOST' };

let page = null;

beforeEach(() => {
  // Only the page's 2-second poll runs on a fake clock; the fake shell's replies keep real timers.
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  applyLocale('en');
});

afterEach(() => {
  page?.unmount();
  page = null;
  vi.useRealTimers();
  removeFakeShell();
  window.localStorage.clear();
  toasts.splice(0);
  applyLocale('zh-CN');
});

// A daemon behind the fake shell: each state request answers the next of `states` (the last repeats).
function daemon({ states = [{ state: 'waiting' }], nodes = [], running = true, config = { username: 'Alex' }, ...overrides } = {}) {
  const queue = [...states];
  const shell = installFakeShell({
    get_config: () => config,
    is_game_running: () => running,
    terracotta_start: () => 4711,
    terracotta_status: () => (queue.length > 1 ? queue.shift() : queue[0]),
    terracotta_host: () => ({ state: 'host-scanning' }),
    terracotta_join: () => ({ state: 'guest-connecting' }),
    terracotta_back: () => null,
    terracotta_stop: () => null,
    terracotta_nodes_status: () => nodes,
    ...overrides,
  });
  const sent = (cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  return { shell, sent };
}

async function mountPage() {
  page = mount(TerracottaView, { attachTo: document.body, global: { plugins: [i18n] } });
  await settle();
  return page;
}

async function poll() {
  vi.advanceTimersByTime(2000);
  await settle();
}

const text = (selector) => page.get(`[data-test="${selector}"]`).text();
// The error line's sentence, and whether the back end's own words stand behind Details.
const errorText = () => page.get('[data-test="terracotta-error"] [data-test="failure-text"]').text();
const errorDetails = async () => {
  const toggle = page.find('[data-test="terracotta-error"] [data-test="failure-details-toggle"]');
  if (!toggle.exists()) return null;
  await toggle.trigger('click');
  return page.get('[data-test="terracotta-error"] [data-test="failure-details"]').text();
};

describe('multiplayer page', () => {
  it('starts with the stored nodes and the player name, and checks the nodes', async () => {
    window.localStorage.setItem(NODES_KEY, 'tcp://mine:1；tcp://mine:2,');
    const { sent } = daemon({
      nodes: [
        { url: 'tcp://p:1', target: 'tcp://p:1', ok: false },
        { url: 'tcp://mine:1', target: 'tcp://mine:1', ok: false },
      ],
    });
    await mountPage();
    expect(sent('terracotta_nodes_status')).toEqual([{ customNodes: ['tcp://mine:1', 'tcp://mine:2'] }]);
    expect(text('terracotta-start')).toBe('Start multiplayer service');
    expect(text('terracotta-status')).toBe('Multiplayer service not started');
    expect(page.find('[data-test="terracotta-credit"] a').attributes('href')).toMatch(/^https:\/\//);

    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    expect(page.get('#terracotta-player').element.value).toBe('Alex');
    expect(page.get('[data-test="terracotta-nodes"]').element.value).toBe('tcp://mine:1；tcp://mine:2,');
    expect(page.findAll('[data-test="node-row"]').map((r) => r.attributes('data-ok'))).toEqual(['dead', 'dead']);
    expect(text('nodes-all-dead')).toBe('No node can be reached');
  });

  it.each([
    ['username', { username: 'Alex', ms_username: 'MsAlex' }, 'Alex'],
    ['the Microsoft name without one', { username: '', ms_username: 'MsAlex' }, 'MsAlex'],
    ['Player without either', {}, 'Player'],
  ])('takes the player name from %s', async (_name, config, shown) => {
    daemon({ config });
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    expect(page.get('#terracotta-player').element.value).toBe(shown);
  });

  it('hosts a room, follows its state to the code and copies it', async () => {
    const { shell, sent } = daemon({
      running: false,
      states: [
        { state: 'waiting' },
        { state: 'host-scanning' },
        { state: 'host-starting' },
        { state: 'host-ok', code: CODE, profiles: [HOST_ALEX, { machine_id: 'm2', name: '', vendor: VENDOR, kind: 'GUEST' }] },
      ],
      nodes: [{ url: 'tcp://p:1', target: 'tcp://p:1', ok: false }],
    });
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    expect(text('terracotta-status')).toBe('Ready to host or join a room');

    await page.get('#terracotta-player').setValue('  Steve  ');
    await page.get('[data-test="terracotta-nodes"]').setValue('tcp://mine:3\n');
    await page.get('[data-test="terracotta-host"]').trigger('click');
    await settle();
    expect(sent('terracotta_host')).toEqual([{ port: 4711, playerName: 'Steve', customNodes: ['tcp://mine:3'] }]);
    expect(window.localStorage.getItem(NODES_KEY)).toBe('tcp://mine:3\n');
    // No game of ours runs: hosting goes on, with a warning in the scanning box.
    expect(text('terracotta-scanning')).toContain('No game started by the launcher is running');

    await poll();
    expect(text('terracotta-scanning')).toContain('Enter a single-player world');
    await poll();
    expect(text('terracotta-status')).toBe('Creating the room...');
    await poll();
    expect(text('terracotta-status')).toBe('Room created');
    expect(text('terracotta-room-code')).toBe(CODE);
    expect(page.find('[data-test="terracotta-scanning"]').exists()).toBe(false);
    expect(text('terracotta-profiles')).toBe('Players in the room:Alexm2');
    expect(text('terracotta-nodes-dead-hint')).toContain('No relay node can be reached');

    await page.get('[data-test="terracotta-room-code"]').trigger('click');
    await settle();
    expect(shell.shellCalls).toContainEqual({ cmd: 'write_clipboard', args: { text: CODE } });

    window.webkit.messageHandlers.orvelWindow.postMessage = () => Promise.reject(new Error('no clipboard'));
    await page.get('[data-test="terracotta-room-code"]').trigger('click');
    await settle();
    expect(toasts.map((t) => [t.type, t.message])).toEqual([['error', `Copy failed — please copy manually: ${CODE}`]]);

    await page.get('[data-test="terracotta-exit-room"]').trigger('click');
    await settle();
    expect(sent('terracotta_back')).toEqual([{ port: 4711 }]);
    expect(text('terracotta-status')).toBe('Stopped. You can host or join a room again');
    expect(page.find('[data-test="terracotta-room"]').exists()).toBe(false);
  });

  // Each player is one entry by their machine id: a player who leaves takes only their own entry, and a
  // namesake stays apart.
  it('keeps each player of the room by machine id', async () => {
    const bob = { machine_id: 'm3', name: 'Bob', vendor: VENDOR, kind: 'GUEST' };
    const room = (profiles) => ({ state: 'host-ok', room: CODE, code: CODE, profiles });
    daemon({ states: [room([HOST_ALEX, { ...bob, machine_id: 'm2', name: 'Alex' }, bob]), room([HOST_ALEX, bob])] });
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    const entries = () => page.findAll('[data-test="terracotta-profiles"] .profile').map((e) => e.element);
    expect(entries().map((e) => e.textContent)).toEqual(['Alex', 'Alex', 'Bob']);
    const [alex, , bobEntry] = entries();
    await poll();
    expect(entries().map((e) => e.textContent)).toEqual(['Alex', 'Bob']);
    expect(entries()[0]).toBe(alex);
    expect(entries()[1]).toBe(bobEntry);
  });

  it.each([
    ['a well-formed code in lower case', ' u/7k3m-q9wd-xt2p-hc4n ', CODE, null],
    ['an empty code', '   ', null, 'Please enter a room code'],
    ['a code with an O', 'U/7K3M-Q9WD-XT2P-HC4O', null, 'Invalid room code, it should look like U/XXXX-XXXX-XXXX-XXXX'],
  ])('joins with %s', async (_name, typed, sentCode, message) => {
    const { sent } = daemon();
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    await page.get('#terracotta-player').setValue('');
    await page.get('[data-test="terracotta-join-code"]').setValue(typed);
    await page.get('[data-test="terracotta-join-code"]').trigger('keydown', { key: 'Enter' });
    await settle();
    if (sentCode) {
      expect(sent('terracotta_join')).toEqual([{ port: 4711, room: sentCode, playerName: 'Player', customNodes: [] }]);
      expect(text('terracotta-status')).toBe('Joining the room...');
    } else {
      expect(sent('terracotta_join')).toEqual([]);
      expect(errorText()).toBe(message);
      expect(await errorDetails()).toBeNull();
    }
  });

  it('shows an exception state and the back end messages in the page’s language', async () => {
    daemon({
      states: [{ state: 'waiting' }, { state: 'exception', type: 4 }],
      terracotta_host: () => {
        throw '操作失败：当前状态不允许该操作（需先回到待机状态）';
      },
    });
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    await page.get('[data-test="terracotta-host"]').trigger('click');
    await settle();
    expect(errorText()).toBe('The action is not allowed in the current state (go back to standby first)');
    expect(await errorDetails()).toBe('操作失败：当前状态不允许该操作（需先回到待机状态）');
    await poll();
    expect(errorText()).toBe('Multiplayer error: The room was closed: the host left the world');
    expect(text('terracotta-status')).toBe('Multiplayer error: The room was closed: the host left the world');
  });

  it('a start that fails shows why and stays ready to start again', async () => {
    daemon({
      terracotta_start: () => {
        throw '陶瓦联机组件下载失败: 下载模组文件失败 [x]: HTTP 404 Not Found';
      },
    });
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    expect(errorText()).toBe('Could not download the multiplayer component: Could not download the mod file: the server has no such item (HTTP 404)');
    expect(page.get('[data-test="terracotta-start"]').attributes('disabled')).toBeUndefined();
  });

  it('disconnecting stops the daemon and the polling', async () => {
    const { sent } = daemon();
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    await poll();
    const polled = sent('terracotta_status').length;
    expect(polled).toBe(2);

    await page.get('[data-test="terracotta-disconnect"]').trigger('click');
    await settle();
    expect(sent('terracotta_stop')).toEqual([{}]);
    expect(text('terracotta-start')).toBe('Start multiplayer service');
    expect(text('terracotta-status')).toBe('Multiplayer service disconnected');
    await poll();
    await poll();
    expect(sent('terracotta_status').length).toBe(polled);
  });

  it('leaving the page stops the polling', async () => {
    const { sent } = daemon();
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    page.unmount();
    page = null;
    const polled = sent('terracotta_status').length;
    await poll();
    expect(sent('terracotta_status').length).toBe(polled);
  });

  // The first start downloads the tool and may take minutes: the player leaves meanwhile. Whatever was
  // pending, no poll may outlive the page, and a page shown again polls once, not twice.
  it.each([
    ['start', async () => {}],
    ['host', async () => {
      await page.get('[data-test="terracotta-host"]').trigger('click');
    }],
    ['join', async () => {
      await page.get('[data-test="terracotta-join-code"]').setValue(CODE);
      await page.get('[data-test="terracotta-join"]').trigger('click');
    }],
  ])('leaving the page during a pending %s ends its polling', async (action, begin) => {
    const held = [];
    const hold = (value) => () => new Promise((resolve) => held.push(() => resolve(value)));
    const { sent } = daemon({
      ...(action === 'start' ? { terracotta_start: hold(4711) } : {}),
      terracotta_host: hold({ state: 'host-scanning' }),
      terracotta_join: hold({ state: 'guest-connecting' }),
    });
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    await begin();
    await settle();
    expect(held.length).toBe(1);

    page.unmount();
    page = null;
    const polled = sent('terracotta_status').length;
    held.shift()();
    await settle();
    await poll();
    await poll();
    expect(sent('terracotta_status').length).toBe(polled);
    expect(vi.getTimerCount()).toBe(0);

    // Back on the page: one poll for it, every 2 seconds.
    const { sent: now } = daemon();
    await mountPage();
    await page.get('[data-test="terracotta-start"]').trigger('click');
    await settle();
    expect(vi.getTimerCount()).toBe(1);
    const before = now('terracotta_status').length;
    await poll();
    expect(now('terracotta_status').length).toBe(before + 1);
  });

  it('follows a change of language', async () => {
    daemon();
    await mountPage();
    applyLocale('fr');
    await settle();
    expect(text('terracotta-start')).not.toBe('Start multiplayer service');
    expect(text('terracotta-credit')).toMatch(/^Propulsé par Terracotta/);
  });
});
