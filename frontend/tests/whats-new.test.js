// The release notes: shown once per version, in the locale's entry, and remembered when closed.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import WhatsNewModal from '../src/frame/WhatsNewModal.vue';
import { notesFor, RELEASE_NOTES } from '../src/frame/release-notes.js';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

let mounted = null;

afterEach(() => {
  mounted?.unmount();
  mounted = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

function backend({ lastSeen = '', configError, markError } = {}) {
  return installFakeShell({
    get_app_version: () => '1.0.0-beta.3',
    get_config: () => {
      if (configError) throw configError;
      return { username: 'Player', last_seen_version: lastSeen };
    },
    mark_changelog_seen: () => {
      if (markError) throw markError;
      return null;
    },
  });
}

async function checked() {
  mounted = mount(WhatsNewModal, { attachTo: document.body, global: { plugins: [i18n] } });
  await mounted.vm.check();
  await settle();
  return mounted;
}

const state = (dialog) => dialog.get('[data-test="whats-new"]').attributes('data-state');
const marks = (shell) => shell.calls.filter((c) => c.cmd === 'mark_changelog_seen').map((c) => c.args);

describe("what's new", () => {
  it('stays closed when this version was seen, and when the settings cannot be read', async () => {
    backend({ lastSeen: '1.0.0-beta.3' });
    expect(state(await checked())).toBe('closed');
    mounted.unmount();
    removeFakeShell();
    backend({ configError: '读取失败' });
    expect(state(await checked())).toBe('closed');
  });

  it.each([
    ['got it', '[data-test="whats-new-got-it"]'],
    ['the close button', '[data-test="whats-new-close"]'],
    ['a click outside the card', '[data-test="whats-new-backdrop"]'],
  ])('opens for a new version and %s closes it and remembers the version', async (_, selector) => {
    const shell = backend({ lastSeen: '0.9' });
    const dialog = await checked();
    expect(state(dialog)).toBe('open');
    expect(dialog.get('[data-test="whats-new-title"]').text()).toBe('Orvel v1.0 beta 3');
    expect(dialog.findAll('[data-test="whats-new-items"] li').map((li) => li.text())).toEqual(['本次更新了一些棍母。']);
    expect(dialog.text()).toContain('本次更新内容');
    await dialog.get(selector).trigger('click');
    await settle();
    expect(state(dialog)).toBe('closed');
    expect(marks(shell)).toEqual([{ version: '1.0.0-beta.3' }]);
  });

  it('a failed save of the seen version is not shown', async () => {
    backend({ markError: '写入失败' });
    const dialog = await checked();
    await dialog.get('[data-test="whats-new-got-it"]').trigger('click');
    await settle();
    expect(state(dialog)).toBe('closed');
  });

  it('shows the texts of the active locale', async () => {
    applyLocale('fr');
    backend();
    const dialog = await checked();
    expect(dialog.get('[data-test="whats-new-got-it"]').text()).toBe('Compris');
    expect(dialog.text()).toContain('Nouveautés de cette version');
  });
});

describe('release notes by locale', () => {
  const entries = [
    { locale: 'zh-CN', title: 'zh' },
    { locale: 'en', title: 'en' },
    { locale: 'ko', title: 'ko' },
  ];
  it.each([
    ['ko', 'ko'],
    ['zh-HK', 'zh'],
    ['zh-TW', 'zh'],
    ['en', 'en'],
    ['ja', 'en'],
    [undefined, 'en'],
  ])('%s reads the %s entry', (locale, title) => {
    expect(notesFor(locale, entries).title).toBe(title);
  });

  it('the built-in notes have the five entries in order', () => {
    expect(RELEASE_NOTES.map((n) => n.locale)).toEqual(['zh-CN', 'en', 'ja', 'fr', 'ko']);
    expect(notesFor('ja').locale).toBe('ja');
  });
});
