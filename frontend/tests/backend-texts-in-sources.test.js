// Every back end text the page's tables key on still stands in the back end's sources. A message
// reworded there would otherwise no longer match its entry and reach a player in Chinese, whatever
// the page's language; this names the entry instead.
import { describe, expect, it } from 'vitest';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { accountErrorText } from '../src/i18n/account-errors.js';
import { assistantErrorText } from '../src/i18n/assistant-errors.js';
import { contentErrorText } from '../src/i18n/content-errors.js';
import { musicErrorText } from '../src/i18n/music-errors.js';
import { pluginErrorText, pluginFailureText } from '../src/i18n/plugin-errors.js';
import { roomErrorText } from '../src/i18n/room-errors.js';
import { settingsErrorText } from '../src/i18n/settings-errors.js';
import { stageText } from '../src/i18n/stage-texts.js';
import { updateErrorText } from '../src/i18n/update-errors.js';
import { literalsOf, sourceLiterals } from './support/cpp-literals.js';

const TABLES = [accountErrorText, assistantErrorText, contentErrorText, musicErrorText, pluginErrorText, pluginFailureText, roomErrorText, settingsErrorText,
  stageText, updateErrorText];
const literals = sourceLiterals(resolve(dirname(fileURLToPath(import.meta.url)), '../../src'));

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const HOLE = /\{\w+\}/g;
const ONE_HOLE = /^\{\w+\}$/;
// What the table's separators look like where the back end writes a prefix: the detail follows in
// the same format text, or is appended to a literal that ends with the prefix and its separator.
const AFTER_PREFIX = /^(: |：| \[)/;

// A format text of the back end, as a pattern that takes a finished message: its fields take any text.
const FIELD = /\{[^{}]*\}/g;
const HAS_FIELD = /\{[^{}]*\}/;
// Only formats with words of their own: "{}: {}" would take any text.
const formats = (texts) =>
  texts.filter((text) => HAS_FIELD.test(text) && /[\p{L}]{2}/u.test(text.replace(FIELD, ''))).map((text) => new RegExp(`^${text.split(FIELD).map(escapeRegExp).join('([\\s\\S]*?)')}$`));

// A shape stands when a format text gives it with its holes in the format's fields ("{}", "{:d}"), or
// with some fields filled by texts that stand themselves ("删除失败 {}: {}" with "文件不存在"), or,
// for a text the back end joins from pieces (a script's log lines), when each fixed part stands.
function shapeStands(shape, texts, formatPatterns = formats(texts)) {
  const pattern = new RegExp(shape.split(HOLE).map(escapeRegExp).join('\\{[^{}]*\\}'));
  if (texts.some((text) => pattern.test(text))) return true;
  const filled = (value) => ONE_HOLE.test(value) || value === '' || texts.includes(value);
  if (formatPatterns.some((format) => format.exec(shape)?.slice(1).every(filled))) return true;
  const parts = shape.split(HOLE).map((part) => part.trim()).filter((part) => part !== '');
  return parts.length > 0 && parts.every((part) => texts.some((text) => text.includes(part)));
}

function prefixStands(prefix, texts) {
  return texts.some((text) => {
    for (let at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
      const rest = text.slice(at + prefix.length);
      if (rest === '' || AFTER_PREFIX.test(rest)) return true;
    }
    return false;
  });
}

const literalFormats = formats(literals);

describe('the tables of back end texts', () => {
  const cases = TABLES.flatMap(({ known }) => [
    ...known.shapes.map((text) => [known.section, 'shape', text]),
    ...known.prefixes.map((text) => [known.section, 'prefix', text]),
  ]);
  it.each(cases)('%s: the %s %j stands in the back end', (_, kind, text) => {
    expect(kind === 'shape' ? shapeStands(text, literals, literalFormats) : prefixStands(text, literals)).toBe(true);
  });

  it('reads literals as the program holds them, and tells a reworded text', () => {
    const texts = literalsOf([
      '// "名称 {} 已存在" in a comment is no text',
      "const char q = '\"'; auto s = fmt::format(\"版本 {} 不\" \"存在\\n{}\", name, 1'000);",
      'return fail("下载失败: " + why); /* "启动游戏失败: " */',
    ].join('\n'));
    expect(texts).toEqual(['版本 {} 不存在\n{}', '下载失败: ']);
    expect(shapeStands('版本 {name} 不存在\n{detail}', texts)).toBe(true);
    expect(shapeStands('版本 {name} 已删除', texts)).toBe(false);
    expect(shapeStands('名称 {name} 已存在', texts)).toBe(false);
    // A format that is nothing but fields takes no shape.
    expect(shapeStands('陶瓦联机未在端口 {port} 运行', [...texts, '{}: {}', '{}'])).toBe(false);
    expect(prefixStands('下载失败', texts)).toBe(true);
    expect(prefixStands('下载', texts)).toBe(false);
    expect(prefixStands('启动游戏失败', texts)).toBe(false);
  });
});
