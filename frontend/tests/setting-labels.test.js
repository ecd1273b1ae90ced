// A value the settings record refuses is named by its field's label as the settings page shows it, in
// the page's language; a key with no field on the page keeps its name. The back end's text itself,
// key and all, is what the failure keeps behind "Details".
import { afterEach, describe, expect, it } from 'vitest';
import { applyLocale, i18n, LOCALES } from '../src/i18n/index.js';
import { SOURCE_LOCALE } from '../src/i18n/backend-text.js';
import { settingsErrorText } from '../src/i18n/settings-errors.js';

const t = (key, values) => i18n.global.t(key, values);
const refused = (key, expected, actual) =>
  `命令 save_config 的参数 \`config\` 无效: 设置字段 \`${key}\` 的值无效: 应为${expected}，实际为${actual}`;
const MEMORY = refused('max_memory', ' 0 到 4294967295 的整数', '文本 "lots"');

afterEach(() => applyLocale('zh-CN'));

describe('a refused setting', () => {
  it.each(LOCALES.filter((code) => code !== SOURCE_LOCALE))('in %s names the field by its label, no key in backticks', (code) => {
    applyLocale(code);
    const sentence = settingsErrorText(t, MEMORY);
    expect(sentence).toContain(t('settings.maxMemory'));
    expect(sentence).toContain('"lots"');
    expect(sentence).not.toMatch(/`|max_memory|save_config/);
  });

  it.each([
    ['a key with a label', MEMORY,
      'Could not save the settings: the setting “Game memory” must be a whole number from 0 to 4294967295, not the text "lots"'],
    ['a label from another section of the page', refused('ai_base_url', '文本', '整数 7'),
      'Could not save the settings: the setting “Base URL” must be a text, not the number 7'],
    ['a key with no field on the page', refused('use_rosetta', '布尔值', '文本 "yes"'),
      'Could not save the settings: the setting “use_rosetta” must be true or false, not the text "yes"'],
    ['a missing field', '命令 save_config 的参数 `config` 无效: 设置缺少必需字段 `username`',
      'Could not save the settings: the settings lack the field “Player name”'],
  ])('reads %s', (_, message, sentence) => {
    applyLocale('en');
    expect(settingsErrorText(t, message)).toBe(sentence);
  });
});
