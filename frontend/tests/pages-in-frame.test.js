// The home and version pages inside the frame: the version page's choice reaches the home page, and
// the Touch Bar's launch button launches from the home page.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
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

function backend() {
  return installFakeShell({
    get_app_version: () => '1.0.0-beta.3',
    get_config: () => ({ username: 'Steve', max_memory: 2048, use_rosetta: false, sidebar_visible: {} }),
    save_config: () => null,
    touchbar_update_active_items: () => null,
    plugin_list: () => [],
    get_local_versions: () => [{ name: '1.21.1', loader: 'vanilla' }, { name: 'fab', loader: 'fabric' }],
    get_offline_uuid: () => ({ uuid: 'x', skinIndex: 4, skinName: 'alex', slim: true }),
    launch_game: () => null,
    plugin_page_injects: () => [],
  });
}

const launches = (shell) => shell.calls.filter((c) => c.cmd === 'launch_game').map((c) => c.args);

describe('pages in the frame', () => {
  it('a version chosen on the version page is preselected on the home page, which the Touch Bar launches', async () => {
    const shell = backend();
    mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
    await settle(10);
    expect(mounted.find('[data-test="home-page"]').exists()).toBe(true);

    await mounted.get('[data-test="nav-version"]').trigger('click');
    await settle(10);
    await mounted.findAll('[data-test="version-card"]')[1].trigger('click');
    await settle(10);
    expect(mounted.get('[data-test="content"]').attributes('data-view')).toBe('home');
    expect(mounted.get('[data-test="start-sub"]').text()).toBe(i18n.global.t('home.versionLabel', { v: 'fab' }));

    dispatch('touchbar-action', 'launch');
    await settle(10);
    expect(launches(shell)).toEqual([{ version: 'fab', username: 'Steve' }]);
  });
});
