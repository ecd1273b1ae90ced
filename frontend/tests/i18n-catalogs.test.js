// The seven catalogs must stay interchangeable: the same keys, nothing empty, the placeholders the
// callers fill by name, and texts the message compiler reads as plain text with named slots (a stray
// "|" would silently split a text into plural forms, an "@" would start a linked message).
import { describe, expect, it } from 'vitest';
import { baseCompile } from '@intlify/message-compiler';
import { i18n, LOCALES } from '../src/i18n/index.js';
import { TERRACOTTA_LINK, TERRACOTTA_PAGE } from '../src/locales/shared.js';

const catalogs = i18n.global.messages.value;

// Every dotted key of a catalog with its text.
function flatten(tree, prefix = '') {
  return Object.entries(tree).flatMap(([name, value]) =>
    value !== null && typeof value === 'object' ? flatten(value, `${prefix}${name}.`) : [[`${prefix}${name}`, value]],
  );
}

const flat = Object.fromEntries(LOCALES.map((code) => [code, Object.fromEntries(flatten(catalogs[code] ?? {}))]));
const reference = flat['zh-CN'];
const referenceKeys = Object.keys(reference).sort();

// What the compiler makes of a text: its errors, the kinds of node in its body, its named slots.
const NODE = { plural: 1, message: 2, text: 3, named: 4 };
function compiled(text) {
  const errors = [];
  const { ast } = baseCompile(text, { jit: true, onError: (e) => errors.push(e.message) });
  const items = ast.body.type === NODE.message ? (ast.body.items ?? []) : [];
  return {
    errors,
    bodyType: ast.body.type,
    foreign: items.filter((n) => n.type !== NODE.text && n.type !== NODE.named).map((n) => n.type),
    names: [...new Set(items.filter((n) => n.type === NODE.named).map((n) => n.key))].sort(),
  };
}

describe('catalogs', () => {
  it('registers every locale', () => {
    expect(Object.keys(catalogs).sort()).toEqual([...LOCALES].sort());
  });

  it.each(LOCALES)('%s holds exactly the keys of zh-CN', (code) => {
    expect(Object.keys(flat[code]).sort()).toEqual(referenceKeys);
  });

  it.each(LOCALES)('%s has a non-empty text for every key', (code) => {
    const empty = Object.entries(flat[code]).filter(([, text]) => typeof text !== 'string' || text.trim() === '');
    expect(empty.map(([key]) => key)).toEqual([]);
  });

  it.each(LOCALES)('%s compiles every text to plain text with named placeholders only', (code) => {
    const problems = Object.entries(flat[code]).flatMap(([key, text]) => {
      const c = compiled(text);
      if (c.errors.length > 0) return [`${key}: ${c.errors.join('; ')}`];
      if (c.bodyType !== NODE.message) return [`${key}: compiles to plural forms`];
      if (c.foreign.length > 0) return [`${key}: unexpected node types ${c.foreign.join(', ')}`];
      return [];
    });
    expect(problems).toEqual([]);
  });

  // The texts of the back end's own messages: zh-CN is the back end's text with every value in it, and
  // another locale may leave out a value that only the failure's details need (an address, the raw
  // answer of a service), never add one.
  const fromBackEnd = (key) => /^[a-z]+Errors\./.test(key);

  it.each(LOCALES)('%s uses the placeholders of zh-CN in every text', (code) => {
    const differing = referenceKeys
      .filter((key) => key in flat[code])
      .map((key) => [key, compiled(flat[code][key]).names, compiled(reference[key]).names])
      .filter(([key, mine, theirs]) =>
        fromBackEnd(key) ? mine.some((name) => !theirs.includes(name)) : mine.join() !== theirs.join())
      .map(([key, mine, theirs]) => `${key}: {${mine.join('}, {')}} instead of {${theirs.join('}, {')}}`);
    expect(differing).toEqual([]);
  });

  it.each(LOCALES)('%s fills every placeholder by name through the live catalogs', (code) => {
    const leftovers = referenceKeys.flatMap((key) => {
      const names = compiled(flat[code][key]).names;
      const values = Object.fromEntries(names.map((n) => [n, `«${n}»`]));
      const shown = i18n.global.t(key, values, { locale: code });
      const missing = names.filter((n) => !shown.includes(`«${n}»`));
      return missing.length > 0 || shown === key ? [`${key}: ${shown}`] : [];
    });
    expect(leftovers).toEqual([]);
  });

  it.each(LOCALES)('%s breaks the empty-playlist text into two lines', (code) => {
    const lines = flat[code]['music.noPlaylists'].split('\n');
    expect(lines).toHaveLength(2);
    expect(lines.every((line) => line.trim() !== '')).toBe(true);
  });
});

describe('the multiplayer credit line', () => {
  const wide = ['zh-CN', 'zh-TW', 'zh-HK', 'ja', 'ko'];
  it.each(LOCALES)('%s reads as the fixed markup', (code) => {
    const prefix = code === 'fr' ? 'Propulsé par ' : 'Powered by ';
    const suffix = wide.includes(code) ? '（AGPL v3）' : ' (AGPL v3)';
    expect(flat[code]['terracotta.credit']).toBe(`${prefix}${TERRACOTTA_LINK}${suffix}`);
    expect(i18n.global.t('terracotta.credit', {}, { locale: code })).toBe(`${prefix}${TERRACOTTA_LINK}${suffix}`);
  });

  it('links the project page in a new window and nothing else', () => {
    const holder = document.createElement('div');
    holder.innerHTML = flat.en['terracotta.credit'];
    const links = holder.querySelectorAll('a');
    expect(links).toHaveLength(1);
    expect(links[0].getAttribute('href')).toBe(TERRACOTTA_PAGE);
    expect(links[0].getAttribute('target')).toBe('_blank');
    expect(links[0].textContent).toBe('Terracotta');
    expect(holder.querySelectorAll('*')).toHaveLength(1);
    expect(TERRACOTTA_PAGE.startsWith('https://')).toBe(true);
  });
});

// Keys the page's own source names literally must exist, or the page would show the bare key.
describe('keys the page uses', () => {
  const sources = import.meta.glob(['../src/**/*.{vue,js}', '!../src/locales/**'], {
    query: '?raw',
    import: 'default',
    eager: true,
  });

  it('finds every literal t() key in zh-CN', () => {
    const used = new Set();
    for (const text of Object.values(sources)) {
      for (const m of text.matchAll(/\$?\bt\(\s*['"]([A-Za-z]+(?:\.[A-Za-z0-9]+){1,2})['"]/g)) {
        used.add(m[1]);
      }
    }
    expect(used.size).toBeGreaterThan(0);
    expect([...used].filter((key) => !(key in reference)).sort()).toEqual([]);
  });
});
