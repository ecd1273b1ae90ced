// The content library in the real window, the way a player uses it: the download page's versions, a
// mod found by its Chinese nickname and installed with its required dependency into an installed
// Fabric version, a game version installed through the configuration page and the task panel, a
// modpack dropped on the window and installed under a new name beside the game version it shares,
// the installed mods switched off and deleted, and the pages in English, French and Japanese (a taken
// pack name, a resource pack installed, a file that is no modpack, the counts in each language's
// units), and a Quilt pack and a Fabric pack installed under names of their own, each then given a
// mod from the search page. Every outside service is a fake on loopback.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { dropFiles, invoke, screenshot, startLauncher } from '../lib/harness.js';
import { startContentServices, storedZip } from '../lib/content-services.js';
import { closeTaskPanel } from '../lib/task-panel.js';

const FABRIC_VERSION = 'Fabric 1.20.1';
const GAME = '1.20.4';
const PACK_NAME = 'Orvel E2E Pack';

const PROJECTS = {
  sodium: {
    title: 'Sodium', description: 'A modern rendering engine', loaders: ['fabric', 'quilt'], versions: ['1.20.1'],
    file: 'sodium-fabric-0.5.3.jar', deps: ['fabric-api'], downloads: 35_120_000,
  },
  'fabric-api': { title: 'Fabric API', description: 'Core API library', loaders: ['fabric'], versions: ['1.20.1'], file: 'fabric-api-0.92.0.jar', downloads: 98_000_000 },
  lithium: { title: 'Lithium', description: 'Game logic optimisations', loaders: ['fabric'], versions: ['1.20.1'], file: 'lithium-0.11.2.jar', downloads: 20_500 },
  // Listed with a file its host no longer has.
  ferrite: { title: 'Ferrite Core', description: 'Less memory', loaders: ['fabric'], versions: ['1.20.1'], file: 'ferritecore-6.0.1.jar', downloads: 7_000, gone: true },
  faithful: { kind: 'pack', title: 'Faithful 32x', description: 'The textures, twice as sharp', versions: [GAME], file: 'Faithful 32x.zip', downloads: 4_567_000 },
};

async function frameReady(browser) {
  await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('.menu-entry').length > 0), {
    timeout: 30_000,
    interval: 100,
    timeoutMsg: 'the frame did not draw its sidebar',
  });
}

// Waits until `selector` matches at least one element for which `check(element)` (run in the page)
// holds, and answers the matched texts.
async function waitFor(browser, selector, what, { timeout = 60_000, text } = {}) {
  let seen = [];
  await browser.waitUntil(
    async () => {
      seen = await browser.execute((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.trim()), selector);
      return text === undefined ? seen.length > 0 : seen.some((t) => t.includes(text));
    },
    { timeout, interval: 150, timeoutMsg: `${what} (seen: ${JSON.stringify(seen).slice(0, 400)})` },
  );
  return seen;
}

const click = (browser, selector) => browser.$(selector).click();

describe('content', () => {
  let services;
  let app;
  let browser;
  let gameDir;
  let packPath;
  const loaderPacks = {};

  before(async () => {
    services = await startContentServices({ projects: PROJECTS, game: [GAME], loaders: { fabric: ['0.15.11'], quilt: ['0.26.0'] } });
    app = await startLauncher('content', {
      prepare(layout) {
        gameDir = layout.gameDir;
        fs.mkdirSync(gameDir, { recursive: true });
        fs.writeFileSync(layout.configFile, JSON.stringify({ username: 'Player', max_memory: 2048, use_rosetta: false, language: 'zh-CN' }));
        const dir = path.join(gameDir, 'versions', FABRIC_VERSION);
        fs.mkdirSync(path.join(dir, 'mods'), { recursive: true });
        fs.writeFileSync(path.join(dir, `${FABRIC_VERSION}.json`), JSON.stringify({
          id: FABRIC_VERSION, inheritsFrom: '1.20.1', mainClass: 'net.fabricmc.loader.impl.launch.knot.KnotClient',
          libraries: [{ name: 'net.fabricmc:fabric-loader:0.15.11' }],
        }));
        // The pack: two mods on the fake host and an override, for the game version installed below.
        const files = ['iris-1.6.jar', 'entityculling-1.6.jar'].map((name) => {
          const bytes = `pack file ${name}`;
          return { path: `mods/${name}`, hashes: { sha1: services.sha1(Buffer.from(bytes)) }, env: { client: 'required', server: 'required' },
                   downloads: [services.hostFile(`/cdn/data/pack/${name}`, bytes)], fileSize: bytes.length };
        });
        // The loader packs: the same two files, each pack with its loader pinned.
        for (const [loader, dependency, version] of [['quilt', 'quilt-loader', '0.26.0'], ['fabric', 'fabric-loader', '0.15.11']]) {
          loaderPacks[loader] = path.join(layout.home, `${loader} pack.mrpack`);
          fs.writeFileSync(loaderPacks[loader], storedZip({
            'modrinth.index.json': JSON.stringify({ formatVersion: 1, game: 'minecraft', name: `${loader} pack`, files,
                                                    dependencies: { minecraft: GAME, [dependency]: version } }),
            'overrides/config/loader.txt': loader,
          }));
        }
        packPath = path.join(layout.home, 'Orvel E2E Pack.mrpack');
        fs.writeFileSync(packPath, storedZip({
          'modrinth.index.json': JSON.stringify({ formatVersion: 1, game: 'minecraft', name: PACK_NAME, files, dependencies: { minecraft: GAME } }),
          'overrides/config/orvel-e2e.txt': 'from the pack',
        }));
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: services.endpointsFile(layout.home) }),
    });
    browser = app.browser;
    await frameReady(browser);
  });

  after(async () => {
    if (app) await app.close();
    if (services) await services.close();
  });

  test('the download page lists the game versions', async () => {
    await click(browser, '[data-test="nav-download"]');
    const rows = await waitFor(browser, '[data-test="version-row"]', 'the version list');
    assert.ok(rows[0].includes(GAME), rows[0]);
    await screenshot(browser, 'content-download-versions');
  });

  test('a mod found by its nickname installs with its required dependency', async () => {
    await click(browser, '[data-test="section-mod"]');
    await waitFor(browser, '[data-test="content-card"]', 'the first search answer', { text: 'Sodium' });
    await browser.$('[data-test="content-keyword"]').setValue('钠');
    await browser.waitUntil(
      () => browser.execute(() => [...document.querySelectorAll('[data-test="content-card"]')].map((c) => c.dataset.id).join(',') === 'sodium'),
      { timeout: 30_000, interval: 150, timeoutMsg: 'the nickname search did not narrow the list to Sodium' },
    );
    const query = services.requests.filter((r) => r.path === '/modrinth/v2/search').at(-1).query;
    assert.match(query, /query=Sodium&/);
    const card = await waitFor(browser, '[data-test="content-card"]', 'the card text');
    assert.ok(card[0].includes('3511.9 万') || card[0].includes('3512.0 万'), card[0]);
    await screenshot(browser, 'content-mod-search');

    await click(browser, '[data-test="content-card"] [data-test="content-download"]');
    await waitFor(browser, '[data-test="install-row"] [data-test="compat"]', 'the fit check', { text: '兼容' });
    await waitFor(browser, '[data-test="install-row"]', 'the dependency names', { text: 'Fabric API' });
    await screenshot(browser, 'content-mod-install-dialog');
    await click(browser, `[data-test="install-row"][data-version="${FABRIC_VERSION}"] [data-test="install-button"]`);
    const message = await waitFor(browser, '[data-test="content-message"]', 'the installed-dependencies message');
    assert.ok(message[0].includes('fabric-api-0.92.0.jar'), message[0]);
    const mods = path.join(gameDir, 'versions', FABRIC_VERSION, 'mods');
    assert.deepEqual(fs.readdirSync(mods).sort(), ['fabric-api-0.92.0.jar', 'sodium-fabric-0.5.3.jar']);
    assert.equal(fs.readFileSync(path.join(mods, 'sodium-fabric-0.5.3.jar'), 'utf8'), 'the bytes of sodium-fabric-0.5.3.jar');
    await screenshot(browser, 'content-mod-installed');
  });

  test('a game version installs through the configuration page and the task panel', async () => {
    await click(browser, '[data-test="section-game"]');
    await waitFor(browser, '[data-test="version-row"]', 'the version list');
    await click(browser, `[data-test="version-row"][data-version="${GAME}"] [data-test="version-download"]`);
    await waitFor(browser, '[data-test="config-version"]', 'the configuration page', { text: GAME });
    await screenshot(browser, 'content-download-config');
    await click(browser, '[data-test="config-start"]');
    await waitFor(browser, '[data-test="task-card"][data-status="completed"]', 'the game installation to complete', { timeout: 120_000 });
    assert.ok(fs.existsSync(path.join(gameDir, 'versions', GAME, `${GAME}.jar`)));
    await screenshot(browser, 'content-task-panel-game');
    await closeTaskPanel(browser);
  });

  test('a dropped modpack installs under a new name beside the game version it shares', async () => {
    const versionDoc = fs.readFileSync(path.join(gameDir, 'versions', GAME, `${GAME}.json`), 'utf8');
    const dropped = await dropFiles(browser, [packPath]);
    assert.equal(dropped.ok, true, dropped.message);
    await waitFor(browser, '#modpack-dialog[data-phase="info"] [data-test="modpack-name"]', 'the pack summary', { text: PACK_NAME });
    const custom = await browser.execute(() => document.querySelector('[data-test="modpack-custom-name"]')?.value);
    assert.equal(custom, PACK_NAME, 'the installed game version asks for a new name, the pack name first');
    await screenshot(browser, 'content-modpack-dialog');
    await click(browser, '[data-test="modpack-start"]');
    await waitFor(browser, '[data-test="task-card"][data-kind="modpack"][data-status="completed"]', 'the modpack to install', { timeout: 120_000 });
    await screenshot(browser, 'content-task-panel-modpack');

    const dir = path.join(gameDir, 'versions', PACK_NAME);
    assert.deepEqual(fs.readdirSync(path.join(dir, 'mods')).sort(), ['entityculling-1.6.jar', 'iris-1.6.jar']);
    assert.equal(fs.readFileSync(path.join(dir, 'config', 'orvel-e2e.txt'), 'utf8'), 'from the pack');
    assert.equal(JSON.parse(fs.readFileSync(path.join(dir, `${PACK_NAME}.json`), 'utf8')).id, PACK_NAME);
    assert.equal(fs.readFileSync(path.join(gameDir, 'versions', GAME, `${GAME}.json`), 'utf8'), versionDoc, 'the game version is untouched');
    assert.ok(!fs.existsSync(path.join(gameDir, 'versions', GAME, 'mods', 'iris-1.6.jar')));
    const listed = await invoke(browser, 'get_local_versions');
    assert.ok(listed.value.some((v) => v.name === PACK_NAME), JSON.stringify(listed.value));
    await closeTaskPanel(browser);
  });

  test('an installed mod is switched off and another deleted', async () => {
    const mods = path.join(gameDir, 'versions', FABRIC_VERSION, 'mods');
    const listed = await invoke(browser, 'list_mods', { version: FABRIC_VERSION });
    assert.equal(listed.ok, true, listed.message);
    assert.deepEqual(listed.value.map((m) => `${m.displayName}:${m.enabled}`), ['fabric-api-0.92.0:true', 'sodium-fabric-0.5.3:true']);
    assert.equal((await invoke(browser, 'toggle_mod', { version: FABRIC_VERSION, fileName: 'sodium-fabric-0.5.3.jar', enabled: false })).ok, true);
    assert.equal((await invoke(browser, 'delete_mod', { version: FABRIC_VERSION, fileName: 'fabric-api-0.92.0.jar' })).ok, true);
    assert.deepEqual(fs.readdirSync(mods), ['sodium-fabric-0.5.3.jar.disabled']);
    const refused = await invoke(browser, 'delete_mod', { version: FABRIC_VERSION, fileName: '../../orvel_config.json' });
    assert.equal(refused.ok, false);
    assert.ok(fs.existsSync(path.join(gameDir, 'orvel_config.json')));
  });

  test('the search page reads in English with the units of English', async () => {
    const current = await invoke(browser, 'get_config');
    await invoke(browser, 'save_config', { config: { ...current.value, language: 'en' } });
    await browser.refresh();
    await frameReady(browser);
    await click(browser, '[data-test="nav-download"]');
    await click(browser, '[data-test="section-mod"]');
    const cards = await waitFor(browser, '[data-test="content-card"]', 'the English search page', { text: 'Fabric API' });
    assert.ok(cards.some((c) => c.includes('98.0 M downloads')), JSON.stringify(cards));
    assert.ok(cards.some((c) => c.includes('20.5 K downloads')), JSON.stringify(cards));
    await screenshot(browser, 'content-mod-search-en');
  });

  // The pages in two more languages, with what only they show: a modpack whose name is taken, the
  // task panel, a resource pack installed into a version, and the counts and rows in Japanese.
  const useLanguage = async (language) => {
    const current = await invoke(browser, 'get_config');
    await invoke(browser, 'save_config', { config: { ...current.value, language } });
    await browser.refresh();
    await frameReady(browser);
  };

  test('in French: a modpack whose name is taken asks for another, and a resource pack installs', async () => {
    await useLanguage('fr');
    assert.equal((await dropFiles(browser, [packPath])).ok, true);
    // The pack's own name, which the dialog offers first, is taken by the first pack: it warns of that.
    await waitFor(browser, '#modpack-dialog[data-phase="info"] [data-test="modpack-overwrite"]', 'the French collision warning', { text: PACK_NAME });
    const start = await browser.$('[data-test="modpack-start"]');
    assert.equal(await start.isEnabled(), false, 'the pack name is installed already');
    await screenshot(browser, 'content-modpack-dialog-fr');
    await browser.$('[data-test="modpack-custom-name"]').setValue('Pack FR');
    // The pack's second file waits, so the card stays on the back end's count of the pack's files.
    const release = services.hold('/cdn/data/pack/entityculling-1.6.jar');
    try {
      await start.click();
      await waitFor(browser, '[data-test="task-card"][data-kind="modpack"] [data-test="task-stage"]', 'the French stage of the pack’s files',
        { text: 'Téléchargement des mods du modpack (1/2)', timeout: 60_000 });
      await screenshot(browser, 'content-task-panel-stage-fr');
    } finally {
      release();
    }
    await waitFor(browser, '[data-test="task-card"][data-kind="modpack"][data-status="completed"]', 'the second modpack to install', { timeout: 120_000 });
    await screenshot(browser, 'content-task-panel-fr');
    assert.ok(fs.existsSync(path.join(gameDir, 'versions', 'Pack FR', 'mods', 'iris-1.6.jar')));
    await closeTaskPanel(browser);

    await click(browser, '[data-test="nav-download"]');
    await click(browser, '[data-test="section-resourcePack"]');
    const cards = await waitFor(browser, '[data-test="content-card"]', 'the French resource-pack page', { text: 'Faithful' });
    assert.ok(cards[0].includes('4,6 M'), cards[0]);
    await click(browser, '[data-test="content-card"] [data-test="content-download"]');
    await waitFor(browser, `[data-test="install-row"][data-version="Pack FR"]`, 'the versions of the install dialog');
    await screenshot(browser, 'content-pack-install-fr');
    await click(browser, `[data-test="install-row"][data-version="${GAME}"] [data-test="install-button"]`);
    const message = await waitFor(browser, '[data-test="content-message"]', 'the installed message', { text: 'Faithful 32x.zip' });
    assert.ok(message[0].startsWith('Pack de ressources installé'), message[0]);
    assert.equal(fs.readFileSync(path.join(gameDir, 'versions', GAME, 'resourcepacks', 'Faithful 32x.zip'), 'utf8'), 'the bytes of Faithful 32x.zip');
  });

  test('in French: a file that is no modpack shows the back end’s reason in French, its detail too', async () => {
    await useLanguage('fr');
    const broken = path.join(path.dirname(packPath), 'Pas une archive.mrpack');
    fs.writeFileSync(broken, 'these bytes are no zip archive');
    assert.equal((await dropFiles(browser, [broken])).ok, true);
    const shown = await waitFor(browser, '#modpack-dialog[data-phase="error"] [data-test="modpack-error"] [data-test="failure-text"]', 'the French error');
    assert.equal(shown[0], 'Archive zip non valide\u00a0: le fichier ne commence pas comme une archive ZIP');
    await screenshot(browser, 'content-modpack-error-fr');
    await click(browser, '[data-test="modpack-close"]');
    await browser.waitUntil(() => browser.execute(() => !document.querySelector('#modpack-dialog')), { timeout: 5000 });
  });

  test('in Japanese: counts in 万 and every installed version in the install dialog', async () => {
    await useLanguage('ja');
    await click(browser, '[data-test="nav-download"]');
    await click(browser, '[data-test="section-mod"]');
    const cards = await waitFor(browser, '[data-test="content-card"]', 'the Japanese search page', { text: 'Fabric API' });
    assert.ok(cards.some((c) => c.includes('9800.0 万')), JSON.stringify(cards));
    await screenshot(browser, 'content-mod-search-ja');
    await click(browser, '[data-test="content-card"][data-id="lithium"] [data-test="content-download"]');
    await waitFor(browser, `[data-test="install-row"][data-version="${FABRIC_VERSION}"] [data-test="compat"]`, 'the fit check', { text: '対応' });
    const vanilla = await browser.execute(() => [...document.querySelectorAll('[data-test="install-row"] [data-test="vanilla"]')].length);
    assert.equal(vanilla, 3, 'the game version and the two modpacks have no loader');
    await screenshot(browser, 'content-mod-install-dialog-ja');
    await click(browser, '[data-test="install-close"]');
  });

  test('a mod whose file is gone: the install dialog says why in a sentence, the address only behind Details', async () => {
    const mods = path.join(gameDir, 'versions', FABRIC_VERSION, 'mods');
    const before = fs.readdirSync(mods).sort();
    for (const [language, head] of [['zh-CN', '下载模组文件失败'], ['en', 'Could not download the mod file']]) {
      await useLanguage(language);
      await click(browser, '[data-test="nav-download"]');
      await click(browser, '[data-test="section-mod"]');
      await waitFor(browser, '[data-test="content-card"][data-id="ferrite"]', `the ${language} search page`);
      await click(browser, '[data-test="content-card"][data-id="ferrite"] [data-test="content-download"]');
      const row = `[data-test="install-row"][data-version="${FABRIC_VERSION}"]`;
      await browser.waitUntil(() => browser.execute((r) => !document.querySelector(`${r} [data-test="install-button"]`)?.disabled, row),
        { timeout: 30_000, interval: 150, timeoutMsg: `${language}: the fit check did not let the install start` });
      await click(browser, `${row} [data-test="install-button"]`);
      const [sentence] = await waitFor(browser, '[data-test="install-error"] [data-test="failure-text"]', `${language}: the install failure`);
      assert.ok(sentence.startsWith(head), sentence);
      assert.doesNotMatch(sentence, /127\.0\.0\.1|https?:\/\/|:\d{2,5}\b|curl/i, sentence);
      await click(browser, '[data-test="install-error"] [data-test="failure-details-toggle"]');
      const [details] = await waitFor(browser, '[data-test="install-error"] [data-test="failure-details"]', `${language}: the details`);
      assert.match(details, /127\.0\.0\.1/, details);
      await screenshot(browser, `content-mod-install-failed-${language}`);
      await click(browser, '[data-test="install-close"]');
    }
    // Nothing half-written is left among the version's mods.
    assert.deepEqual(fs.readdirSync(mods).sort(), before);
  });

  test('a Quilt pack and a Fabric pack under names of their own each take a mod from the search page', async () => {
    await useLanguage('zh-CN');
    const names = { quilt: 'Quilt 整合包', fabric: 'Fabric 整合包' };
    // The panel keeps the cards of this page's earlier tasks: each pack's is the next to complete.
    const completed = () => browser.execute(
      () => document.querySelectorAll('[data-test="task-card"][data-kind="modpack"][data-status="completed"]').length);
    let seenCompleted = 0;
    for (const loader of ['quilt', 'fabric']) {
      assert.equal((await dropFiles(browser, [loaderPacks[loader]])).ok, true);
      await waitFor(browser, '#modpack-dialog[data-phase="info"] [data-test="modpack-name"]', `the ${loader} pack summary`, { text: `${loader} pack` });
      await browser.$('[data-test="modpack-custom-name"]').setValue(names[loader]);
      await click(browser, '[data-test="modpack-start"]');
      await browser.waitUntil(async () => (await completed()) > seenCompleted,
        { timeout: 120_000, interval: 200, timeoutMsg: `the ${loader} pack did not install` });
      seenCompleted = await completed();
      const failed = await browser.execute(() => document.querySelectorAll('[data-test="task-card"][data-status="error"]').length);
      assert.equal(failed, 0, `the ${loader} pack failed`);
      await closeTaskPanel(browser);
      const document = JSON.parse(fs.readFileSync(path.join(gameDir, 'versions', names[loader], `${names[loader]}.json`), 'utf8'));
      assert.equal(document.clientVersion, GAME, 'the game version stays known under the custom name');
      assert.equal(document.mainClass, `${loader === 'quilt' ? 'org.quiltmc' : 'net.fabricmc'}.loader.impl.launch.knot.KnotClient`);
      // The loader maps the game for its mods through the intermediary mappings: on the class path
      // and on disk.
      const libraryNames = document.libraries.map((l) => l.name);
      assert.ok(libraryNames.includes(`net.fabricmc:intermediary:${GAME}`), libraryNames.join(', '));
      assert.ok(fs.existsSync(path.join(gameDir, 'libraries', 'net', 'fabricmc', 'intermediary', GAME, `intermediary-${GAME}.jar`)));
    }
    const listed = await invoke(browser, 'get_local_versions');
    for (const loader of ['quilt', 'fabric'])
      assert.ok(listed.value.some((v) => v.name === names[loader] && v.loader === loader), JSON.stringify(listed.value));
    await screenshot(browser, 'content-loader-packs-installed');

    await click(browser, '[data-test="nav-download"]');
    await click(browser, '[data-test="section-mod"]');
    await waitFor(browser, '[data-test="content-card"]', 'the search page', { text: 'Sodium' });
    // Sodium (with its dependency) into the Quilt pack, Lithium into the Fabric pack: the dialog
    // closes once a mod is in, and its card then counts as installed.
    const wanted = { quilt: ['sodium', ['sodium-fabric-0.5.3.jar', 'fabric-api-0.92.0.jar']], fabric: ['lithium', ['lithium-0.11.2.jar']] };
    for (const loader of ['quilt', 'fabric']) {
      const [project, files] = wanted[loader];
      await click(browser, `[data-test="content-card"][data-id="${project}"] [data-test="content-download"]`);
      const row = `[data-test="install-row"][data-version="${names[loader]}"]`;
      await waitFor(browser, `${row} [data-test="compat"]`, `the fit check of the ${loader} pack`, { text: '兼容' });
      const asked = services.requests.length;
      await click(browser, `${row} [data-test="install-button"]`);
      const mods = path.join(gameDir, 'versions', names[loader], 'mods');
      await browser.waitUntil(() => files.every((name) => fs.existsSync(path.join(mods, name))),
        { timeout: 60_000, interval: 150, timeoutMsg: `the mod did not reach the ${loader} pack` });
      // The services were asked for the pack's game version, never for its folder name.
      const lookups = services.requests.slice(asked).filter((r) => r.path.startsWith('/modrinth/v2/project/'));
      assert.ok(lookups.length > 0);
      for (const r of lookups) assert.ok(decodeURIComponent(r.query).includes(`game_versions=["${GAME}"]`), r.query);
      await browser.waitUntil(() => browser.execute(() => !document.querySelector('[data-test="install-dialog"]')),
        { timeout: 10_000, interval: 100, timeoutMsg: 'the install dialog stayed open' });
    }
    await screenshot(browser, 'content-loader-packs-mods');
  });
});
