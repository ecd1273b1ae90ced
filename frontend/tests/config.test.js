import { afterEach, describe, expect, it } from 'vitest';
import { updateConfig } from '../src/api/config.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

afterEach(removeFakeShell);

// A back end that keeps one record, answers get_config with a copy and replaces it whole on
// save_config, with replies that arrive in a later turn like the real bridge.
function fakeBackend(initial, { failSaves = 0 } = {}) {
  const state = { record: structuredClone(initial), saves: [], failSaves };
  const shell = installFakeShell({
    get_config: () => structuredClone(state.record),
    save_config: ({ config }) => {
      if (state.failSaves > 0) {
        state.failSaves -= 1;
        throw '保存配置失败: No space left on device (os error 28)';
      }
      state.saves.push(structuredClone(config));
      state.record = structuredClone(config);
      return null;
    },
  });
  return { state, shell };
}

const record = {
  username: 'Player',
  java_path: null,
  max_memory: 2048,
  use_rosetta: false,
  game_dir: null,
  language: 'auto',
  java_args: '',
  sidebar_visible: { home: true, music: true, settings: true },
};

describe('updateConfig', () => {
  it('two concurrent changes of different keys both survive', async () => {
    const { state, shell } = fakeBackend(record);
    const theme = updateConfig({ theme_color: '#feca57' });
    const language = updateConfig((c) => ({ ...c, language: 'fr' }));
    await Promise.all([theme, language]);
    expect(state.record.theme_color).toBe('#feca57');
    expect(state.record.language).toBe('fr');
    // Strictly one after the other: each read follows the previous save.
    expect(shell.calls.map((c) => c.cmd)).toEqual(['get_config', 'save_config', 'get_config', 'save_config']);
  });

  it('many changes started in the same turn are all kept, in the order they were asked', async () => {
    const { state } = fakeBackend(record);
    const keys = ['home', 'music', 'settings', 'download', 'ai'];
    await Promise.all(
      keys.map((key) =>
        updateConfig((c) => {
          c.sidebar_visible = { ...c.sidebar_visible, [key]: false };
        }),
      ),
    );
    expect(state.record.sidebar_visible).toEqual({ home: false, music: false, settings: false, download: false, ai: false });
    expect(state.saves).toHaveLength(keys.length);
  });

  it('sends the whole record it read, with the required keys, and resolves with what it saved', async () => {
    const { state } = fakeBackend({ ...record, ms_uuid: 'abc', ms_username: 'Alex' });
    const saved = await updateConfig({ java_args: '-Xss2m' });
    expect(state.saves[0]).toEqual({ ...record, ms_uuid: 'abc', ms_username: 'Alex', java_args: '-Xss2m' });
    expect(saved).toEqual(state.saves[0]);
  });

  it('a merge replaces a nested map whole', async () => {
    const { state } = fakeBackend(record);
    await updateConfig({ sidebar_visible: { music: false } });
    expect(state.record.sidebar_visible).toEqual({ music: false });
  });

  it('a failed save rejects with the message unchanged and does not hold up the next change', async () => {
    const { state } = fakeBackend(record, { failSaves: 1 });
    const first = updateConfig({ username: 'Lost' });
    const second = updateConfig({ java_args: '-Dkept=1' });
    await expect(first).rejects.toBe('保存配置失败: No space left on device (os error 28)');
    await expect(second).resolves.toMatchObject({ java_args: '-Dkept=1', username: 'Player' });
    expect(state.record.java_args).toBe('-Dkept=1');
  });

  it('a change function that throws saves nothing and the queue goes on', async () => {
    const { state } = fakeBackend(record);
    const broken = updateConfig(() => {
      throw new Error('bad change');
    });
    const next = updateConfig({ language: 'ja' });
    await expect(broken).rejects.toThrow('bad change');
    await next;
    expect(state.saves).toEqual([{ ...record, language: 'ja' }]);
  });

  it('an async change function is awaited before the next read', async () => {
    const { state } = fakeBackend(record);
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    const slow = updateConfig(async (c) => {
      await gate;
      return { ...c, game_dir: '/games/mc' };
    });
    const fast = updateConfig({ username: 'Steve' });
    await settle();
    expect(state.saves).toEqual([]);
    release();
    await Promise.all([slow, fast]);
    expect(state.record).toMatchObject({ game_dir: '/games/mc', username: 'Steve' });
  });
});
