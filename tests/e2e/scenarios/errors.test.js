// A new player offline, in the real window: every service the launcher calls refuses, and every page
// that asks one says so in the player's language, as one sentence with a plain cause, with Retry where
// the request can be made again and the back end's own words only behind "Details". In Simplified
// Chinese (the back end's own prefix, then the plain cause), English, French and Japanese, switching
// the language inside one window: the sign-in, the version list, the mod and
// resource-pack searches, a refused setting and an unreadable modpack, each screenshotted. And the
// sidebar at the window's default and smallest sizes with a plugin and the music bar, Escape and the
// arrow keys. And an installation whose download host is out of reach while its version list comes
// through: its card gives that host's cause, not the address, nor the mirror's lack of the file, in
// Simplified Chinese and in English.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

import { dropFiles, screenshot, startLauncher, textOf, toneWav } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { startHeldGame } from '../lib/held-game.js';
import { chooseLocale, click, exists, installPlugin, settled } from '../lib/page-steps.js';
import { CATALOGS, pageFaults } from '../lib/page-faults.js';

const LOCALES = ['zh-CN', 'en', 'fr', 'ja'];
// What the player or the plugin wrote, shown as it stands in every language.
const DATA = ['[data-test="plugin-inject"]', '[data-test="greeting"]', '[data-test="player-bar"]'];
// A library's or the back end's words that a page in the player's language must not show outside
// "Details": addresses and ports, the network library's texts, the JSON reader's, a request's command
// name and a record's keys; and the back end's own separator between notes, where the page's language
// joins its sentences otherwise.
const RAW = /https?:\/\/|127\.0\.0\.1|\bport \d|:\d{2,5}\b|Couldn't|Could not resolve|Failed to connect|Connection refused|Timeout was reached|parse error|\[json|save_config|max_memory|`/;
const HAN = /\p{Script=Han}/u;
// On the Chinese page, English the library wrote: two lower-case words in a row ("connect to").
const ENGLISH = /\b[a-z]{2,} [a-z]{2,}\b/;
const WRITTEN_IN_HAN = new Set(['zh-CN', 'ja']);

// No installed version; a private plugin folder with one plugin; a playlist of one song; a "modpack"
// that is no archive at all.
function prepare(layout) {
  installPlugin(layout, 'counter');
  const playlist = path.join(layout.xdgData, 'com.quendry.orvel', 'music_library', 'Mix');
  fs.mkdirSync(playlist, { recursive: true });
  fs.writeFileSync(path.join(playlist, 'Tone.wav'), toneWav(60));
  fs.writeFileSync(path.join(layout.home, 'Broken.mrpack'), 'not an archive, only text');
}

const failureTexts = (browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-test="failure-text"], .toast')].map((e) => e.textContent.trim()));

async function waitFor(browser, selector, what, timeout = 30_000) {
  await browser.waitUntil(() => exists(browser, selector), { timeout, interval: 100, timeoutMsg: `${what}: no ${selector}` });
}

describe('errors', () => {
  let app;
  let browser;
  let layout;

  before(async () => {
    app = await startLauncher('errors', {
      prepare,
      env: (l) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(l.home), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    browser = app.browser;
    layout = app.layout;
    await waitFor(browser, '[data-test="nav-plugin:counter"]', 'the sidebar');
  });

  after(async () => {
    if (app) await app.close();
  });

  for (const locale of LOCALES) {
    test(`every failure reads in ${locale}: one sentence, a plain cause, a way on`, async () => {
      await chooseLocale(browser, locale, '[data-test="nav-plugin:counter"]');
      const faults = [];
      // Each place: how to get there, what shows when it has failed.
      const places = [
        { name: 'sign-in', steps: ['[data-test="nav-home"]', '[data-test="mode-online"]'], failed: '[data-test="auth-error"]' },
        { name: 'version-list', steps: ['[data-test="nav-download"]'], failed: '[data-test="version-empty"]' },
        { name: 'mod-search', steps: ['[data-test="section-mod"]'], failed: '[data-test="content-error"]' },
        { name: 'pack-search', steps: ['[data-test="section-resourcePack"]'], failed: '[data-test="content-error"]' },
        { name: 'settings', steps: ['[data-test="nav-settings"]'], failed: '[data-test="max-memory-error"]', typeMemory: true },
        { name: 'modpack', drop: true, failed: '[data-test="modpack-error"]' },
      ];
      for (const place of places) {
        for (const step of place.steps ?? []) await click(browser, step);
        if (place.typeMemory) {
          await waitFor(browser, '[data-test="settings-page"][data-loaded="true"]', 'the settings page');
          const field = await browser.$('[data-test="config-max-memory"]');
          await field.setValue('lots');
          await click(browser, '[data-test="max-memory-save"]');
        }
        if (place.drop) {
          const dropped = await dropFiles(browser, [path.join(layout.home, 'Broken.mrpack')]);
          assert.equal(dropped.ok, true, dropped.message);
        }
        await waitFor(browser, place.failed, `${locale} ${place.name}`);
        await settled(browser);
        // A request that can simply be made again offers Retry.
        if (!place.drop && !place.typeMemory) assert.ok(await exists(browser, `${place.failed} [data-test="failure-retry"]`), `${place.name}: no Retry`);
        await (await browser.$(place.failed)).scrollIntoView({ block: 'center' });
        await screenshot(browser, `errors-${locale}-${place.name}`);
        for (const text of await failureTexts(browser)) {
          if (RAW.test(text)) faults.push(`${place.name}: raw words in "${text}"`);
          if (CATALOGS[locale].causes.listSeparator !== '；' && text.includes('；')) faults.push(`${place.name}: the back end's separator in "${text}"`);
          if (!WRITTEN_IN_HAN.has(locale) && HAN.test(text)) faults.push(`${place.name}: Chinese in "${text}"`);
          if (locale === 'zh-CN' && ENGLISH.test(text)) faults.push(`${place.name}: the library's English in "${text}"`);
        }
        for (const fault of await pageFaults(browser, locale, DATA)) faults.push(`${place.name}: ${fault}`);
        if (place.typeMemory) {
          // The refused setting is named as the page labels its field, never by the record's key.
          const refusal = await textOf(browser, `${place.failed} [data-test="failure-text"]`);
          if (!refusal.includes(CATALOGS[locale].settings.maxMemory) || /max_memory|`/.test(refusal)) {
            faults.push(`settings: the refusal does not name the field by its label: "${refusal}"`);
          }
        }
        if (place.drop) {
          // Escape closes the dialog.
          await browser.keys('Escape');
          await browser.waitUntil(async () => !(await exists(browser, '[data-test="modpack-dialog"]')), {
            timeout: 10_000,
            timeoutMsg: 'Escape left the modpack dialog open',
          });
        }
      }
      assert.deepEqual(faults, [], `${locale}:\n${faults.join('\n')}`);
    });
  }

  for (const [width, height] of [[900, 600], [750, 500]]) {
    test(`at ${width}x${height} with a plugin and the music bar, Settings and every entry stay reachable`, async () => {
      if (!(await exists(browser, '[data-test="player-bar"].shown'))) {
        // The music bar shows while a song is current: one played and paused.
        await click(browser, '[data-test="nav-music"]');
        await click(browser, '[data-test="music-playlist"][data-name="Mix"]');
        await click(browser, '[data-test="music-song"][data-name="Tone.wav"] [data-test="music-play"]');
        await waitFor(browser, '[data-test="player-bar"].shown', 'the music bar');
        await click(browser, '[data-test="player-toggle"]');
      }
      await browser.setWindowSize(width, height);
      await browser.waitUntil(async () => (await browser.execute(() => window.innerHeight)) === height, {
        timeout: 10_000,
        timeoutMsg: `the window never took ${width}x${height}`,
      });
      await delay(300);
      const sidebar = await browser.execute(() => {
        const menu = document.querySelector('[data-test="menu"]');
        const settings = document.querySelector('[data-test="nav-settings"]').getBoundingClientRect();
        const bar = document.querySelector('[data-test="player-bar"]').getBoundingClientRect();
        const atSettings = document.elementFromPoint(settings.left + settings.width / 2, settings.top + settings.height / 2);
        menu.scrollTop = 0;
        return {
          barTop: bar.top,
          settingsInSight: bar.height > 0 && settings.top >= 0 && settings.bottom <= bar.top + 0.5,
          settingsOnTop: !!atSettings?.closest('[data-test="nav-settings"]'),
          scrolls: menu.scrollHeight > menu.clientHeight && !!document.querySelector('[data-test="sidebar"].scrolls'),
          entries: [...menu.querySelectorAll('.menu-entry')].map((e) => e.dataset.test),
        };
      });
      assert.ok(sidebar.settingsInSight && sidebar.settingsOnTop, `Settings is out of sight: ${JSON.stringify(sidebar)}`);
      assert.ok(sidebar.scrolls, `the list does not need to scroll here: ${JSON.stringify(sidebar)}`);
      // The list says that it holds more: the arrow at its lower edge (and its scroll bar, which the
      // screenshot shows).
      await waitFor(browser, '[data-test="menu-more"]', 'the hint of entries below');
      await screenshot(browser, `errors-sidebar-${width}x${height}`);
      // The last entry is reached by scrolling the list, and choosing it shows its page.
      const last = sidebar.entries.at(-1);
      assert.equal(last, 'nav-plugin:counter');
      await (await browser.$(`[data-test="${last}"]`)).scrollIntoView({ block: 'nearest' });
      await click(browser, `[data-test="${last}"]`);
      await waitFor(browser, '[data-test="content"][data-view="plugin"]', 'the plugin page');
      await click(browser, '[data-test="nav-settings"]');
      await waitFor(browser, '[data-test="content"][data-view="settings"]', 'the settings page');
      await browser.setWindowSize(900, 600);
    });
  }

  test('the details hold the back end’s own words; Retry asks again; the arrow keys choose in a drop-down', async () => {
    await chooseLocale(browser, 'en', '[data-test="nav-plugin:counter"]');
    await click(browser, '[data-test="nav-download"]');
    await waitFor(browser, '[data-test="version-empty"] [data-test="failure-details-toggle"]', 'the version list');
    await click(browser, '[data-test="version-empty"] [data-test="failure-details-toggle"]');
    const details = await (await browser.$('[data-test="failure-details"]')).getText();
    assert.match(details, /^获取版本列表失败：http:\/\/127\.0\.0\.1:9\//, details);
    await screenshot(browser, 'errors-en-version-list-details');
    await click(browser, '[data-test="version-empty"] [data-test="failure-retry"]');
    await waitFor(browser, '[data-test="version-empty"] [data-test="failure-text"]', 'the list asked again');

    // The type filter from the keyboard: its button focused, an arrow opens the list on the chosen
    // type, two steps down, Enter takes it. (One key at a time, as a player presses them.)
    await browser.execute(() => document.querySelector('[data-test="version-type-filter"] .app-select-button').focus());
    const marked = () =>
      browser.execute(() => document.querySelector('[data-test="version-type-filter"] .app-select-option.active')?.textContent.trim() ?? null);
    const seen = [];
    for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown']) {
      await browser.keys([key]);
      seen.push(await marked());
    }
    assert.deepEqual(seen, ['All', 'Release', 'Snapshot']);
    await browser.keys(['Enter']);
    const chosen = await (await browser.$('[data-test="version-type-filter"] .app-select-label')).getText();
    assert.equal(chosen, 'Snapshot');
    assert.equal(await exists(browser, '[data-test="version-type-filter"] .app-select-list'), false);

    // A new player's version drop-down says that nothing is installed and leads to Download.
    await click(browser, '[data-test="nav-home"]');
    await click(browser, '[data-test="version-select"] .app-select-button');
    await waitFor(browser, '[data-test="no-versions"]', 'the empty drop-down');
    await screenshot(browser, 'errors-en-no-versions');
    await click(browser, '[data-test="go-download"]');
    await waitFor(browser, '[data-test="content"][data-view="download"]', 'the download page');
  });
});

describe('errors: an installation no source delivers', () => {
  const GAME = '1.20.1';
  let game;
  let app;
  let browser;

  before(async () => {
    // The client's host is a closed port; the one mirror that answers lacks the file.
    game = await startHeldGame(GAME, { clientHost: 'http://127.0.0.1:9' });
    app = await startLauncher('errors-install', {
      env: (l) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(l.home, { install: game.installEndpoints() }), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    browser = app.browser;
    await waitFor(browser, '[data-test="nav-download"]', 'the sidebar');
  });

  after(async () => {
    if (app) await app.close();
    if (game) await game.close();
  });

  for (const locale of ['zh-CN', 'en']) {
    test(`the task card names the download host’s cause in ${locale}`, async () => {
      const catalog = CATALOGS[locale];
      await chooseLocale(browser, locale, '[data-test="nav-download"]');
      await click(browser, '[data-test="nav-download"]');
      await click(browser, `[data-test="version-row"][data-version="${GAME}"] [data-test="version-download"]`);
      await click(browser, '[data-test="config-start"]');
      const card = '[data-test="task-card"]';
      await browser.waitUntil(async () => (await browser.$(card).getAttribute('data-status')) === 'error', {
        timeout: 60_000,
        timeoutMsg: 'the installation did not end in its failure',
      });
      await settled(browser);
      await screenshot(browser, `errors-${locale}-install-unreachable`);
      const text = await textOf(browser, `${card} [data-test="task-error"] [data-test="failure-text"]`);
      const cause = [catalog.causes.refused, catalog.causes.noConnection].find((sentence) => text.endsWith(sentence));
      assert.ok(cause, `no cause of the unreachable host in "${text}"`);
      assert.ok(text.includes(catalog.contentErrors.allSourcesFailed.replace('{detail}', cause)), text);
      assert.doesNotMatch(text, RAW);
      if (locale === 'zh-CN') assert.doesNotMatch(text, ENGLISH);
      else assert.doesNotMatch(text, HAN);
    });
  }
});
