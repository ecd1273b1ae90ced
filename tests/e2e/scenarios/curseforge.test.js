// CurseForge in the real window, as a new player meets it: a mod search on CurseForge before any key
// is set fails and says so, a key typed on the settings page is saved, and the very next CurseForge
// search, with nothing restarted, carries that key to the service and shows its answer; once the key
// is removed again the next search has none to send. The service is the loopback fake, which like
// CurseForge refuses a request without a key. The keyring is the whole run's, so the key never
// outlives this file.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';

import { screenshot, startLauncher } from '../lib/harness.js';
import { startContentServices } from '../lib/content-services.js';

const KEY = 'cf-e2e-typed-key';

describe('curseforge key', () => {
  let services;
  let app;
  let browser;

  before(async () => {
    services = await startContentServices({
      curseforge: { 420561: { name: 'Mclogs', summary: 'Share your logs with one command', downloads: 1_234_567, files: { 5001234: 'mclogs-1.0.jar' } } },
    });
    app = await startLauncher('curseforge', {
      prepare(layout) {
        fs.mkdirSync(layout.gameDir, { recursive: true });
        fs.writeFileSync(layout.configFile, JSON.stringify({ username: 'Player', max_memory: 2048, use_rosetta: false, language: 'en' }));
      },
      // No key from the environment: only the settings page's may reach the service.
      env: (layout) => ({ ORVEL_ENDPOINTS: services.endpointsFile(layout.home), CURSEFORGE_API_KEY: '', ZOD_CURSEFORGE_API_KEY: '' }),
    });
    browser = app.browser;
    await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('.menu-entry').length > 0), {
      timeout: 30_000,
      timeoutMsg: 'the frame did not draw its sidebar',
    });
  });

  after(async () => {
    if (app) await app.close();
    if (services) await services.close();
    // Should a step have failed before the key was removed, the later scenarios still start without one.
    spawnSync('secret-tool', ['clear', 'service', 'com.quendry.orvel', 'account', 'curseforge_api_key']);
  });

  const click = (selector) => browser.$(selector).click();
  const searches = () => services.requests.filter((r) => r.path === '/curseforge/v1/mods/search');
  async function chooseSource(label) {
    await click('[data-test="filter-source"] .app-select-button');
    const option = await browser.$('[data-test="filter-source"]').$(`.app-select-option=${label}`);
    await option.waitForClickable({ timeout: 10_000 });
    await option.click();
  }
  async function openModSearchOnCurseForge() {
    await click('[data-test="nav-download"]');
    await click('[data-test="section-mod"]');
    await browser.$('[data-test="content-search"]').waitForExist({ timeout: 30_000 });
    await chooseSource('CurseForge');
  }
  async function openSettingsAtTheKey() {
    await click('[data-test="nav-settings"]');
    await browser.waitUntil(() => browser.execute(() => document.querySelector('[data-test="settings-page"]')?.dataset.loaded === 'true'), {
      timeout: 30_000,
      timeoutMsg: 'the settings page did not read the settings',
    });
    await browser.execute((sel) => document.querySelector(sel).scrollIntoView({ block: 'start' }), '[data-test="curseforge-key"]');
  }
  async function toast(text) {
    await browser.waitUntil(() => browser.execute((t) => [...document.querySelectorAll('.toast')].some((e) => e.textContent.includes(t)), text), {
      timeout: 20_000,
      timeoutMsg: `no toast "${text}"`,
    });
  }
  async function waitForText(selector, what) {
    let seen = [];
    await browser.waitUntil(
      async () => {
        seen = await browser.execute((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.trim()), selector);
        return seen.length > 0;
      },
      { timeout: 30_000, interval: 150, timeoutMsg: `${what} (seen: ${JSON.stringify(seen)})` },
    );
    return seen;
  }

  test('without a key a CurseForge search fails and nothing keyless reaches the service', async () => {
    await openModSearchOnCurseForge();
    // A build may carry a default key of its own and find the mod; without one the search fails
    // before anything is sent.
    await waitForText('[data-test="content-error"], [data-test="content-card"]', 'the search answer');
    if (searches().length === 0) assert.equal((await waitForText('[data-test="content-error"]', 'the search failure')).length, 1);
    for (const request of searches()) assert.ok(request.headers['x-api-key'], 'a CurseForge request without a key');
    await screenshot(browser, 'curseforge-search-without-key');
  });

  test('the key saved on the settings page is sent by the next search, with nothing restarted', async () => {
    await openSettingsAtTheKey();
    await browser.execute((sel, text) => {
      const field = document.querySelector(sel);
      field.value = text;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, '[data-test="curseforge-key-input"]', `  ${KEY} `);
    await click('[data-test="curseforge-key-save"]');
    await toast('CurseForge API key saved');

    const before = searches().length;
    await openModSearchOnCurseForge();
    const cards = await waitForText('[data-test="content-card"]', 'the CurseForge answer');
    assert.ok(cards[0].includes('Mclogs'), cards[0]);
    const sent = searches().slice(before);
    assert.ok(sent.length > 0, 'no CurseForge search after the key was saved');
    for (const request of sent) assert.equal(request.headers['x-api-key'], KEY);
    assert.match(sent.at(-1).query, /gameId=432/);
    await screenshot(browser, 'curseforge-search-with-saved-key');
  });

  test('once the key is removed the next search sends it no more', async () => {
    await openSettingsAtTheKey();
    await click('[data-test="curseforge-key-remove"]');
    await toast('CurseForge API key removed');
    const before = searches().length;
    await openModSearchOnCurseForge();
    await waitForText('[data-test="content-error"], [data-test="content-card"]', 'the search answer');
    for (const request of searches().slice(before)) assert.notEqual(request.headers['x-api-key'], KEY);
  });
});
