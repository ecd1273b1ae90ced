// Draws the page's icons: the version-type and loader marks under public/icons/, the eighteen
// default player faces under public/icons/skins/ (by skin index), the default face under
// public/assets/, and the application's bundle icons under app/icons/. All of it is artwork of this
// project, drawn here from the pixel grids below; run `node scripts/draw-icons.js` after changing
// them (the page's tests compare the committed files with what this draws).
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { encodeIco, encodePng } from './png.js';

// ---- pixels ----

function rgb(hex) {
  return [parseInt(hex.slice(1, 3), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(5, 7), 16), 255];
}

// A grid of rows of characters; each character names a colour of the palette ('.' is transparent).
function paint(rows, palette, into = null) {
  const out = into ?? rows.map((row) => Array.from(row, () => null));
  rows.forEach((row, y) => {
    Array.from(row).forEach((ch, x) => {
      if (ch !== '.') out[y][x] = rgb(palette[ch]);
    });
  });
  return out;
}

// Each grid cell becomes a square of `scale` pixels (the marks stay crisp at any size).
function enlarge(grid, scale) {
  const size = grid.length * scale;
  const rgba = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const colour = grid[Math.floor(y / scale)][Math.floor(x / scale)];
      if (colour) rgba.set(colour, (y * size + x) * 4);
    }
  }
  return encodePng(size, size, rgba);
}

// ---- version-type and loader marks: a 16 x 16 tile with a glyph ----

// A rounded tile: the corners cut, a one-pixel rim of `rim`, the inside filled with `fill`.
function tile(fill, rim) {
  const grid = Array.from({ length: 16 }, () => Array(16).fill(null));
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 16; x++) {
      const cx = Math.min(x, 15 - x);
      const cy = Math.min(y, 15 - y);
      if (cx + cy < 2) continue; // the cut corner
      grid[y][x] = rgb(cx === 0 || cy === 0 || cx + cy === 2 ? rim : fill);
    }
  }
  return grid;
}

const MARKS = {
  // A tick: a finished, published version.
  'release.png': {
    tile: ['#3fa55b', '#2b7a42'],
    palette: { W: '#ffffff' },
    glyph: [
      '................',
      '................',
      '................',
      '................',
      '...........WW...',
      '..........WWW...',
      '.........WWW....',
      '...WW...WWW.....',
      '...WWW.WWW......',
      '....WWWWW.......',
      '.....WWW........',
      '......W.........',
      '................',
      '................',
      '................',
      '................',
    ],
  },
  // A flask: an experimental build.
  'snapshot.png': {
    tile: ['#e39b2d', '#b0741a'],
    palette: { W: '#ffffff', B: '#fff1c2' },
    glyph: [
      '................',
      '................',
      '......WWWW......',
      '.......WW.......',
      '.......WW.......',
      '.......WW.......',
      '......W..W......',
      '.....W....W.....',
      '....W......W....',
      '...W.BBBBBB.W...',
      '...WBBBBBBBBW...',
      '...WBBBBBBBBW...',
      '....WWWWWWWW....',
      '................',
      '................',
      '................',
    ],
  },
  // A winking grin: a joke version.
  'jokes.png': {
    tile: ['#c2459a', '#8f2f71'],
    palette: { W: '#ffffff', R: '#ff8fb8' },
    glyph: [
      '................',
      '................',
      '................',
      '................',
      '....WW.....W....',
      '....WW....W.W...',
      '................',
      '................',
      '...W........W...',
      '....W......W....',
      '.....WWWWWW.....',
      '......RRRR......',
      '................',
      '................',
      '................',
      '................',
    ],
  },
  // An hourglass: a version from long ago.
  'Ancient.png': {
    tile: ['#8a6a4a', '#604830'],
    palette: { W: '#f3e3c3', S: '#e0b86a' },
    glyph: [
      '................',
      '................',
      '...WWWWWWWWWW...',
      '....W......W....',
      '....WSSSSSSW....',
      '.....WSSSSW.....',
      '......WSSW......',
      '.......WW.......',
      '.......WW.......',
      '......W.SW......',
      '.....W..SSW.....',
      '....W.SSSSSW....',
      '....WSSSSSSW....',
      '...WWWWWWWWWW...',
      '................',
      '................',
    ],
  },
  // A question mark: a version of a kind not known.
  'default.png': {
    tile: ['#8e8e93', '#636366'],
    palette: { W: '#ffffff' },
    glyph: [
      '................',
      '................',
      '.....WWWWW......',
      '....WW...WW.....',
      '....WW...WW.....',
      '.........WW.....',
      '........WW......',
      '.......WW.......',
      '......WW........',
      '......WW........',
      '................',
      '......WW........',
      '......WW........',
      '................',
      '................',
      '................',
    ],
  },
  // A flame: a loader that is worked like metal in a fire.
  'forge.png': {
    tile: ['#3a3f47', '#262a30'],
    palette: { O: '#e8632b', Y: '#f6b73c', W: '#fff4cf' },
    glyph: [
      '................',
      '................',
      '.......O........',
      '.......OO.......',
      '......OOO.......',
      '......OOOO..O...',
      '.....OOYOOO.O...',
      '....OOOYYOOOO...',
      '....OOYYYYOOO...',
      '...OOYYWWYYOOO..',
      '...OOYYWWWYYOO..',
      '...OOYYWWWYYOO..',
      '....OOYYWYYOO...',
      '.....OOOOOOO....',
      '................',
      '................',
    ],
  },
  // A two-tongued cold flame with a spark: the newer fire.
  'neoforge.png': {
    tile: ['#1f2a44', '#141c30'],
    palette: { P: '#7a5cff', C: '#3fd0e0', W: '#e8fdff', S: '#ffd75e' },
    glyph: [
      '................',
      '.............S..',
      '....P.......SSS.',
      '....PP...P...S..',
      '...PPP..PP......',
      '...PPPP.PPP.....',
      '...PPCPPPCPP....',
      '..PPPCCPPCCPP...',
      '..PPCCCCCCCPP...',
      '..PPCCWWWCCPP...',
      '..PPCCWWWWCCP...',
      '...PCCWWWWCCP...',
      '...PPCCWWCCPP...',
      '....PPPPPPPP....',
      '................',
      '................',
    ],
  },
  // Patches sewn together.
  'quilt.png': {
    tile: ['#4b2f5e', '#35203f'],
    palette: { a: '#9b6bd6', b: '#e66fa0', c: '#4fc0b0', d: '#f2c14e', e: '#6c8ff0', s: '#f7ecd8' },
    glyph: [
      '................',
      '................',
      '..aaaa.bbbb.cc..',
      '..aaaa.bbbb.cc..',
      '..aaaa.bbbb.cc..',
      '..aaaa.bbbb.cc..',
      '..s.s.s.s.s.s...',
      '..dddd.eeee.aa..',
      '..dddd.eeee.aa..',
      '..dddd.eeee.aa..',
      '..dddd.eeee.aa..',
      '..s.s.s.s.s.s...',
      '..cccc.aaaa.bb..',
      '..cccc.aaaa.bb..',
      '................',
      '................',
    ],
  },
};

// Woven threads: each 4 x 4 cell runs across or down, the neighbouring cells the other way.
function fabricMark() {
  const grid = tile('#c9a26b', '#8a6a3f');
  const light = rgb('#f1e0bd');
  const shade = rgb('#a8824f');
  for (let y = 2; y < 14; y++) {
    for (let x = 2; x < 14; x++) {
      const across = (Math.floor(x / 4) + Math.floor(y / 4)) % 2 === 0;
      const along = across ? y % 4 : x % 4;
      grid[y][x] = along === 1 || along === 2 ? light : shade;
    }
  }
  return grid;
}

function markGrid(name) {
  if (name === 'fabric.png') return fabricMark();
  const mark = MARKS[name];
  return paint(mark.glyph, mark.palette, tile(...mark.tile));
}

export const MARK_NAMES = [
  'release.png', 'snapshot.png', 'jokes.png', 'Ancient.png', 'default.png',
  'fabric.png', 'forge.png', 'neoforge.png', 'quilt.png',
];

// ---- player faces: 8 x 8, by skin index ----

// Nine characters of our own. Skin indices 0 to 8 draw them with long hair, 9 to 17 with short hair,
// so that every index has a face of its own.
const CHARACTERS = [
  { S: '#f1c6a2', N: '#dca784', H: '#d2691e', h: '#e8893c', E: '#3c8d4f', M: '#b5654f', fringe: 'HSSSSSHH' },
  { S: '#e9b892', N: '#d19c76', H: '#4b2e22', h: '#6a4432', E: '#6b4628', M: '#a8584a', fringe: 'HHSSSSSH' },
  { S: '#8e5b3d', N: '#774a30', H: '#1e1916', h: '#3a302a', E: '#2a1c12', M: '#5e3425', fringe: 'HSSSSSSH' },
  { S: '#d8a67e', N: '#c08e67', H: '#232832', h: '#3b4353', E: '#3a2a20', M: '#9c5a45', fringe: 'HHHSSSSH', beard: '#2b303a' },
  { S: '#6f4531', N: '#5b3726', H: '#2b1d17', h: '#46322a', E: '#37231a', M: '#4d2a1f', fringe: 'HSHSSHSH' },
  { S: '#c99670', N: '#b07e5a', H: '#5b2d4f', h: '#7d4370', E: '#4a3020', M: '#94524a', fringe: 'HSSSSHHH' },
  { S: '#c68f69', N: '#ad7753', H: '#5a3920', h: '#74502f', E: '#4b62c4', M: '#a65f4e', fringe: 'HHSSSSHH' },
  { S: '#f2cba4', N: '#dcb089', H: '#e2bf52', h: '#f1d77e', E: '#4f86cf', M: '#c06a5a', fringe: 'HSSSSSSH' },
  { S: '#7b4b34', N: '#663c28', H: '#c9c3bd', h: '#e4e0dc', E: '#2e1e14', M: '#50291d', fringe: 'HSSSSSHH' },
];

function faceRows(character, longHair) {
  const mouth = character.beard ? 'SBMMMMBS' : 'SSMMMMSS';
  const chin = character.beard ? 'SBBBBBBS' : 'SSSSSSSS';
  if (longHair) {
    return ['HHhhHHHH', 'HHHHHHHH', character.fringe, 'HSSSSSSH', 'HWESSEWH', 'HSSNNSSH',
      `H${mouth.slice(1, 7)}H`, `H${chin.slice(1, 7)}H`];
  }
  return ['HHHHHHHH', 'HHHHHHhH', character.fringe, 'SSSSSSSS', 'SWESSEWS', 'SSSNNSSS', mouth, chin];
}

export const FACE_COUNT = 18;

function faceGrid(index) {
  const character = CHARACTERS[index % 9];
  const palette = { ...character, W: '#f4f4f4', B: character.beard ?? character.S };
  return paint(faceRows(character, index < 9), palette);
}

// The face shown before a player's skin is known: the short-haired face of the seventh character.
const DEFAULT_FACE_INDEX = 15;

// ---- the application icon: the header's logo (a rounded square in a blue-green gradient with an
// outlined cube), drawn smooth at each size ----

function distanceToSegment(px, py, [ax, ay], [bx, by]) {
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

function insideRoundedSquare(x, y) {
  // The square 4..60 of the 64-unit drawing, corners of radius 14.
  const cx = Math.max(18, Math.min(46, x));
  const cy = Math.max(18, Math.min(46, y));
  return x >= 4 && x <= 60 && y >= 4 && y <= 60 && Math.hypot(x - cx, y - cy) <= 14;
}

const CUBE_EDGES = [
  [[32, 14], [16, 23]], [[16, 23], [16, 41]], [[16, 41], [32, 50]], [[32, 50], [48, 41]],
  [[48, 41], [48, 23]], [[48, 23], [32, 14]], [[16, 23], [32, 32]], [[32, 32], [48, 23]],
  [[32, 32], [32, 50]],
];

function appIconPng(size) {
  const samples = 4;
  const rgba = new Uint8Array(size * size * 4);
  const from = rgb('#5ac8fa');
  const to = rgb('#34c759');
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let cover = 0;
      let line = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = ((px + (sx + 0.5) / samples) * 64) / size;
          const y = ((py + (sy + 0.5) / samples) * 64) / size;
          if (!insideRoundedSquare(x, y)) continue;
          cover++;
          if (CUBE_EDGES.some(([a, b]) => distanceToSegment(x, y, a, b) <= 2)) line++;
        }
      }
      if (cover === 0) continue;
      const t = (px + py) / (2 * size);
      const share = line / cover;
      const at = (py * size + px) * 4;
      for (let c = 0; c < 3; c++) {
        const base = from[c] + (to[c] - from[c]) * t;
        rgba[at + c] = Math.round(base + (255 - base) * share);
      }
      rgba[at + 3] = Math.round((255 * cover) / (samples * samples));
    }
  }
  return encodePng(size, size, rgba);
}

// ---- everything, by path below the page's folder ----

export function drawAll() {
  const files = new Map();
  for (const name of MARK_NAMES) files.set(`public/icons/${name}`, enlarge(markGrid(name), 8));
  for (let i = 0; i < FACE_COUNT; i++) files.set(`public/icons/skins/${i}.png`, enlarge(faceGrid(i), 16));

  // The default face carries a hash of its content in its name, like the bundle's other assets, so
  // that a changed picture never meets an old copy in the web view's cache.
  const face = files.get(`public/icons/skins/${DEFAULT_FACE_INDEX}.png`);
  const faceName = `steve-${createHash('sha256').update(face).digest('hex').slice(0, 8)}.png`;
  files.set(`public/assets/${faceName}`, face);
  files.set(
    'src/assets/default-face.js',
    Buffer.from(
      '// Written by scripts/draw-icons.js: the address of the default player face, shown before a\n'
      + "// player's skin is known.\n"
      + `export const DEFAULT_FACE_URL = '/assets/${faceName}';\n`,
    ),
  );

  const app = { 32: appIconPng(32), 128: appIconPng(128), 256: appIconPng(256) };
  files.set('app/icons/32x32.png', app[32]);
  files.set('app/icons/128x128.png', app[128]);
  files.set('app/icons/128x128@2x.png', app[256]);
  files.set('app/icons/icon.ico', encodeIco([
    { size: 16, png: appIconPng(16) },
    { size: 32, png: app[32] },
    { size: 48, png: appIconPng(48) },
    { size: 256, png: app[256] },
  ]));
  return files;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = fileURLToPath(new URL('..', import.meta.url));
  const files = drawAll();
  // A default face drawn before under another hash goes.
  const assets = join(root, 'public/assets');
  mkdirSync(assets, { recursive: true });
  for (const name of readdirSync(assets)) {
    if (name.startsWith('steve-') && !files.has(`public/assets/${name}`)) rmSync(join(assets, name));
  }
  for (const [path, bytes] of files) {
    const target = join(root, path);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, bytes);
  }
  console.log('draw-icons: written');
}
