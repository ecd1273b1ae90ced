// Checks shared by the tables of the back end's own texts.
import { expect, it } from 'vitest';
import { i18n, applyLocale, LOCALES } from '../../src/i18n/index.js';

// Each case [name, locale, back end text, shown]: the table shows that text so in that locale.
export function showsEachCase(translate, cases) {
  it.each(cases)('%s', (_, code, message, expected) => {
    applyLocale(code);
    expect(translate((key, params) => i18n.global.t(key, params), message)).toBe(expected);
  });
}

// A catalog text with every named value filled by its own name in capitals: '版本 {name} 不存在' gives
// the back end text '版本 NAME 不存在' and the values { name: 'NAME' }.
export function filledWithNames(text) {
  const values = {};
  const filled = text.replace(/\{(\w+)\}/g, (_, name) => {
    values[name] = name.toUpperCase();
    return values[name];
  });
  return { filled, values };
}

// Each text of a catalog section, filled with its values, is a back end text: Simplified Chinese gives
// it back as it came and every other locale shows its own key's text for it. So no catalog text lacks
// its entry in the table, and no entry is taken by another key's. `translate(t, text)` is the table's.
export function everyCatalogTextIsKnown(section, translate) {
  const t = (key, params) => i18n.global.t(key, params);
  const inLocale = (code, text) => {
    applyLocale(code);
    return translate(t, text);
  };
  it.each(Object.entries(i18n.global.getLocaleMessage('zh-CN')[section]))('%s is known to the table in every locale', (key, text) => {
    const { filled, values } = filledWithNames(text);
    expect(inLocale('zh-CN', filled)).toBe(filled);
    for (const code of LOCALES.filter((c) => !c.startsWith('zh'))) {
      const shown = inLocale(code, filled);
      expect(shown).toBe(t(`${section}.${key}`, values));
      expect(shown).not.toBe(filled);
    }
  });
}
