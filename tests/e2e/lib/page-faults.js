// What a player would see as wrong on the page now shown, looked for in the real window: a catalog
// key shown as it stands, a text of the source or fallback catalog where the chosen language has its
// own, and a text that does not fit the box that holds it.
import en from '../../../frontend/src/locales/en.js';
import zhCN from '../../../frontend/src/locales/zh-CN.js';
import fr from '../../../frontend/src/locales/fr.js';
import ja from '../../../frontend/src/locales/ja.js';
import zhTW from '../../../frontend/src/locales/zh-TW.js';

export const CATALOGS = { en, fr, ja, 'zh-CN': zhCN, 'zh-TW': zhTW };

// Every plain text of a catalog (texts with placeholders only ever show filled in).
function texts(catalog, into = new Set()) {
  for (const value of Object.values(catalog)) {
    if (typeof value === 'string') {
      if (!value.includes('{') && !value.includes('<')) into.add(value.trim());
    } else if (value && typeof value === 'object') texts(value, into);
  }
  return into;
}

// The texts that betray a missing translation in `locale`: those of English (the source) and of
// simplified Chinese (what a missing key falls back to) that the locale's own catalog never uses.
// Short texts and those without a letter ("OK", "—", "MB") are left out: they are often the same
// in every language.
export function foreignTexts(locale) {
  const own = texts(CATALOGS[locale]);
  const foreign = new Set();
  for (const other of [en, zhCN]) {
    for (const text of texts(other)) {
      if (own.has(text)) continue;
      const letters = text.match(/\p{L}/gu) ?? [];
      if (letters.length < (/\p{Script=Han}/u.test(text) ? 2 : 4)) continue;
      foreign.add(text);
    }
  }
  return [...foreign];
}

export const namespaces = () => Object.keys(en);

// Runs in the page. `skip` names the parts whose texts are the player's or a plugin's own data.
/* global document, getComputedStyle */
function findFaults(foreign, spaces, skip) {
  const foreignSet = new Set(foreign);
  const rawKey = new RegExp(`^(${spaces.join('|')})\\.[A-Za-z0-9_.]+$`);
  const skipped = (el) => skip.some((selector) => el.closest(selector));
  const visible = (el) => {
    if (!el.getClientRects().length) return false;
    const style = getComputedStyle(el);
    return style.visibility !== 'hidden' && Number(style.opacity) > 0;
  };
  const where = (el) => {
    const test = el.closest('[data-test]')?.dataset.test;
    return `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : ''}${test ? ` in [${test}]` : ''}`;
  };
  const faults = [];
  const seen = new Set();
  const note = (kind, el, text) => {
    const line = `${kind}: "${text}" (${where(el)})`;
    if (!seen.has(line)) faults.push(line);
    seen.add(line);
  };

  const walker = document.createTreeWalker(document.body, 4 /* text nodes */);
  const holders = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    const el = node.parentElement;
    if (!text || !el || el.closest('script, style') || skipped(el) || !visible(el)) continue;
    holders.add(el);
    if (rawKey.test(text)) note('raw key', el, text);
    else if (foreignSet.has(text)) note('other language', el, text);
  }
  for (const field of document.querySelectorAll('input[placeholder], textarea[placeholder]')) {
    if (skipped(field) || !visible(field)) continue;
    const text = field.placeholder.trim();
    if (rawKey.test(text)) note('raw key', field, text);
    else if (foreignSet.has(text)) note('other language', field, text);
  }

  // A text wider than its box: cut off, or drawn past the box's edge. Texts the page shortens on
  // purpose (an ellipsis on a name or an address) are meant to be cut.
  for (const el of holders) {
    const style = getComputedStyle(el);
    if (style.textOverflow === 'ellipsis' || style.display === 'inline') continue;
    if (el.scrollWidth > el.clientWidth + 1) note('too wide', el, el.textContent.trim().slice(0, 60));
    const clamped = style.webkitLineClamp && style.webkitLineClamp !== 'none';
    if (clamped && el.scrollHeight > el.clientHeight + 1) note('cut off', el, el.textContent.trim().slice(0, 60));
  }
  // A page wider than the window's content area scrolls sideways.
  const content = document.querySelector('[data-test="content"]');
  if (content && content.scrollWidth > content.clientWidth + 1) {
    note('page wider than its area', content, `${content.scrollWidth} > ${content.clientWidth}`);
  }
  return faults;
}

export async function pageFaults(browser, locale, skip = []) {
  return browser.execute(findFaults, foreignTexts(locale), namespaces(), skip);
}
