// Every page in the real window in English, French, Japanese and both written forms of Chinese, as a
// player reads them: no catalog key shown raw, no text left in another language, no text wider than
// its box, each page screenshotted to be looked at; a loader list that no source gave says why in
// that language; and a toast shown while a download runs keeps clear of the header and its task strip.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { screenshot, startLauncher } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { box, chooseLocale as chooseLocaleOf, click, exists, installPlugin, overlaps, settled } from '../lib/page-steps.js';
import { CATALOGS, pageFaults } from '../lib/page-faults.js';
import { startHeldGame } from '../lib/held-game.js';
import { closeTaskPanel } from '../lib/task-panel.js';

const LOCALES = ['en', 'fr', 'ja', 'zh-CN', 'zh-TW'];
const GAME = '1.20.6';

// What the player or the plugin wrote, shown as it stands in every language.
const DATA = ['[data-test="plugin-inject"]', '[data-test="plugin-controls"]', '[data-test="plugin-preview-list"]',
  '.card-name', '.card-description', '.plugin-page-title', '[data-test="greeting"]', '[data-test="version-card"] .name'];

// The Fabric list's failure as the locale says it: the two causes, each once, without the addresses
// (on the Chinese page after the back end's own prefix).
function loaderListFailure(locale, shown) {
  const { contentErrors, causes } = CATALOGS[locale];
  const detail = causes.noConnection + causes.listSeparator + causes.httpNotFound.replace('{status}', '404');
  // The window's text gives a no-break space (before French punctuation) as a plain one.
  const plain = (text) => text.replace(/\s/g, ' ');
  return plain(shown) === plain(contentErrors.fabricVersionsFailed.replace('{detail}', detail));
}

// Each page: its sidebar entry, what shows once it has drawn, the steps inside it (a tab, a card) and
// the button that closes it again where it lies over the page.
const PAGES = [
  { name: 'home', nav: 'nav-home', ready: '[data-test="home-page"]' },
  { name: 'task-panel', nav: 'nav-home', ready: '[data-test="task-panel"]', then: '#task-panel-button', close: '[data-test="task-close"]' },
  { name: 'versions', nav: 'nav-version', ready: '[data-test="version-card"]' },
  { name: 'version-manage', nav: 'nav-version', ready: '[data-test="version-manage-view"]', then: '[data-test="version-manage"]' },
  { name: 'download', nav: 'nav-download', ready: '[data-test="version-list"]' },
  // The Fabric list's sources: the metadata service refuses, the first mirror has no such list, the
  // second refuses.
  {
    name: 'download-loader-list',
    nav: 'nav-download',
    ready: '[data-test="loader-versions-error"] [data-test="failure-retry"]',
    then: [`[data-test="version-row"][data-version="${GAME}"] [data-test="version-download"]`, '[data-test="loader-fabric"]'],
    close: '[data-test="config-back"]',
    says: { at: '[data-test="loader-versions-error"] [data-test="failure-text"]', text: loaderListFailure },
  },
  { name: 'download-mods', nav: 'nav-download', ready: '[data-test="content-search"]', then: '[data-test="section-mod"]' },
  { name: 'multiplayer', nav: 'nav-terracotta', ready: '[data-test="terracotta-view"]' },
  { name: 'music', nav: 'nav-music', ready: '[data-test="music-view"]' },
  { name: 'assistant', nav: 'nav-ai', ready: '[data-test="ai-page"]' },
  { name: 'plugin-center', nav: 'nav-pluginCenter', ready: '[data-test="plugin-card"]' },
  { name: 'plugin-page', nav: 'nav-plugin:counter', ready: '[data-test="plugin-controls"]' },
  { name: 'settings', nav: 'nav-settings', ready: '[data-test="settings-page"][data-loaded="true"]' },
];

async function frameReady(browser) {
  await browser.waitUntil(() => exists(browser, '[data-test="nav-plugin:counter"]'), {
    timeout: 30_000,
    interval: 100,
    timeoutMsg: 'the sidebar never showed the plugin entry',
  });
}

const chooseLocale = (browser, code) => chooseLocaleOf(browser, code, '[data-test="nav-plugin:counter"]');

// The player's files as a player would have them: a private plugin folder, one installed version.
function prepare(layout) {
  installPlugin(layout, 'counter');
  const version = path.join(layout.gameDir, 'versions', 'Survival');
  fs.mkdirSync(version, { recursive: true });
  fs.writeFileSync(path.join(version, 'Survival.json'), JSON.stringify({ id: 'Survival', mainClass: 'net.minecraft.client.main.Main' }));
}

describe('polish', () => {
  let game;
  let app;
  let browser;

  before(async () => {
    game = await startHeldGame(GAME);
    app = await startLauncher('polish', {
      prepare,
      env: (layout) => ({
        ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home, { install: game.installEndpoints() }),
        LANGUAGE: 'en',
        LC_ALL: 'en_US.UTF-8',
      }),
    });
    browser = app.browser;
    await frameReady(browser);
  });

  after(async () => {
    if (app) await app.close();
    if (game) await game.close();
  });

  for (const locale of LOCALES) {
    test(`every page reads in ${locale}: no raw key, no other language, no text wider than its box`, async () => {
      await chooseLocale(browser, locale);
      const faults = [];
      for (const page of PAGES) {
        await click(browser, `[data-test="${page.nav}"]`);
        for (const step of [page.then ?? []].flat()) await click(browser, step);
        await browser.waitUntil(() => exists(browser, page.ready), {
          timeout: 30_000,
          timeoutMsg: `${locale}: the ${page.name} page did not draw ${page.ready}`,
        });
        await settled(browser);
        await screenshot(browser, `polish-${locale}-${page.name}`);
        for (const fault of await pageFaults(browser, locale, DATA)) faults.push(`${page.name}: ${fault}`);
        if (page.says) {
          const shown = await (await browser.$(page.says.at)).getText();
          if (!page.says.text(locale, shown)) faults.push(`${page.name}: reads "${shown}"`);
        }
        if (page.close) {
          await click(browser, page.close);
          await browser.waitUntil(async () => !(await exists(browser, page.ready)), { timeout: 10_000 });
        }
      }
      assert.deepEqual(faults, [], `${locale}:\n${faults.join('\n')}`);
    });
  }

  test('a toast shown while a download runs covers neither the header nor its task strip', async () => {
    await chooseLocale(browser, 'en');
    await click(browser, '[data-test="nav-download"]');
    await click(browser, `[data-test="version-row"][data-version="${GAME}"] [data-test="version-download"]`);
    await click(browser, '[data-test="config-start"]');
    await browser.waitUntil(() => exists(browser, '[data-test="task-strip"].active'), {
      timeout: 30_000,
      timeoutMsg: 'the header never showed the download running',
    });
    await game.started;
    // The panel opens as the download starts and may still be rising when the client file's first
    // half has arrived.
    await closeTaskPanel(browser);

    await click(browser, '[data-test="nav-settings"]');
    await browser.waitUntil(() => exists(browser, '[data-test="settings-page"][data-loaded="true"]'), { timeout: 20_000 });
    await click(browser, '[data-test="username-save"]');
    await browser.waitUntil(() => exists(browser, '.toast'), { timeout: 20_000, timeoutMsg: 'no toast after saving' });
    assert.ok(await exists(browser, '[data-test="task-strip"].active'), 'the download still runs');
    const toast = await box(browser, '.toast-host');
    for (const selector of ['[data-test="app-header"]', '[data-test="task-strip"]']) {
      const other = await box(browser, selector);
      assert.ok(!overlaps(toast, other), `the toast ${JSON.stringify(toast)} covers ${selector} ${JSON.stringify(other)}`);
    }
    const content = await box(browser, '[data-test="content"]');
    assert.ok(toast.left >= content.left && toast.right <= content.right, 'the toast stands over the page, beside the sidebar');
    await screenshot(browser, 'polish-toast-during-download');
    game.release();
  });
});
