import { describe, expect, it } from 'vitest';
import { chooseLocale } from '../src/i18n/locale.js';

describe('chooseLocale', () => {
  it.each([
    ['auto follows zh_Hant_TW to Taiwan', 'auto', 'zh_Hant_TW', 'zh-TW'],
    ['hk is looked for before hant', 'auto', 'zh-Hant-HK', 'zh-HK'],
    ['plain zh is simplified Chinese', 'auto', 'zh', 'zh-CN'],
    ['zh-Hans-CN', 'auto', 'zh-Hans-CN', 'zh-CN'],
    ['unknown system language is English', 'auto', 'pt-BR', 'en'],
    ['a locale setting wins over the system', 'ja', 'zh-CN', 'ja'],
    ['a lower-case zh-cn is no locale code and follows the system', 'zh-cn', 'fr-FR', 'fr'],
    ['any other setting follows the system', 'klingon', 'ko-KR', 'ko'],
    ['system ja_JP', 'auto', 'ja_JP', 'ja'],
    ['no system language at all', 'auto', '', 'en'],
    ['an absent setting', undefined, 'en-US', 'en'],
  ])('%s', (_name, setting, system, expected) => {
    expect(chooseLocale(setting, system)).toBe(expected);
  });
});
