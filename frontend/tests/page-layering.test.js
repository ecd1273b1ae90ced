// The page's folders stand in one order (tests/support/page-layers.js): nothing in src/ imports
// upward. The same check on a small tree that breaks the order on purpose names exactly its
// crossings, so a check that stopped seeing an import would fail here too.
import { describe, expect, it } from 'vitest';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { importsOf, pageCrossings } from './support/page-layers.js';

const here = dirname(fileURLToPath(import.meta.url));

describe('the page layering', () => {
  it('finds no import in src/ crossing the order', () => {
    expect(pageCrossings(resolve(here, '../src'))).toEqual([]);
  });

  it('refuses every crossing of the violating sample and lets its allowed imports be', () => {
    expect(pageCrossings(resolve(here, 'support/violating-page'))).toEqual([
      "api/index.js imports '../i18n/index.js': api -> i18n",
      "components/Note.vue imports '../frame/store.js': components -> frame",
      "frame/store.js imports '../views/page.js': frame -> views",
      "i18n/index.js imports '../api/index.js': i18n -> api",
      "locales/en.js imports '../api/index.js': locales -> api",
      "views/page.js imports '../App.vue': views -> App.vue",
      "widgets/Thing.js imports '../api/index.js': widgets -> api",
    ]);
  });

  it.each([
    ['a default import', "import App from './App.vue';", ['./App.vue']],
    ['named imports over lines', "import {\n  a,\n  b,\n} from '../x.js';", ['../x.js']],
    ['a side-effect import', 'import "./app.css";', ['./app.css']],
    ['a re-export', "export { a as b } from './y.js';\nexport * from './z.js';", ['./y.js', './z.js']],
    ['an import on demand', "const page = () => import(\n  '../views/p.js');", ['../views/p.js']],
    ['a commented-out import', "// import x from '../views/p.js';\n/*\n * import y from '../views/q.js';\n */", []],
    ['a default export with texts', "export default {\n  name: 'x',\n  from: 'y',\n};", []],
    ['an import-like text in a string', "const hint = 'import it from the list';", []],
  ])('reads %s', (_, text, modules) => {
    expect(importsOf(text)).toEqual(modules);
  });
});
