import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { i18n } from '../src/i18n/index.js';
import { showToast, toasts } from '../src/components/toast.js';
import ToastHost from '../src/frame/ToastHost.vue';
import { askConfirm } from '../src/components/confirm.js';
import ConfirmHost from '../src/frame/ConfirmHost.vue';
import AppSelect from '../src/components/AppSelect.vue';
import { settle } from './support/fake-shell.js';

const global = { plugins: [i18n] };

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.runAllTimers();
    vi.useRealTimers();
  });

  it('numbers toasts and removes errors after 6 s, others after 3.5 s', async () => {
    const host = mount(ToastHost, { global });
    const first = showToast('saved', 'success');
    const second = showToast('broken', 'error');
    const third = showToast('plain');
    expect(second).toBe(first + 1);
    expect(third).toBe(first + 2);
    expect(toasts.map((t) => t.type)).toEqual(['success', 'error', 'info']);
    await nextTick();
    expect(host.findAll('.toast').map((t) => t.text())).toEqual(['saved', 'broken', 'plain']);

    vi.advanceTimersByTime(3499);
    expect(toasts).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(toasts.map((t) => t.message)).toEqual(['broken']);
    vi.advanceTimersByTime(2499);
    expect(toasts).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toasts).toHaveLength(0);
    host.unmount();
  });
});

describe('where toasts stand', () => {
  it('above the music bar, or below the header while the task panel covers the lower page', async () => {
    const host = mount(ToastHost, { global });
    expect(host.find('.toast-host').attributes('style')).toMatch(/bottom: 16px/);
    await host.setProps({ sheetOpen: true });
    const style = host.find('.toast-host').attributes('style');
    expect(style).toMatch(/top: 68px/);
    expect(style).not.toMatch(/bottom/);
    host.unmount();
  });
});

describe('toasts that pile up', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.runAllTimers();
    vi.useRealTimers();
  });

  it('stand no more than three at once, the oldest giving way, and the same message once', () => {
    for (const message of ['one', 'two', 'three', 'four', 'five']) showToast(message, 'error');
    expect(toasts.map((t) => t.message)).toEqual(['three', 'four', 'five']);
    vi.advanceTimersByTime(1000);
    showToast('three', 'error');
    expect(toasts.map((t) => t.message)).toEqual(['four', 'five', 'three']);
    // The message shown again keeps its full time from then on.
    vi.advanceTimersByTime(5000);
    expect(toasts.map((t) => t.message)).toEqual(['three']);
  });
});

describe('askConfirm', () => {
  let host;
  beforeEach(() => {
    host = mount(ConfirmHost, { global, attachTo: document.body });
  });
  afterEach(() => host.unmount());

  it.each([
    ['confirm', '[data-test="confirm-ok"]', true],
    ['cancel', '[data-test="confirm-cancel"]', false],
    ['a click beside the panel', '[data-test="confirm-backdrop"]', false],
  ])('%s answers and closes', async (_name, selector, expected) => {
    const answer = askConfirm('删除这个版本？');
    await nextTick();
    expect(host.get('.confirm-message').text()).toBe('删除这个版本？');
    await host.get(selector).trigger('click');
    await expect(answer).resolves.toBe(expected);
    expect(host.find('.confirm-panel').exists()).toBe(false);
  });

  it('a click inside the panel answers nothing', async () => {
    const answer = askConfirm('sure?');
    let settled = false;
    answer.then(() => {
      settled = true;
    });
    await nextTick();
    await host.get('.confirm-message').trigger('click');
    await settle(); // long enough for any answer to have reached the callback
    expect(settled).toBe(false);
    expect(host.find('.confirm-panel').exists()).toBe(true);
    await host.get('[data-test="confirm-ok"]').trigger('click');
    await expect(answer).resolves.toBe(true);
  });

  it('a second request answers the open one with false', async () => {
    const first = askConfirm('one');
    const second = askConfirm('two');
    await expect(first).resolves.toBe(false);
    await nextTick();
    expect(host.get('.confirm-message').text()).toBe('two');
    await host.get('[data-test="confirm-ok"]').trigger('click');
    await expect(second).resolves.toBe(true);
  });
});

describe('AppSelect', () => {
  const options = [
    { value: 'a', label: 'Alpha' },
    { value: 'b', label: 'Beta' },
  ];
  let wrapper;
  afterEach(() => wrapper?.unmount());

  it('shows the chosen label, else the placeholder, else nothing', async () => {
    wrapper = mount(AppSelect, { props: { modelValue: 'b', options, placeholder: 'Pick' } });
    expect(wrapper.get('.app-select-label').text()).toBe('Beta');
    await wrapper.setProps({ modelValue: 'zzz' });
    expect(wrapper.get('.app-select-label').text()).toBe('Pick');
    await wrapper.setProps({ placeholder: '' });
    expect(wrapper.get('.app-select-label').text()).toBe('');
  });

  it('choosing emits update then change with the value, closes and marks the option', async () => {
    wrapper = mount(AppSelect, { props: { modelValue: 'a', options }, attachTo: document.body });
    await wrapper.get('.app-select-button').trigger('click');
    expect(wrapper.findAll('.app-select-option')).toHaveLength(2);
    expect(wrapper.get('.app-select-option.selected').text()).toBe('Alpha');
    await wrapper.findAll('.app-select-option')[1].trigger('click');
    const order = Object.keys(wrapper.emitted());
    expect(order.indexOf('update:modelValue')).toBeLessThan(order.indexOf('change'));
    expect(wrapper.emitted('update:modelValue')).toEqual([['b']]);
    expect(wrapper.emitted('change')).toEqual([['b']]);
    expect(wrapper.find('.app-select-list').exists()).toBe(false);
  });

  it('the button toggles; a click elsewhere in the document closes; the listener leaves with the control', async () => {
    const outside = document.createElement('div');
    document.body.appendChild(outside);
    const removed = vi.spyOn(document, 'removeEventListener');
    wrapper = mount(AppSelect, { props: { modelValue: null, options }, attachTo: document.body });
    await wrapper.get('.app-select-button').trigger('click');
    await wrapper.get('.app-select-button').trigger('click');
    expect(wrapper.find('.app-select-list').exists()).toBe(false);
    await wrapper.get('.app-select-button').trigger('click');
    outside.click();
    await nextTick();
    expect(wrapper.find('.app-select-list').exists()).toBe(false);
    wrapper.unmount();
    wrapper = null;
    expect(removed).toHaveBeenCalledWith('click', expect.any(Function));
    outside.remove();
  });
});
