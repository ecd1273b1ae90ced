// The string literals of the back end's C++ sources, as the program holds them: escapes decoded and
// adjacent literals joined ("a" "b" is "ab"). Comments and character literals are skipped, so a quote
// inside them starts no string. Each literal can also come with the calls it stands inside, innermost
// first (`log.say(fmt::format("…", x))` gives ["format", "say"]).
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
  return literalsWithCalls(text).map((literal) => literal.text);
}

// The literals of one file's text, in order, each { text, calls, at } (`at`: the offset after it).
export function literalsWithCalls(text) {
  const out = [];
  // The name before each open parenthesis, outermost first ("" for a parenthesis of no call).
  const open = [];
  let joining = false; // the last token was a literal, and only blanks or comments followed it
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '(' || c === ')') {
      if (c === '(') open.push(/(\w+)\s*$/.exec(text.slice(Math.max(0, i - 64), i))?.[1] ?? '');
      else open.pop();
      i += 1;
      joining = false;
      continue;
    }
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
      if (joining) out[out.length - 1].text += value;
      else out.push({ text: value, calls: [...open].reverse(), at: i });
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
  return sourceLiteralsWithCalls(root).map((literal) => literal.text);
}

// Every literal of the sources under `root` with its calls, its file (relative to `root`) and line.
export function sourceLiteralsWithCalls(root) {
  const out = [];
  const walk = (dir, relative) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      const name = relative ? `${relative}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(path, name);
      else if (SOURCE.test(entry.name)) {
        const text = readFileSync(path, 'utf8');
        const breaks = [...text.matchAll(/\n/g)].map((m) => m.index);
        const lineOf = (at) => {
          let low = 0;
          let high = breaks.length;
          while (low < high) {
            const middle = (low + high) >> 1;
            if (breaks[middle] < at) low = middle + 1;
            else high = middle;
          }
          return low + 1;
        };
        for (const { at, ...literal } of literalsWithCalls(text)) out.push({ ...literal, file: name, line: lineOf(at) });
      }
    }
  };
  walk(root, '');
  return out;
}
