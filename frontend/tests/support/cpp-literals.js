// The string literals of the back end's C++ sources, as the program holds them: escapes decoded and
// adjacent literals joined ("a" "b" is "ab"). Comments and character literals are skipped, so a quote
// inside them starts no string.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const SOURCE = /\.(cpp|h|hpp|in)$/;
const ESCAPES = { n: '\n', t: '\t', r: '\r', 0: '\0', '\\': '\\', '"': '"', "'": "'", '?': '?', a: '\x07', b: '\b', f: '\f', v: '\v' };

function decode(body) {
  return body.replace(/\\(x[0-9a-fA-F]+|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|.)/g, (_, e) => {
    if (e[0] === 'x' || e[0] === 'u' || e[0] === 'U') return String.fromCodePoint(parseInt(e.slice(1), 16));
    return ESCAPES[e] ?? e;
  });
}

// The literals of one file's text, in order.
export function literalsOf(text) {
  const out = [];
  let joining = false; // the last token was a literal, and only blanks or comments followed it
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '/' && text[i + 1] === '/') {
      const end = text.indexOf('\n', i);
      i = end < 0 ? text.length : end;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
    } else if (c === "'" && !/[0-9a-fA-F]/.test(text[i - 1] ?? '')) {
      // A character literal (a quote after a digit is a digit separator: 1'000'000).
      const m = /^'(?:[^'\\\n]|\\.)*'/.exec(text.slice(i, i + 16));
      i += m ? m[0].length : 1;
      joining = false;
    } else if (c === '"' || (c === 'R' && text[i + 1] === '"' && !/\w/.test(text[i - 1] ?? ''))) {
      let value;
      if (c === 'R') {
        const open = text.indexOf('(', i);
        const delimiter = text.slice(i + 2, open);
        const close = text.indexOf(`)${delimiter}"`, open);
        value = text.slice(open + 1, close);
        i = close + delimiter.length + 2;
      } else {
        const m = /^"((?:[^"\\\n]|\\.)*)"/.exec(text.slice(i));
        if (!m) {
          i += 1;
          continue;
        }
        value = decode(m[1]);
        i += m[0].length;
      }
      if (joining) out[out.length - 1] += value;
      else out.push(value);
      joining = true;
      continue;
    } else if (/\s/.test(c)) {
      i += 1;
      continue;
    } else {
      i += 1;
      joining = false;
      continue;
    }
  }
  return out;
}

// Every literal of the sources under `root`, read once.
export function sourceLiterals(root) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (SOURCE.test(entry.name)) out.push(...literalsOf(readFileSync(path, 'utf8')));
    }
  };
  walk(root);
  return out;
}
