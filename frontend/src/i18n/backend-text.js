// The mechanism behind the page's tables of the back end's own texts. The back end writes its messages
// and stages in Chinese; a table names the ones the page knows, each with the key of its text in one
// catalog section, and shows any other text unchanged. A text is known by its whole shape, or by a
// fixed prefix before a detail that is kept as the back end wrote it.
//
// A shape is the back end's text with a named hole where it puts a value: '版本 {name} 不存在'. The
// catalog text takes the same names, and the values are passed to it as they came, never read as
// message syntax. A hole takes any run of characters, the shortest that lets the rest match; where two
// shapes could take one text, the more specific one stands first in its table. A hole for a loader's
// name, a count or a number takes no blank, so a shape that begins with one cannot swallow another
// message's head ("安装游戏版本失败: forge 安装任务失败: …" is no loader named "安装游戏版本失败: forge").

const HOLE = /\{(\w+)\}/g;
const WORD_HOLES = new Set(['loader', 'count', 'done', 'total', 'mirror', 'mirrors', 'seconds', 'rate', 'code',
  'expected', 'actual', 'game', 'chunks']);
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// [{ pattern, names, key }] from { shape: key }, in the table's order.
function compileShapes(table) {
  return Object.entries(table).map(([shape, key]) => {
    const names = [];
    let source = '';
    let last = 0;
    for (const hole of shape.matchAll(HOLE)) {
      const taken = WORD_HOLES.has(hole[1]) ? '\\S' : '[\\s\\S]';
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
function plainText(message) {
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

// The translation of one table: `shapes` ({ shape: key }) are tried first, in their order, then
// `prefixes` ({ prefix: key }, the catalog text taking the rest as {detail}). The answer is
// (t, message, otherwise) => text, where `otherwise(text)` shows a text the table does not know.
// The function also carries the texts it knows (`known`: the section, the shapes and the prefixes), so
// a test can hold each of them against the back end's sources.
export function textTable({ section, shapes = {}, prefixes = {} }) {
  const compiled = compileShapes(shapes);
  const translate = (t, message, otherwise = (text) => text) => {
    const text = plainText(message);
    const whole = matchShape(compiled, text);
    if (whole !== null) return t(`${section}.${whole.key}`, whole.values);
    const parts = split(text);
    if (parts !== null && Object.hasOwn(prefixes, parts.prefix)) return t(`${section}.${prefixes[parts.prefix]}`, { detail: parts.detail });
    return otherwise(text);
  };
  translate.known = Object.freeze({ section, shapes: Object.keys(shapes), prefixes: Object.keys(prefixes) });
  return translate;
}
