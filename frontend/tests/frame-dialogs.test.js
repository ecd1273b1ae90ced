// The frame asks both dialogs to check after mounting: the release notes always, the update dialog
// unless the settings turn automatic checks off (and also when the settings cannot be read).
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import App from '../src/App.vue';
import { i18n } from '../src/i18n/index.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

let mounted = null;

beforeEach(() => localStorage.clear());
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  removeFakeShell();
});

function backend(config) {
  return installFakeShell({
    get_app_version: () => '1.0.0-beta.3',
    get_config: () => {
      if (typeof config === 'string') throw config;
      return { username: 'Player', max_memory: 2048, use_rosetta: false, last_seen_version: '1.0.0-beta.3', ...config };
    },
    touchbar_update_active_items: () => null,
    plugin_list: () => [],
    check_for_updates: () => ({ hasUpdate: false }),
  });
}

async function mountFrame() {
  mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
  await settle(10);
  return mounted;
}

const checks = (shell) => shell.calls.filter((c) => c.cmd === 'check_for_updates').length;

describe('frame dialogs', () => {
  it.each([
    ['checks by default', {}, 1],
    ['does not check when auto_update is false', { auto_update: false }, 0],
    ['checks when the settings cannot be read', '读取设置失败', 1],
  ])('the update dialog %s', async (_, config, expected) => {
    const shell = backend(config);
    await mountFrame();
    expect(checks(shell)).toBe(expected);
  });

  it("the release notes open for a version not seen yet and stay closed for the seen one", async () => {
    backend({ last_seen_version: '1.0.0-beta.2' });
    const frame = await mountFrame();
    expect(frame.get('[data-test="whats-new"]').attributes('data-state')).toBe('open');
    frame.unmount();
    removeFakeShell();
    backend({});
    mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
    await settle(10);
    expect(mounted.get('[data-test="whats-new"]').attributes('data-state')).toBe('closed');
  });
});
