// The mechanism behind the page's tables of the back end's own texts. The back end writes its messages
// and stages in Chinese; a table names the ones the page knows, each with the key of its text in one
// catalog section. A text is known by its whole shape, or by a fixed prefix before a detail.
//
// A shape is the back end's text with a named hole where it puts a value: '版本 {name} 不存在'. The
// catalog text takes the same names (a catalog may leave out a value that only the details show,
// such as an address or a service's raw answer), and the values are passed to it as they came, never
// read as message syntax. A hole takes any run of characters, the shortest that lets the rest match;
// where two shapes could take one text, the more specific one stands first in its table. A hole for a
// loader's name, a count or a number takes no blank, so a shape that begins with one cannot swallow
// another message's head ("安装游戏版本失败: forge 安装任务失败: …" is no loader named "安装游戏版本失败: forge").
//
// A detail, and a hole that holds another message (`detail`, `reason`, `expected`, `actual`), is read
// again: it is often the text of a deeper step ("安装游戏版本失败: 所有源均无法下载: …") or a library's
// words for the cause ("Couldn't resolve host name"), which become a sentence in the page's language
// (./causes.js). A table may read a hole of its own shapes its own way (a settings key as the label
// the page shows for it). Every other value (a name, a path, a version) is kept as it came.
//
// The Chinese page reads them the same way: its catalog texts are the back end's own where those are
// whole sentences a player can read, so the back end's prefix stays as it was written and only the
// cause after it becomes plain Chinese; where the back end's text names an address, a command or a
// record's key, the catalog text leaves it out, as the other catalogs do. The text as it came stays
// behind "Details".
import { i18n } from './index.js';
import { causeOf, connectionFailed } from './causes.js';

const HOLE = /\{(\w+)\}/g;
const WORD_HOLES = new Set(['loader', 'count', 'done', 'total', 'mirror', 'mirrors', 'seconds', 'rate', 'code',
  'expected', 'actual', 'game', 'chunks']);
// Holes that hold another message, read again in the page's language.
const MESSAGE_HOLES = new Set(['detail', 'reason', 'expected', 'actual']);
// Holes that hold a list of messages joined by the back end's "、" or "；".
const LIST_HOLES = new Set(['files', 'notes']);
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// [{ pattern, names, key }] from { shape: key }, in the table's order.
function compileShapes(table) {
  return Object.entries(table).map(([shape, key]) => {
    const names = [];
    let source = '';
    let last = 0;
    for (const hole of shape.matchAll(HOLE)) {
      // "expected" and "actual" are numbers or hashes in most shapes; in a text that describes a
      // value ("应为{expected}，实际为{actual}") they hold words, and the shape names them so.
      let taken = WORD_HOLES.has(hole[1]) && !shape.includes('应为{') ? '\\S' : '[\\s\\S]';
      // A server's address before its note: no blank, and never the back end's full-width colon or
      // semicolon, which stand between a message's parts and between notes.
      if (hole[1] === 'source') taken = '[^\\s：；]';
      source += `${escapeRegExp(shape.slice(last, hole.index))}(${taken}*?)`;
      names.push(hole[1]);
      last = hole.index + hole[0].length;
    }
    source += escapeRegExp(shape.slice(last));
    return { pattern: new RegExp(`^${source}$`), names, key };
  });
}

// The first shape that takes the whole text: its key and the values by name; null for none.
function matchShape(shapes, text) {
  for (const { pattern, names, key } of shapes) {
    const found = pattern.exec(text);
    if (found) return { key, values: Object.fromEntries(names.map((name, i) => [name, found[i + 1]])) };
  }
  return null;
}

// A back end text as a string: errors may come as the text itself or as an object holding it.
export function plainText(message) {
  return typeof message === 'string' ? message : String(message?.message ?? message ?? '');
}

// What may stand between a prefix and its detail, with how much of it is dropped: the colons go, the
// space before an address goes and the address stays in the detail.
const SEPARATORS = [
  [': ', 2],
  ['：', 1],
  [' [', 1],
];

// The prefix ends at the first separator; no prefix holds one itself.
function split(message) {
  let best = null;
  for (const [separator, dropped] of SEPARATORS) {
    const at = message.indexOf(separator);
    if (at >= 0 && (best === null || at < best.at)) best = { at, dropped };
  }
  return best && { prefix: message.slice(0, best.at), detail: message.slice(best.at + best.dropped) };
}

// Every table made, in the order made: a detail is read by the table that read its message first,
// then by all of them.
const TABLES = [];

function tablesFrom(first) {
  return first ? [first, ...TABLES.filter((table) => table !== first)] : TABLES;
}

// The whole text through the tables: { key, text } of the catalog text, or null when no table knows it.
function keyedThroughTables(t, text, first) {
  for (const table of tablesFrom(first)) {
    const whole = matchShape(table.shapes, text);
    if (whole !== null) {
      const key = `${table.section}.${whole.key}`;
      return { key, text: t(key, readValues(t, whole.values, table)) };
    }
    const parts = split(text);
    if (parts !== null && Object.hasOwn(table.prefixes, parts.prefix)) {
      const key = `${table.section}.${table.prefixes[parts.prefix]}`;
      return { key, text: t(key, { detail: readDetail(t, parts.detail, table) }) };
    }
  }
  return null;
}

function throughTables(t, text, first) {
  return keyedThroughTables(t, text, first)?.text ?? null;
}

function readValues(t, values, table) {
  const out = {};
  for (const [name, value] of Object.entries(values)) {
    if (Object.hasOwn(table.holes, name)) out[name] = table.holes[name](t, value);
    else if (MESSAGE_HOLES.has(name)) out[name] = readDetail(t, value, table);
    else if (LIST_HOLES.has(name)) out[name] = readList(t, value, table);
    else out[name] = value;
  }
  return out;
}

// A list of the back end's: items joined by "、" or "；", or lines ("\nname: cause"). An item no table
// knows that names something before its cause keeps the name and reads the cause.
function readList(t, text, table) {
  const lines = text.includes('\n');
  const items = text.split(lines ? '\n' : /[、；]/).map((item) => item.trim()).filter((item) => item !== '');
  const read = items.map((item) => {
    const known = throughTables(t, item, table);
    if (known !== null) return known;
    const at = item.indexOf(': ');
    return at > 0 ? `${item.slice(0, at)}: ${readDetail(t, item.slice(at + 2), table)}` : readDetail(t, item, table);
  });
  return lines ? `\n${read.join('\n')}` : read.join(t('causes.listSeparator'));
}

// An address the back end puts before a cause ("https://…：Couldn't …", "[https://…]: HTTP 404").
const LEADING_ADDRESS = /^\[?[a-z][a-z0-9+.-]*:\/\/[^\s\]：；]*\]?(?:：|: ?| )/i;

// A detail in the page's language: a message some table knows; a list of notes, each read so, the
// same sentence once; a library's cause as a plain sentence; else the detail as it came.
export function readDetail(t, detail, first = null) {
  const text = detail.trim();
  if (text === '') return detail;
  const known = throughTables(t, text, first);
  if (known !== null) return known;
  const items = text.split('；').map((item) => item.trim()).filter((item) => item !== '');
  // Every source of one request out of reach: the one case where the computer's own link is the
  // likely cause, said once for all of them.
  if (items.length > 1 && items.every(connectionFailed)) return t('causes.noServerAnswered');
  if (items.length > 1) {
    const read = [...new Set(items.map((item) => readDetail(t, item, first)))];
    return read.join(t('causes.listSeparator'));
  }
  const address = LEADING_ADDRESS.exec(text);
  if (address && address[0].length < text.length) return readDetail(t, text.slice(address[0].length), first);
  const cause = causeOf(text);
  if (cause !== null) return t(`causes.${cause.key}`, cause.values);
  return detail;
}

// A catalog text read as the whole message begins as a sentence: a cause worded to follow a prefix
// ("the server did not answer in time") stands alone on a task card. Only a text that begins with a
// word of its own catalog text changes, never one that begins with a value (a mod's name, a path).
function catalogText(key) {
  const walk = (code) => key.split('.').reduce((node, part) => (node && typeof node === 'object' ? node[part] : undefined),
    i18n.global.getLocaleMessage(code));
  const own = walk(i18n.global.locale.value);
  return typeof own === 'string' ? own : walk('zh-CN');
}

const LOWER_WORD = /^\p{Ll}[\p{L}’']*(?:\s|$)/u;
function asSentence(key, text) {
  if (!LOWER_WORD.test(String(catalogText(key) ?? ''))) return text;
  return text.charAt(0).toLocaleUpperCase(i18n.global.locale.value) + text.slice(1);
}

// The page whose language the back end writes in: a prefix no table knows is still read there.
const BACK_END_LOCALE = 'zh-CN';

// The translation of one table: `shapes` ({ shape: key }) are tried first, in their order, then
// `prefixes` ({ prefix: key }, the catalog text taking the rest as {detail}); then the other tables,
// then a library's cause alone. `holes` ({ name: (t, value) => text }) reads a hole of this table's
// shapes in the page's language, wherever their text came from. The answer is (t, message, otherwise) => text, where
// `otherwise(text)` shows a text no table knows. The function also carries the texts it knows
// (`known`: the section, the shapes and the prefixes), so a test can hold each of them against the
// back end's sources.
export function textTable({ section, shapes = {}, prefixes = {}, holes = {} }) {
  const table = { section, shapes: compileShapes(shapes), prefixes: { ...prefixes }, holes: { ...holes } };
  TABLES.push(table);
  const translate = (t, message, otherwise = (text) => text) => {
    const text = plainText(message);
    const known = keyedThroughTables(t, text, table);
    if (known !== null) return asSentence(known.key, known.text);
    // On the Chinese page a prefix no table knows is the back end's own words and stays, with its cause read.
    const parts = i18n.global.locale.value === BACK_END_LOCALE ? split(text) : null;
    if (parts !== null) {
      const detail = readDetail(t, parts.detail, table);
      if (detail !== parts.detail) return `${text.slice(0, text.length - parts.detail.length)}${detail}`;
    }
    const cause = causeOf(text);
    if (cause !== null) return asSentence(`causes.${cause.key}`, t(`causes.${cause.key}`, cause.values));
    return otherwise(text);
  };
  translate.known = Object.freeze({
    section,
    shapes: Object.keys(shapes),
    prefixes: Object.keys(prefixes),
    // [back end text, catalog key] of each shape and prefix (a prefix with its detail's hole).
    keyed: [...Object.entries(shapes), ...Object.entries(prefixes).map(([prefix, key]) => [`${prefix}: {detail}`, key])],
  });
  return translate;
}

// Whether some table knows the whole text (a test's question: a back end text that reaches a page).
export function anyTableKnows(t, text) {
  return throughTables(t, text.replace(/^\s+/, ''), null);
}
