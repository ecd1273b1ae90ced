// What the search pages compute: the translated query, the placeholder icon, the download counts in
// each language's units, the days since an update, and a search session that shows only the newest
// query's answers.
import { describe, expect, it } from 'vitest';
import {
  daysSince,
  formatDownloads,
  iconColor,
  iconLetter,
  ICON_COLORS,
  translateModQuery,
} from '../../src/views/content/content-format.js';
import { createSearchSession } from '../../src/views/content/search-session.js';

describe('the query text', () => {
  it.each([
    ['钠', 'Sodium'],
    ['一键整理', 'Inventory Sorter'],
    ['钠 锂 钠', 'Sodium Lithium 钠'],
    ['plain words', 'plain words'],
  ])('%s', (text, sent) => expect(translateModQuery(text)).toBe(sent));
});

describe('the placeholder icon', () => {
  it('takes its colour from the name alone and the first letter in upper case', () => {
    expect(iconColor('Sodium')).toBe(iconColor('Sodium'));
    expect(ICON_COLORS).toContain(iconColor('模组'));
    // h = 'a' (97) -> entry 97 mod 12 = 1
    expect(iconColor('a')).toBe(ICON_COLORS[1]);
    // A long name wraps to a negative 32-bit value; its absolute value picks the colour.
    expect(ICON_COLORS).toContain(iconColor('x'.repeat(40)));
    expect(iconLetter('sodium')).toBe('S');
    expect(iconLetter('🌟 star')).toBe('🌟');
    expect(iconLetter('')).toBe('');
  });
});

describe('download counts follow what the numbers mean in each language', () => {
  const unit = (key) => `<${key}>`;
  it.each([
    ['zh-CN', 9999, '9999'],
    ['zh-CN', 12345, '1.2 <unitTenThousand>'],
    ['zh-CN', 350_000_000, '3.5 <unitHundredMillion>'],
    ['ja', 99_999_999, '1.0 <unitHundredMillion>'],
    ['ko', 10_000, '1.0 <unitTenThousand>'],
    ['en', 999, '999'],
    ['en', 12345, '12.3 <unitThousand>'],
    ['en', 999_960, '1.0 <unitMillion>'],
    ['en', 3_495_309, '3.5 <unitMillion>'],
    ['en', 2_500_000_000, '2.5 <unitBillion>'],
    ['fr', 12345, '12,3 <unitThousand>'],
    ['zh-TW', 0, '0'],
  ])('%s %s', (locale, count, text) => expect(formatDownloads(count, locale, unit)).toBe(text));
});

describe('days since an update', () => {
  const now = Date.parse('2024-01-11T12:00:00Z');
  it.each([
    ['2024-01-01T12:00:00Z', 10],
    ['2024-01-11T11:00:00Z', 0],
    ['2024-02-01T00:00:00Z', 0],
    ['not a time', 0],
  ])('%s', (time, days) => expect(daysSince(time, now)).toBe(days));
});

describe('a search session', () => {
  // Searches whose answers the test releases in any order.
  function deferredSearch() {
    const calls = [];
    const search = (params) =>
      new Promise((resolve, reject) => {
        calls.push({ params, resolve, reject });
      });
    return { calls, search };
  }
  const page = (prefix, n, source = 'modrinth') => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}`, source }));
  const tick = () => new Promise((r) => setTimeout(r, 0));

  it('shows only the newest query, whatever order the answers arrive in', async () => {
    const { calls, search } = deferredSearch();
    const session = createSearchSession(search, { pageSize: 3 });
    session.newSearch({ query: 'so' });
    session.newSearch({ query: 'sodium' });
    calls[1].resolve(page('new', 3));
    await tick();
    calls[0].resolve(page('old', 3));
    await tick();
    expect(session.state.results.map((r) => r.id)).toEqual(['new0', 'new1', 'new2']);
    expect(session.state.searching).toBe(false);
    expect(calls.map((c) => c.params)).toEqual([
      { query: 'so', offset: 0, limit: 3 },
      { query: 'sodium', offset: 0, limit: 3 },
    ]);
  });

  it('appends the next page without repeats; an old query’s page never lands in a new list', async () => {
    const { calls, search } = deferredSearch();
    const session = createSearchSession(search, { pageSize: 3 });
    session.newSearch({ query: 'a' });
    calls[0].resolve(page('a', 3));
    await tick();
    session.loadMore();
    session.loadMore(); // one load at a time
    expect(calls).toHaveLength(2);
    calls[1].resolve([{ id: 'a2', source: 'modrinth' }, { id: 'a2', source: 'curseforge' }, { id: 'a9', source: 'modrinth' }]);
    await tick();
    expect(session.state.results.map((r) => `${r.source}:${r.id}`)).toEqual([
      'modrinth:a0', 'modrinth:a1', 'modrinth:a2', 'curseforge:a2', 'modrinth:a9',
    ]);
    expect(session.state.offset).toBe(3);

    session.loadMore();
    session.newSearch({ query: 'b' });
    calls[2].resolve(page('late', 3));
    calls[3].resolve(page('b', 2));
    await tick();
    expect(session.state.results.map((r) => r.id)).toEqual(['b0', 'b1']);
    expect(session.state.hasMore).toBe(false);
    session.loadMore();
    expect(calls).toHaveLength(4); // a short page: nothing more to load
  });

  it('a failed search empties the list and keeps its text', async () => {
    const { calls, search } = deferredSearch();
    const session = createSearchSession(search);
    session.newSearch({ query: 'x' });
    calls[0].reject('Modrinth 搜索请求失败: timeout');
    await tick();
    expect(session.state.error).toBe('Modrinth 搜索请求失败: timeout');
    expect(session.state.results).toEqual([]);
  });
});
