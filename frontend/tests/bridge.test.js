import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactive, ref } from 'vue';
import { dispatch, invoke, invokeShell, listen, mediaUrl, musicStreamUrl } from '../src/api/bridge.js';
import { installFakeShell, removeFakeShell } from './support/fake-shell.js';

afterEach(() => {
  removeFakeShell();
  delete window.__ORVEL_MEDIA_BASE__;
});

describe('invoke', () => {
  it('posts {cmd, args} and resolves with the answer the shell sends as JSON text', async () => {
    const record = { username: 'Steve', java_path: null, sidebar_visible: { home: true } };
    const shell = installFakeShell({ get_config: () => record, get_app_version: () => '1.0.0-beta.3', logout: () => null });
    await expect(invoke('get_config', { extra: 1 })).resolves.toEqual(record);
    await expect(invoke('get_app_version')).resolves.toBe('1.0.0-beta.3');
    await expect(invoke('logout')).resolves.toBeNull();
    expect(shell.calls).toEqual([
      { cmd: 'get_config', args: { extra: 1 } },
      { cmd: 'get_app_version', args: {} },
      { cmd: 'logout', args: {} },
    ]);
  });

  it('keeps the key order of the answer text, at every depth', async () => {
    // Not alphabetical and not the order a record literal here would have: only the text decides.
    const text = '{"username":"Steve","max_memory":2048,"ai_model":"m","sidebar_visible":{"music":false,"home":true},'
      + '"list":[{"name":"1.20.1","loader":"fabric"}]}';
    window.webkit = { messageHandlers: { orvel: { postMessage: async () => text } } };
    const answer = await invoke('get_config');
    expect(Object.keys(answer)).toEqual(['username', 'max_memory', 'ai_model', 'sidebar_visible', 'list']);
    expect(Object.keys(answer.sidebar_visible)).toEqual(['music', 'home']);
    expect(Object.keys(answer.list[0])).toEqual(['name', 'loader']);
  });

  it.each([
    ['a value the web view built', { username: 'Steve' }, '应为 JSON 文本'],
    ['no answer at all', undefined, '应为 JSON 文本'],
    ['text that is no JSON', '{"username":', '命令返回格式无效'],
  ])('rejects with a text when the reply is %s', async (_name, reply, part) => {
    window.webkit = { messageHandlers: { orvel: { postMessage: async () => reply } } };
    const err = await invoke('get_config').catch((e) => e);
    expect(typeof err).toBe('string');
    expect(err).toContain(part);
  });

  it('parses the window bridge\'s answers the same way', async () => {
    installFakeShell({}, { open_dialog: () => '/home/me/Pictures/bg.png' });
    await expect(invokeShell('open_dialog', { directory: false })).resolves.toBe('/home/me/Pictures/bg.png');
    await expect(invokeShell('close')).resolves.toBeNull();
  });

  it.each([
    ['a message text', (m) => Promise.reject(m)],
    ['an Error carrying it', (m) => Promise.reject(new Error(m))],
    ['a synchronous throw', (m) => { throw new Error(m); }],
  ])('rejects with the message text unchanged when the reply is %s', async (_name, fail) => {
    const message = '保存配置失败: Permission denied (os error 13): /home/x/orvel_config.json';
    window.webkit = { messageHandlers: { orvel: { postMessage: () => fail(message) } } };
    await expect(invoke('save_config', { config: {} })).rejects.toBe(message);
  });

  // WebKitGTK clones the posted message; one it cannot clone (a proxy such as the interface's reactive
  // state, a function) is dropped and its promise never settles. This handler does the same.
  function cloningShell() {
    const received = [];
    const post = (message) => {
      const copy = structuredClone(message); // throws where the web view would drop the message
      received.push(copy);
      return Promise.resolve(JSON.stringify(copy.args));
    };
    window.webkit = {
      messageHandlers: {
        orvel: { postMessage: (m) => { try { return post(m); } catch { return new Promise(() => {}); } } },
      },
    };
    return received;
  }

  it('sends reactive state and values JSON drops as plain data, so the call is answered', async () => {
    const received = cloningShell();
    const nodes = ref(['relay.example:7777']);
    const form = reactive({ username: 'Alex', sidebar_visible: { home: true }, onSave: () => {}, gone: undefined });
    const done = (p) => Promise.race([p, new Promise((resolve) => setTimeout(() => resolve('never answered'), 1000))]);
    await expect(done(invoke('save_config', { config: form }))).resolves.toEqual({
      config: { username: 'Alex', sidebar_visible: { home: true } },
    });
    await expect(done(invoke('terracotta_nodes_status', { customNodes: nodes.value }))).resolves.toEqual({
      customNodes: ['relay.example:7777'],
    });
    expect(received.map((m) => m.cmd)).toEqual(['save_config', 'terracotta_nodes_status']);
  });

  it('rejects with a text, without posting, when the arguments cannot be sent as JSON', async () => {
    const received = cloningShell();
    const cyclic = { name: 'a' };
    cyclic.self = cyclic;
    const err = await invoke('plugin_ui_event', { id: cyclic }).catch((e) => e);
    expect(typeof err).toBe('string');
    expect(err).not.toBe('');
    expect(received).toEqual([]);
  });

  it('passes the shell refusal of an unknown command through', async () => {
    installFakeShell({});
    await expect(invoke('Logout', {})).rejects.toBe('Command Logout not found');
  });

  it('rejects with a text when the page runs outside the launcher window', async () => {
    const err = await invoke('get_config').catch((e) => e);
    expect(typeof err).toBe('string');
    expect(err).toContain('get_config');
  });
});

describe('events', () => {
  it('the shell entry point exists from module load and reaches listeners', () => {
    const seen = [];
    const off = listen('launch-status', (p) => seen.push(p));
    const offWindow = window.__orvelEvents.listen('launch-status', (p) => seen.push(p.pid));
    const payload = { stage: '游戏已启动', pid: 42 };
    window.__orvelEvents.dispatch('launch-status', payload);
    off();
    offWindow();
    window.__orvelEvents.dispatch('launch-status', payload);
    expect(seen).toEqual([payload, 42]);
    expect(seen[0]).toBe(payload);
  });

  it('delivers each event to its own listeners, in registration and emission order', () => {
    const log = [];
    const offs = [
      listen('download-progress', (p) => log.push(`a:${p.progress}`)),
      listen('download-progress', (p) => log.push(`b:${p.progress}`)),
      listen('launch-status', (p) => log.push(`launch:${p.stage}`)),
    ];
    dispatch('download-progress', { progress: 1 });
    dispatch('launch-status', { stage: '正在启动 Minecraft...' });
    dispatch('download-progress', { progress: 2 });
    dispatch('ai-stream', { delta: 'nobody listens' });
    offs.forEach((off) => off());
    expect(log).toEqual(['a:1', 'b:1', 'launch:正在启动 Minecraft...', 'a:2', 'b:2']);
  });

  it('unlisten removes exactly its own registration, also of the same handler, and twice is harmless', () => {
    const handler = vi.fn();
    const first = listen('touchbar-action', handler);
    const second = listen('touchbar-action', handler);
    first();
    first();
    dispatch('touchbar-action', 'launch');
    expect(handler).toHaveBeenCalledTimes(1);
    second();
    dispatch('touchbar-action', 'home');
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('a throwing listener does not keep the event from the others', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    const offA = listen('self-update-stage', () => { throw new Error('boom'); });
    const offB = listen('self-update-stage', after);
    dispatch('self-update-stage', { stage: 'downloading' });
    offA();
    offB();
    expect(after).toHaveBeenCalledWith({ stage: 'downloading' });
    expect(error).toHaveBeenCalled();
  });

  it('a listener removed or added during delivery takes effect from the next event', () => {
    const log = [];
    let offB;
    let offC = null;
    const offA = listen('download-file-progress', (p) => {
      log.push(`a${p}`);
      offB();
      offC ??= listen('download-file-progress', (q) => log.push(`c${q}`));
    });
    offB = listen('download-file-progress', (p) => log.push(`b${p}`));
    dispatch('download-file-progress', 1);
    dispatch('download-file-progress', 2);
    offA();
    offC();
    expect(log).toEqual(['a1', 'b1', 'a2', 'c2']);
  });

  it('refuses a listener that is not a function', () => {
    expect(() => listen('launch-status', null)).toThrow(TypeError);
  });
});

describe('mediaUrl', () => {
  it.each([
    ['plain path', 'http://127.0.0.1:40123/tok', '/home/me/Library/Application Support/Orvel/bg.png',
      'http://127.0.0.1:40123/tok/asset/%2Fhome%2Fme%2FLibrary%2FApplication%20Support%2FOrvel%2Fbg.png'],
    ['base with trailing slash', 'http://127.0.0.1:40123/tok/', '/a/b.mp4', 'http://127.0.0.1:40123/tok/asset/%2Fa%2Fb.mp4'],
    ['hash, query and percent stay in the path', 'http://127.0.0.1:1/t', '/x/#1?.%.webm',
      'http://127.0.0.1:1/t/asset/%2Fx%2F%231%3F.%25.webm'],
    ['non-ASCII as UTF-8', 'http://127.0.0.1:1/t', '/背景.png', 'http://127.0.0.1:1/t/asset/%2F%E8%83%8C%E6%99%AF.png'],
    ['no media server', '', '/a.png', ''],
    ['never injected', undefined, '/a.png', ''],
    ['empty path', 'http://127.0.0.1:1/t', '', ''],
  ])('%s', (_name, base, path, expected) => {
    if (base !== undefined) window.__ORVEL_MEDIA_BASE__ = base;
    expect(mediaUrl(path)).toBe(expected);
  });
});

describe('musicStreamUrl', () => {
  it.each([
    ['spaces and a hash sign keep the one separator', 'http://127.0.0.1:40123/tok', 'My List/a b#1.mp3',
      'http://127.0.0.1:40123/tok/stream/My%20List/a%20b%231.mp3'],
    ['non-ASCII segments', 'http://127.0.0.1:1/t', '默认歌单/歌 ?.flac', 'http://127.0.0.1:1/t/stream/%E9%BB%98%E8%AE%A4%E6%AD%8C%E5%8D%95/%E6%AD%8C%20%3F.flac'],
    ['no media server', '', 'a/b.mp3', ''],
  ])('%s', (_name, base, path, expected) => {
    window.__ORVEL_MEDIA_BASE__ = base;
    expect(musicStreamUrl(path)).toBe(expected);
  });
});
