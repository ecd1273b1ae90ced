// The window from the keyboard: Escape closes what opened last (a drop-down's list before the dialog
// that holds it) and disarms a pending delete; the arrow keys move through a drop-down's choices and
// Enter takes one.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { defineComponent, h, nextTick, ref } from 'vue';
import AppSelect from '../src/components/AppSelect.vue';
import ConfirmHost from '../src/frame/ConfirmHost.vue';
import CrashReport from '../src/components/CrashReport.vue';
import ModpackInstallModal from '../src/frame/ModpackInstallModal.vue';
import UpdateModal from '../src/frame/UpdateModal.vue';
import WhatsNewModal from '../src/frame/WhatsNewModal.vue';
import { askConfirm } from '../src/components/confirm.js';
import ModList from '../src/views/versions/ModList.vue';
import VersionManageView from '../src/views/versions/VersionManageView.vue';
import { i18n } from '../src/i18n/index.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

const t = (key, values) => i18n.global.t(key, values);
const mounted = [];
const mountOn = (component, options = {}) => {
  const w = mount(component, { attachTo: document.body, global: { plugins: [i18n] }, ...options });
  mounted.push(w);
  return w;
};
afterEach(() => {
  for (const w of mounted.splice(0)) w.unmount();
  removeFakeShell();
});

// A key pressed where the focus is: on the element, bubbling up to the window.
async function press(key, target = document.activeElement ?? document.body) {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  await settle();
}

describe('Escape', () => {
  it('closes the release notes and remembers them as seen', async () => {
    const shell = installFakeShell({
      get_app_version: () => '1.0.0-beta.3',
      get_config: () => ({ last_seen_version: '' }),
      mark_changelog_seen: () => null,
    });
    const w = mountOn(WhatsNewModal);
    await w.vm.check();
    await settle();
    expect(w.get('[data-test="whats-new"]').attributes('data-state')).toBe('open');
    await press('Escape');
    expect(w.get('[data-test="whats-new"]').attributes('data-state')).toBe('closed');
    expect(shell.calls.filter((c) => c.cmd === 'mark_changelog_seen')).toHaveLength(1);
  });

  it('closes the crash dialog, the update dialog and the modpack dialog', async () => {
    installFakeShell({
      parse_crash_report: () => ({ error_type: 'generic' }),
      check_for_updates: () => ({ hasUpdate: true, current: 'v1', latest: 'v2', updatePackage: null, capability: { supported: false } }),
      get_config: () => ({}),
      inspect_modpack: () => ({ format: 'modrinth', name: 'P', mcVersion: '1.20.1', loader: '', loaderVersion: '', fileCount: 1 }),
      get_taken_version_names: () => [],
    });
    const crash = mountOn(CrashReport, { props: { visible: true } });
    await settle();
    await press('Escape');
    expect(crash.emitted('close')).toHaveLength(1);
    await crash.setProps({ visible: false });

    const update = mountOn(UpdateModal);
    await update.vm.check();
    await settle();
    expect(update.find('[data-test="update-dialog"]').exists()).toBe(true);
    await press('Escape');
    expect(update.find('[data-test="update-dialog"]').exists()).toBe(false);

    const pack = mountOn(ModpackInstallModal, { props: { visible: true, packPath: '/p.mrpack' } });
    await settle();
    await press('Escape');
    expect(pack.emitted('close')).toHaveLength(1);
  });

  it('answers the confirmation with no', async () => {
    mountOn(ConfirmHost);
    const answer = askConfirm('删除？');
    await settle();
    await press('Escape');
    await expect(answer).resolves.toBe(false);
  });

  it('closes a drop-down’s open list before the dialog that holds it', async () => {
    installFakeShell({ parse_crash_report: () => ({ error_type: 'generic' }) });
    const choice = ref('a');
    const Page = defineComponent({
      setup: () => () => h('div', [
        h(CrashReport, { visible: true, onClose: () => closes.push(1) }),
        h(AppSelect, { modelValue: choice.value, options: [{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }] }),
      ]),
    });
    const closes = [];
    const w = mountOn(Page);
    await settle();
    const button = w.get('.app-select-button');
    await button.trigger('click');
    expect(w.find('.app-select-list').exists()).toBe(true);
    await press('Escape', button.element);
    expect(w.find('.app-select-list').exists()).toBe(false);
    expect(closes).toEqual([]);
    await press('Escape', button.element);
    expect(closes).toEqual([1]);
  });

  it('disarms a pending delete of a version and of a mod', async () => {
    installFakeShell({
      list_mods: () => [{ fileName: 'sodium.jar', displayName: 'Sodium', enabled: true, size: 10 }],
      delete_version: () => null,
      delete_mod: () => null,
    });
    const page = mountOn(VersionManageView, { props: { version: 'fab', loader: 'Fabric' } });
    await settle();
    const versionButton = () => page.get('[data-test="delete-version"]');
    await versionButton().trigger('click');
    expect(versionButton().text()).toBe(t('versionManage.confirmDeleteAgain'));
    await press('Escape');
    expect(versionButton().text()).toBe(t('versionManage.deleteVersion'));

    const mods = page.getComponent(ModList);
    const modButton = () => mods.get('[data-test="mod-delete"]');
    await modButton().trigger('click');
    expect(modButton().text()).toBe(t('versionManage.confirmDeleteAgain'));
    await press('Escape');
    expect(modButton().text()).toBe(t('common.delete'));
    // Nothing was deleted: the next click arms again.
    await modButton().trigger('click');
    expect(modButton().text()).toBe(t('versionManage.confirmDeleteAgain'));
  });
});

describe('a drop-down from the keyboard', () => {
  const options = [
    { value: 'all', label: 'All' },
    { value: 'release', label: 'Release' },
    { value: 'snapshot', label: 'Snapshot' },
  ];

  it('opens on the chosen option with an arrow key, moves with the arrows, and Enter takes one', async () => {
    const w = mountOn(AppSelect, { props: { modelValue: 'release', options } });
    const button = w.get('.app-select-button');
    await button.trigger('keydown', { key: 'ArrowDown' });
    expect(w.get('.app-select-option.active').text()).toBe('Release');
    expect(button.attributes('aria-activedescendant')).toBe(w.get('.app-select-option.active').attributes('id'));
    await button.trigger('keydown', { key: 'ArrowDown' });
    await button.trigger('keydown', { key: 'ArrowDown' });
    expect(w.get('.app-select-option.active').text()).toBe('Snapshot');
    await button.trigger('keydown', { key: 'Home' });
    expect(w.get('.app-select-option.active').text()).toBe('All');
    await button.trigger('keydown', { key: 'ArrowUp' });
    expect(w.get('.app-select-option.active').text()).toBe('All');
    await button.trigger('keydown', { key: 'End' });
    await button.trigger('keydown', { key: 'ArrowUp' });
    await button.trigger('keydown', { key: 'Enter' });
    expect(w.emitted('update:modelValue')).toEqual([['release']]);
    expect(w.emitted('change')).toEqual([['release']]);
    expect(w.find('.app-select-list').exists()).toBe(false);
  });

  it('Escape closes the list without choosing; Enter on a closed list opens it', async () => {
    const w = mountOn(AppSelect, { props: { modelValue: 'all', options } });
    const button = w.get('.app-select-button');
    await button.trigger('keydown', { key: 'Enter' });
    expect(w.find('.app-select-list').exists()).toBe(true);
    await button.trigger('keydown', { key: 'ArrowDown' });
    await press('Escape', button.element);
    expect(w.find('.app-select-list').exists()).toBe(false);
    expect(w.emitted('update:modelValue')).toBeUndefined();
  });

  it('with no choices shows what its page says instead', async () => {
    const w = mountOn(AppSelect, { props: { modelValue: '', options: [] }, slots: { empty: '<p class="said">none yet</p>' } });
    await w.get('.app-select-button').trigger('click');
    await nextTick();
    expect(w.get('[data-test="select-empty"]').text()).toBe('none yet');
    expect(w.find('.app-select-option').exists()).toBe(false);
  });
});
