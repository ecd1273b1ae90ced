// The README's pictures of the real window, in English: the home page, the mod search page and the
// task panel after a game version was installed, against the fake content services. Each is kept
// with the other screenshots and, scaled down, under e2e-shots/readme/, which scripts/screenshots.sh
// copies into docs/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { screenshot, startLauncher } from '../lib/harness.js';
import { startContentServices } from '../lib/content-services.js';
import { readmeShot } from '../lib/readme-shots.js';

const GAME = '1.20.4';
const FABRIC_VERSION = 'Fabric 1.20.1';
// What the search page lists: Fabric mods for 1.20.1 as Modrinth would answer them, by downloads.
const mod = (title, description, downloads, deps = []) => ({
  title, description, downloads, deps, loaders: ['fabric'], versions: ['1.20.1'], file: `${title.toLowerCase().replace(/\W+/g, '-')}.jar`,
});
const PROJECTS = {
  'fabric-api': mod('Fabric API', 'Core API library', 98_000_000),
  sodium: mod('Sodium', 'A modern rendering engine', 35_120_000, ['fabric-api']),
  iris: mod('Iris Shaders', 'Shader packs with Sodium', 12_400_000, ['sodium']),
  modmenu: mod('Mod Menu', 'Lists the mods in the game', 9_800_000),
};
const README = path.join(process.env.ORVEL_E2E_SHOTS, 'readme');

async function waitForText(browser, selector, text, what, timeout = 60_000) {
  await browser.waitUntil(
    () => browser.execute((s, t) => [...document.querySelectorAll(s)].some((e) => e.textContent.includes(t)), selector, text),
    { timeout, interval: 150, timeoutMsg: what },
  );
}

async function keep(browser, name) {
  // A picture of the page at rest: its transitions (a progress bar filling up) ended.
  await browser
    .waitUntil(() => browser.execute(() => document.getAnimations().length === 0), { timeout: 5_000, interval: 100 })
    .catch(() => {});
  const shot = readmeShot(await screenshot(browser, `readme-${name}`), README, name);
  // Small enough to sit in the repository: a third of the window's size, or thereabouts.
  assert.ok(fs.statSync(shot).size < 200 * 1024, `${shot} is ${fs.statSync(shot).size} bytes`);
}

describe('readme pictures', () => {
  let services;
  let app;
  let browser;

  before(async () => {
    services = await startContentServices({ projects: PROJECTS, game: [GAME] });
    app = await startLauncher('readme', {
      prepare(layout) {
        fs.mkdirSync(layout.gameDir, { recursive: true });
        fs.writeFileSync(layout.configFile, JSON.stringify({ username: 'Steve', max_memory: 4096, use_rosetta: false, language: 'en' }));
        const dir = path.join(layout.gameDir, 'versions', FABRIC_VERSION);
        fs.mkdirSync(path.join(dir, 'mods'), { recursive: true });
        fs.writeFileSync(path.join(dir, `${FABRIC_VERSION}.json`), JSON.stringify({
          id: FABRIC_VERSION, inheritsFrom: '1.20.1', mainClass: 'net.fabricmc.loader.impl.launch.knot.KnotClient',
          libraries: [{ name: 'net.fabricmc:fabric-loader:0.15.11' }],
        }));
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: services.endpointsFile(layout.home), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    browser = app.browser;
    await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('.menu-entry').length > 0), {
      timeout: 30_000,
      interval: 100,
      timeoutMsg: 'the frame did not draw its sidebar',
    });
  });

  after(async () => {
    if (app) await app.close();
    if (services) await services.close();
  });

  test('the home page', async () => {
    await keep(browser, 'home');
  });

  test('the mod search page', async () => {
    await browser.$('[data-test="nav-download"]').click();
    await browser.$('[data-test="section-mod"]').click();
    await waitForText(browser, '[data-test="content-card"]', 'Mod Menu', 'the search page never listed the mods');
    await keep(browser, 'search');
  });

  test('the task panel', async () => {
    await browser.$('[data-test="section-game"]').click();
    await waitForText(browser, '[data-test="version-row"]', GAME, 'the version list never came');
    await browser.$(`[data-test="version-row"][data-version="${GAME}"] [data-test="version-download"]`).click();
    await waitForText(browser, '[data-test="config-version"]', GAME, 'the configuration page never came');
    await browser.$('[data-test="config-start"]').click();
    await browser.waitUntil(
      () => browser.execute(() => !!document.querySelector('[data-test="task-card"][data-status="completed"]')),
      { timeout: 120_000, interval: 150, timeoutMsg: 'the game installation never completed' },
    );
    await keep(browser, 'tasks');
  });
});
