import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import SettingsForm from '../src/views/SettingsForm.vue';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

let mounted = null;

afterEach(() => {
  mounted?.unmount();
  mounted = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

const stored = {
  username: 'Player',
  java_path: null,
  max_memory: 2048,
  use_rosetta: false,
  game_dir: null,
  ms_uuid: 'abc',
  ms_username: 'Alex',
  language: 'auto',
  ai_api_key: '',
  java_args: '',
  sidebar_visible: { home: true, settings: true },
};

function backend({ saveError, configError } = {}) {
  const state = { record: structuredClone(stored), saves: [] };
  installFakeShell({
    get_app_version: () => '1.0.0-beta.3',
    get_config: () => {
      if (configError) throw configError;
      return structuredClone(state.record);
    },
    save_config: ({ config }) => {
      if (saveError) throw saveError;
      state.saves.push(config);
      state.record = structuredClone(config);
      return null;
    },
  });
  return state;
}

async function mountPage() {
  // Attached, so that a click on the submit button submits the form as in the window.
  mounted = mount(SettingsForm, { attachTo: document.body, global: { plugins: [i18n] } });
  await settle();
  return mounted;
}

describe('settings form', () => {
  it('shows the stored settings', async () => {
    backend();
    const page = await mountPage();
    expect(page.get('#config-username').element.value).toBe('Player');
    expect(page.get('#config-java-path').element.value).toBe('');
    expect(page.get('#config-language').element.value).toBe('auto');
    expect(page.get('#config-save').attributes('disabled')).toBeUndefined();
  });

  it('saves the form into the whole record it reads afresh', async () => {
    const state = backend();
    const page = await mountPage();
    await page.get('#config-username').setValue('Steve');
    await page.get('#config-java-path').setValue('  /opt/jdk/bin/java');
    await page.get('#config-game-dir').setValue('  /games/mc  ');
    await page.get('#config-language').setValue('en');
    await page.get('#config-java-args').setValue('  -Xss2m \n');
    // Something else changed the record since the page read it: the save keeps that change.
    state.record.theme_color = '#feca57';
    await page.get('#config-save').trigger('click');
    await settle();
    expect(state.saves).toHaveLength(1);
    expect(state.saves[0]).toEqual({
      ...stored,
      theme_color: '#feca57',
      username: 'Steve',
      java_path: '  /opt/jdk/bin/java',
      game_dir: '/games/mc',
      language: 'en',
      java_args: '-Xss2m',
      // The page keys the form lists are written out; other keys stay as stored.
      sidebar_visible: {
        home: true, settings: true, version: true, download: true, terracotta: true, music: true, ai: true,
        pluginCenter: true,
      },
    });
    expect(page.emitted('sidebar-change')).toHaveLength(1);
    expect(page.get('#config-game-dir').element.value).toBe('/games/mc');
    expect(page.get('#status-line').attributes('data-state')).toBe('saved');
    // The saved language takes effect at once.
    expect(i18n.global.locale.value).toBe('en');
    expect(document.documentElement.lang).toBe('en');
    expect(page.get('label[for="config-java-path"]').text()).toBe('Java Path');
  });

  it('empty Java path and game folder are saved as absent', async () => {
    const state = backend();
    state.record.java_path = '/usr/bin/java';
    state.record.game_dir = '/old';
    const page = await mountPage();
    await page.get('#config-java-path').setValue('');
    await page.get('#config-game-dir').setValue('   ');
    await page.get('#config-form').trigger('submit');
    await settle();
    expect(state.saves[0]).toMatchObject({ java_path: null, game_dir: null });
  });

  it('a failed save shows the back end message inside the catalog text', async () => {
    backend({ saveError: '保存配置失败: Permission denied (os error 13)' });
    const page = await mountPage();
    await page.get('#config-form').trigger('submit');
    await settle();
    const line = page.get('#status-line');
    expect(line.attributes('data-state')).toBe('error');
    expect(line.text()).toBe('保存失败: 保存配置失败: Permission denied (os error 13)');
  });

  it('without the settings the form stays disabled and the message is shown unchanged', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    backend({ configError: 'Command get_config not found' });
    const page = await mountPage();
    expect(page.get('#config-save').attributes('disabled')).toBeDefined();
    expect(page.get('#status-line').text()).toBe('Command get_config not found');
  });
});
