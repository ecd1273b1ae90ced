// @vitest-environment node
// The page's icons and the bundle icons: present, pictures of the sizes the pages draw them at, one
// distinct face per skin index, and exactly what the icon generator draws (a file edited by hand or
// a generator change not yet written out shows here).
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { drawAll, FACE_COUNT, MARK_NAMES } from '../scripts/draw-icons.js';
import { pngSize } from '../scripts/png.js';
import { DEFAULT_FACE_URL } from '../src/assets/default-face.js';

const root = fileURLToPath(new URL('..', import.meta.url));
const read = (path) => readFileSync(`${root}${path}`);
const drawn = drawAll();

describe('icons', () => {
  it('the committed files are what the generator draws', () => {
    for (const [path, bytes] of drawn) {
      expect(existsSync(`${root}${path}`), path).toBe(true);
      expect(read(path).equals(bytes), `${path} differs: run node scripts/draw-icons.js`).toBe(true);
    }
  });

  it.each([
    ...MARK_NAMES.map((name) => [`public/icons/${name}`, 128]),
    ...Array.from({ length: FACE_COUNT }, (_, i) => [`public/icons/skins/${i}.png`, 128]),
    [`public${DEFAULT_FACE_URL}`, 128],
    ['app/icons/32x32.png', 32],
    ['app/icons/128x128.png', 128],
    ['app/icons/128x128@2x.png', 256],
  ])('%s is a %i pixel square PNG', (path, size) => {
    expect(pngSize(read(path))).toEqual({ width: size, height: size });
  });

  it('every skin index has a face of its own, and every mark differs from the others', () => {
    const faces = Array.from({ length: FACE_COUNT }, (_, i) => read(`public/icons/skins/${i}.png`).toString('base64'));
    expect(new Set(faces).size).toBe(18);
    const marks = MARK_NAMES.map((name) => read(`public/icons/${name}`).toString('base64'));
    expect(new Set(marks).size).toBe(MARK_NAMES.length);
  });

  it('the default face sits under /assets/ with a name beginning steve-', () => {
    expect(DEFAULT_FACE_URL).toMatch(/^\/assets\/steve-[0-9a-f]{8}\.png$/);
  });

  it('the shell configuration names the bundle icons, and each is there', () => {
    const config = JSON.parse(read('app/shell.json'));
    expect(config.bundle_icons).toEqual(['icons/32x32.png', 'icons/128x128.png', 'icons/128x128@2x.png', 'icons/icon.ico']);
    for (const icon of config.bundle_icons) expect(existsSync(`${root}app/${icon}`), icon).toBe(true);
    // An icon directory of PNG images: 16, 32, 48 and 256 pixels (0 stands for 256).
    const ico = read('app/icons/icon.ico');
    expect([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)]).toEqual([0, 1, 4]);
    const sizes = [0, 1, 2, 3].map((i) => ico[6 + 16 * i]);
    expect(sizes).toEqual([16, 32, 48, 0]);
    for (let i = 0; i < 4; i++) {
      const length = ico.readUInt32LE(6 + 16 * i + 8);
      const offset = ico.readUInt32LE(6 + 16 * i + 12);
      const size = sizes[i] || 256;
      expect(pngSize(ico.subarray(offset, offset + length))).toEqual({ width: size, height: size });
    }
  });
});
