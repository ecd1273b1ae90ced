// What the page tests that measure pauses share: fake timers (Date stays real), a fresh toast list, and
// one mounted page that is unmounted, with the fake shell removed, after each test.
import { afterEach, beforeEach, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { toasts } from '../../src/components/toast.js';
import { i18n } from '../../src/i18n/index.js';
import { removeFakeShell } from './fake-shell.js';

// Registers the hooks; the function it returns mounts a page (attached, with the catalogs installed).
export function pageTestHooks() {
  let mounted = null;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    toasts.splice(0);
  });
  afterEach(() => {
    mounted?.unmount();
    mounted = null;
    removeFakeShell();
    vi.useRealTimers();
  });
  return (component, props = {}) => {
    mounted = mount(component, { props, attachTo: document.body, global: { plugins: [i18n] } });
    return mounted;
  };
}

// Lets the fake shell's replies and what follows them run. Each reply waits for a zero-delay timer,
// which the fake clock puts 1 ms ahead when it is set while timers run: each turn moves 1 ms.
export async function flush(turns = 10) {
  for (let i = 0; i < turns; i++) await vi.advanceTimersByTimeAsync(1);
}
