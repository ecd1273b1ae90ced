// The crash dialog: the sentence for each analysis, and one analysis each time it opens.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import CrashReport from '../src/components/CrashReport.vue';
import { cleanLocation, crashSentence, shortTypeName } from '../src/components/crash-sentence.js';
import { i18n } from '../src/i18n/index.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

afterEach(() => removeFakeShell());

describe('crash sentence', () => {
  it.each([
    ['namespaced entity type', 'minecraft:zombie_villager', 'zombie villager'],
    ['type without namespace', 'customnpcs.CustomNpc', 'customnpcs.CustomNpc'],
    ['empty', '', ''],
    ['absent', undefined, ''],
  ])('short name: %s', (_, type, expected) => expect(shortTypeName(type)).toBe(expected));

  it.each([
    ['world and brackets', 'World: (12.5, 64.0, -3.2)', '12.5, 64.0, -3.2'],
    ['only the first of each goes', 'World: (1, 2) World: (3)', '1, 2 World: (3)'],
    ['absent', undefined, ''],
  ])('cleaned location: %s', (_, location, expected) => expect(cleanLocation(location)).toBe(expected));

  it('names the entity by its name, else by its short type', () => {
    expect(crashSentence({ error_type: 'entity_ticking', entity_type: 'minecraft:zombie_villager', entity_location: 'World: (1, 2, 3)' }))
      .toEqual({ key: 'crash.typeEntityTicking', values: { name: 'zombie villager', location: '1, 2, 3' } });
    expect(crashSentence({ error_type: 'entity_ticking', entity_name: '复仇马魂', entity_type: 'x:y' }).values.name).toBe('复仇马魂');
    expect(crashSentence({ error_type: 'block_ticking', block_type: 'tconstruct:seared_drain', block_location: 'World: (0,0,0)' }))
      .toEqual({ key: 'crash.typeBlockTicking', values: { type: 'seared drain', location: '0,0,0' } });
  });

  it.each([
    ['out_of_memory', 'crash.typeOutOfMemory'],
    ['missing_native', 'crash.typeMissingNative'],
    ['version_mismatch', 'crash.typeVersionMismatch'],
    ['gpu_error', 'crash.typeGpuError'],
    ['stack_overflow', 'crash.typeStackOverflow'],
    ['null_pointer', 'crash.typeNullPointer'],
    ['ticking', 'crash.typeTicking'],
    ['generic', null],
    ['toString', null],
  ])('%s gives %s', (type, key) => expect(crashSentence({ error_type: type })?.key ?? null).toBe(key));
});

describe('crash dialog', () => {
  function mountDialog(parse) {
    const shell = installFakeShell({ parse_crash_report: parse, open_crash_log_file: () => null });
    const dialog = mount(CrashReport, { props: { visible: false }, global: { plugins: [i18n] } });
    return { shell, dialog };
  }

  it('analyses each time it opens, starting from the loading state', async () => {
    let answer = { error_type: 'out_of_memory' };
    const { shell, dialog } = mountDialog(() => answer);
    await dialog.setProps({ visible: true });
    expect(dialog.get('[data-test="crash-body"]').text()).toBe(i18n.global.t('crash.analyzing'));
    await settle();
    expect(dialog.get('[data-test="crash-sentence"]').text()).toBe(i18n.global.t('crash.typeOutOfMemory'));

    await dialog.setProps({ visible: false });
    answer = { error_type: 'generic' };
    await dialog.setProps({ visible: true });
    expect(dialog.find('[data-test="crash-sentence"]').exists()).toBe(false);
    await settle();
    expect(dialog.get('[data-test="crash-sentence"]').text()).toBe(i18n.global.t('crash.message'));
    expect(shell.calls.filter((c) => c.cmd === 'parse_crash_report')).toHaveLength(2);
  });

  it('a failed analysis shows the general message; the log opens; the buttons close', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { shell, dialog } = mountDialog(() => {
      throw '未找到崩溃报告或日志文件';
    });
    await dialog.setProps({ visible: true });
    await settle();
    expect(dialog.get('[data-test="crash-sentence"]').text()).toBe(i18n.global.t('crash.message'));
    expect(error).toHaveBeenCalledWith('解析崩溃报告失败:', '未找到崩溃报告或日志文件');
    await dialog.get('[data-test="crash-open-log"]').trigger('click');
    await settle();
    expect(shell.calls.map((c) => c.cmd)).toContain('open_crash_log_file');
    expect(dialog.emitted('close')).toBeUndefined();
    await dialog.get('[data-test="crash-ok"]').trigger('click');
    await dialog.get('[data-test="crash-close"]').trigger('click');
    await dialog.get('[data-test="crash-dialog"]').trigger('click');
    expect(dialog.emitted('close')).toHaveLength(3);
  });
});
