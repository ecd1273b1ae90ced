// The version page and the crash dialog in the real window: a game that exits badly opens the dialog
// over a real crash report placed in the version's folder, and a version is renamed and deleted from
// the version page, on disk too.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { screenshot, startLauncher, textOf } from '../lib/harness.js';
import { installFixtureVersion, missingGame } from '../lib/fixture-game.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';

// Real crash reports written by others, beside the project (never copied into it).
const REAL = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../shared/fixtures/real');
const CRASH_REPORT = path.join(REAL, '4-crash-logs/hmcl-crash-report/mod/customnpc.txt');
// Without them the crash-dialog test skips, except where they are required (CI), where it fails.
const fixturesRequired = !['', '0'].includes(process.env.ORVEL_REQUIRE_REAL_FIXTURES ?? '');
const missingReport = fs.existsSync(CRASH_REPORT) || fixturesRequired ? false : `no real crash report at ${CRASH_REPORT}`;

async function click(browser, selector) {
  const el = await browser.$(selector);
  await el.waitForClickable({ timeout: 15_000 });
  await el.click();
}

describe('versions', { skip: missingGame }, () => {
  let app;
  let browser;
  let layout;
  let quit;

  before(async () => {
    app = await startLauncher('versions', {
      prepare(l) {
        layout = l;
        for (const id of ['fixture', 'extra']) installFixtureVersion(l.gameDir, id, ['--username', '${auth_player_name}']);
        if (fs.existsSync(CRASH_REPORT)) {
          const reports = path.join(l.gameDir, 'versions', 'fixture', 'crash-reports');
          fs.mkdirSync(reports, { recursive: true });
          fs.copyFileSync(CRASH_REPORT, path.join(reports, 'crash-2024-05-01_10.00.00-client.txt'));
        }
        quit = path.join(l.home, 'fixture-quit');
        // The game exits with 1 as soon as it is up; the player name is typed on the home page.
        fs.writeFileSync(l.configFile, JSON.stringify({
          username: 'Steve', max_memory: 512, use_rosetta: false, java_path: 'java',
          java_args: `-Dfixture.exit=1 -Dfixture.quit=${quit}`,
        }));
        fs.writeFileSync(quit, '');
      },
      env: (l) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(l.home) }),
    });
    browser = app.browser;
  });

  after(async () => {
    if (app) await app.close();
  });

  test('a game that exits badly opens the crash dialog with the report explained', { skip: missingReport }, async () => {
    assert.ok(fs.existsSync(CRASH_REPORT), `the shared real fixtures are missing: ${CRASH_REPORT}`);
    // Both versions are installed; the one with the crash report is chosen in the home page's list.
    await browser.waitUntil(() => textOf(browser, '[data-test="start-sub"]').then((t) => /fixture|extra/.test(t)), {
      timeout: 15_000,
      timeoutMsg: 'the home page did not select an installed version',
    });
    await click(browser, '[data-test="version-select"] .app-select-button');
    const options = await browser.$$('[data-test="version-select"] .app-select-option');
    for (const option of options) if ((await option.getText()) === 'fixture') await option.click();
    assert.match(await textOf(browser, '[data-test="start-sub"]'), /fixture/);
    await screenshot(browser, 'home-offline');
    await click(browser, '[data-test="start-game"]');
    await browser.waitUntil(() => textOf(browser, '[data-test="crash-sentence"]').then((t) => t !== '(missing)'), {
      timeout: 120_000,
      timeoutMsg: 'the crash dialog did not show an analysis',
    });
    const sentence = await textOf(browser, '[data-test="crash-sentence"]');
    // The report's ticking entity, by its own name, at its coordinates.
    assert.match(sentence, /复仇马魂/);
    assert.match(sentence, /99942\.59, 4\.00, 100000\.98/);
    await screenshot(browser, 'crash-dialog');
    await click(browser, '[data-test="crash-ok"]');
    assert.equal(await textOf(browser, '[data-test="crash-dialog"]'), '(missing)');
  });

  test('a version is renamed and then deleted from the version page', async () => {
    await click(browser, '[data-test="nav-version"]');
    await browser.waitUntil(
      () => browser.execute(() => [...document.querySelectorAll('[data-test="version-card"]')].map((c) => c.dataset.name).sort().join()),
      { timeout: 15_000 },
    );
    await screenshot(browser, 'version-list');
    await click(browser, '[data-test="version-card"][data-name="extra"] [data-test="version-manage"]');
    const input = await browser.$('[data-test="rename-input"]');
    await input.waitForExist({ timeout: 10_000 });
    await input.clearValue();
    await input.setValue('extra-renamed');
    await screenshot(browser, 'version-manage');
    await click(browser, '[data-test="rename-button"]');
    await browser.$('[data-test="version-card"][data-name="extra-renamed"]').waitForExist({ timeout: 15_000 });
    const versions = path.join(layout.gameDir, 'versions');
    assert.ok(fs.existsSync(path.join(versions, 'extra-renamed', 'extra-renamed.json')));
    assert.ok(!fs.existsSync(path.join(versions, 'extra')));

    await click(browser, '[data-test="version-card"][data-name="extra-renamed"] [data-test="version-manage"]');
    await click(browser, '[data-test="delete-version"]');
    assert.ok(fs.existsSync(path.join(versions, 'extra-renamed')), 'one click only arms the delete');
    await screenshot(browser, 'version-delete-armed');
    await click(browser, '[data-test="delete-version"]');
    await browser.$('[data-test="version-card"][data-name="extra-renamed"]').waitForExist({ reverse: true, timeout: 15_000 });
    assert.ok(!fs.existsSync(path.join(versions, 'extra-renamed')));
    assert.deepEqual(
      await browser.execute(() => [...document.querySelectorAll('[data-test="version-card"]')].map((c) => c.dataset.name)),
      ['fixture'],
    );
  });
});
