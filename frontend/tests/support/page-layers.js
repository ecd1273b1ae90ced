// The page's folders in one order, the way the back end's include check holds its floors: which top
// entry of src/ may import from which other one. An entry always reaches its own files. Every other
// import, and every import from or into an entry the order does not place, is a crossing.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';

const GROUND = ['api', 'locales', 'assets', 'styles'];
const I18N = ['locales'];
// The blocks every page may use.
const COMPONENTS = ['api', 'i18n', 'locales', 'assets'];
// The window's own parts: the components only App.vue mounts, the player, the launch status, the
// task store, the plugin list's signal.
const FRAME = [...COMPONENTS, 'components'];
const PLUGINS = [...FRAME, 'frame'];
// The pages reach everything but the frame's root; the About section reads the page's own version.
const VIEWS = [...PLUGINS, 'plugins', 'styles', '../package.json'];

export const PAGE_LAYERS = {
  ...Object.fromEntries(GROUND.map((entry) => [entry, []])),
  i18n: I18N,
  components: COMPONENTS,
  frame: FRAME,
  plugins: PLUGINS,
  views: VIEWS,
  'App.vue': [...VIEWS, 'views'],
  'main.js': [...VIEWS, 'views', 'App.vue'],
};

const SOURCE = /\.(js|vue)$/;
// A statement's module: `import … from '…'`, `import '…'`, `export … from '…'`, each at the start of
// a line (a comment's line starts otherwise), and `import('…')` anywhere.
const STATIC = /^[ \t]*(?:import\s*|import\b[^;'"()]*?\bfrom\s*|export\b[^;'"()]*?\bfrom\s*)(['"])([^'"\n]+)\1/gm;
const DYNAMIC = /\bimport\s*\(\s*(['"])([^'"\n]+)\1/g;

function filesUnder(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return filesUnder(path);
    return SOURCE.test(entry.name) ? [path] : [];
  });
}

// The modules a file's text names, in order.
export function importsOf(text) {
  return [...text.matchAll(STATIC), ...text.matchAll(DYNAMIC)]
    .sort((a, b) => a.index - b.index)
    .map((match) => match[2]);
}

// The top entry of src/ a path lies in (a folder, or a file at the top), or its path from src/ when it
// lies outside.
function entryOf(root, path) {
  const inside = relative(root, path).split(sep).join('/');
  return inside.startsWith('../') ? inside : inside.split('/')[0];
}

// Every import under `root` (a page's src/) that the order refuses, as "file imports 'module': from
// -> to", sorted by file. Packages (a module not starting with a dot) stand outside the order.
export function pageCrossings(root, layers = PAGE_LAYERS) {
  const crossings = [];
  for (const file of filesUnder(root)) {
    const from = entryOf(root, file);
    for (const module of importsOf(readFileSync(file, 'utf8'))) {
      if (!module.startsWith('.')) continue;
      const to = entryOf(root, resolve(dirname(file), module));
      if (to === from || layers[from]?.includes(to)) continue;
      const name = relative(root, file).split(sep).join('/');
      crossings.push(`${name} imports '${module}': ${from} -> ${to}`);
    }
  }
  return crossings.sort();
}
