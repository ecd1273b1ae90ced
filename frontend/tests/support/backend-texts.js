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

// Each text the table knows (a shape, or a prefix with a detail), filled with its values, is shown in
// every locale as its own key's catalog text; outside Chinese never as it came.
// So no text of the table lacks its catalog text, and no entry is taken by another key's. On the
// Chinese page that is the back end's own text wherever the catalog keeps it. `translate(t, text)` is
// the table's.
export function everyCatalogTextIsKnown(section, translate) {
  const t = (key, params) => i18n.global.t(key, params);
  const inLocale = (code, text) => {
    applyLocale(code);
    return translate(t, text);
  };
  // The first letter as a sentence begins, wherever the text stands alone.
  const lowerFirst = (text) => text.charAt(0).toLocaleLowerCase() + text.slice(1);
  it.each(translate.known.keyed)('%s is known to the table in every locale', (text, key) => {
    const { filled, values } = filledWithNames(text);
    for (const code of LOCALES) {
      const shown = inLocale(code, filled);
      expect(lowerFirst(shown)).toBe(lowerFirst(t(`${section}.${key}`, values)));
      if (!code.startsWith('zh')) expect(shown).not.toBe(filled);
    }
  });
}
