// Every back end text the page's tables key on still stands in the back end's sources. A message
// reworded there would otherwise no longer match its entry and reach a player in Chinese, whatever
// the page's language; this names the entry instead. And the other way round: every Chinese text of
// the sources that can reach a page is known to a table, its parts filled in, so a message added to
// the back end cannot reach a player untranslated.
import { afterAll, describe, expect, it } from 'vitest';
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
import { accountStatusText } from '../src/i18n/account-errors.js';
import { commonErrorText } from '../src/i18n/common-errors.js';
import { packValueText } from '../src/i18n/content-errors.js';
import { anyTableKnows } from '../src/i18n/backend-text.js';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { literalsOf, sourceLiteralsWithCalls } from './support/cpp-literals.js';
import { isShellScript, LOG_CALLS, OFF_PAGE, scriptFailures } from './support/texts-off-page.js';

const TABLES = [accountErrorText, accountStatusText, assistantErrorText, commonErrorText, contentErrorText, musicErrorText,
  packValueText, pluginErrorText, pluginFailureText, roomErrorText, settingsErrorText, stageText, updateErrorText];
const withCalls = sourceLiteralsWithCalls(resolve(dirname(fileURLToPath(import.meta.url)), '../../src'));
const literals = withCalls.map((literal) => literal.text);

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

// Chinese or Japanese script: what a page in English must not show.
const CJK = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;
const offPage = new Set(Object.values(OFF_PAGE).flat());
// A literal the back end joins a message from ("读取歌单 " + name + " 失败: "): with a field, or a blank
// at an end, it needs only to stand inside some shape, fields where the shape has holes.
const HOLES = /\{\w+\}/g;
const shapesWithFields = TABLES.flatMap(({ known }) => known.shapes.map((shape) => shape.replace(HOLES, '{}')));
const fixedParts = new Set(TABLES.flatMap(({ known }) => known.shapes.flatMap((shape) => shape.split(HOLES).map((p) => p.trim()))));
const isPiece = (text) => {
  if (fixedParts.has(text.trim())) return true;
  if (!HAS_FIELD.test(text) && text.trim() === text) return false;
  const piece = text.replace(FIELD, '{}').trim();
  return shapesWithFields.some((shape) => shape.includes(piece));
};

// The texts of the sources that may reach a page: Chinese, not a log line, not listed as off the page.
// A format's fields are filled with a plain value, as a message would have them.
const pageTexts = withCalls.flatMap(({ text, calls, file, line }) => {
  if (!CJK.test(text) || calls.some((call) => LOG_CALLS.has(call)) || offPage.has(text)) return [];
  if (isShellScript(text)) return scriptFailures(text).map((failure) => [failure, file, line]);
  if (isPiece(text)) return [];
  return [[text.replace(FIELD, 'X'), file, line]];
});

describe('every back end text that can reach a page', () => {
  afterAll(() => applyLocale('zh-CN'));
  // In English every part of it comes from a catalog text of the page's own; a key that the English
  // catalog lacks would fall back to the Chinese one.
  it.each(pageTexts)('%j (%s:%i) is known to a table', (text) => {
    applyLocale('en');
    const missing = [];
    const t = (key, values) => {
      if (!i18n.global.te(key, 'en')) missing.push(key);
      return i18n.global.t(key, values);
    };
    const shown = anyTableKnows(t, text);
    expect(shown, 'no table knows it').not.toBeNull();
    expect(missing).toEqual([]);
    expect(shown).not.toMatch(CJK);
  });

  it('lists off the page only texts that stand in the back end', () => {
    const everyText = new Set(literals);
    expect([...offPage].filter((text) => !everyText.has(text))).toEqual([]);
  });
});
