// The mechanism behind the page's tables of the back end's own texts. The back end writes its messages
// and stages in Chinese; a table names the ones the page knows by their shape, each with the catalog
// key of its text in the page's language.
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
export function compileShapes(table) {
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
export function matchShape(shapes, text) {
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
