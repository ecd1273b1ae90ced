// A version with a missing library, as a returning player finds it: Start is refused because the file
// cannot be fetched from the address its document names; the refusal, shown where Start was pressed,
// offers Repair; the repair installs the version again from the version list (a loopback stand-in
// publishing the stand-in game), and Start then launches the game. Each step screenshotted.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, recordEvents, recordedEvents, screenshot, startLauncher, textOf } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { FIXTURE_GAME, missingGame } from '../lib/fixture-game.js';
import { installBrokenVersion, libraryPath, startRepairableGame } from '../lib/repairable-game.js';
import { chooseLocale, click, exists } from '../lib/page-steps.js';

const en = (await import('../../../frontend/src/locales/en.js')).default;
const VERSION = 'needs-library';

async function chooseVersion(browser, name) {
  await click(browser, '[data-test="version-select"] .app-select-button');
  for (const option of await browser.$$('[data-test="version-select"] .app-select-option')) {
    if ((await option.getText()) !== name) continue;
    await option.click();
    return;
  }
  assert.fail(`no version ${name} to choose`);
}

describe('repair', { skip: missingGame }, () => {
  let game;
  let app;
  let browser;
  let layout;
  let quit;

  before(async () => {
    game = await startRepairableGame(VERSION, FIXTURE_GAME);
    app = await startLauncher('repair', {
      prepare(l) {
        installBrokenVersion(l.gameDir, VERSION, FIXTURE_GAME);
        quit = path.join(l.home, 'fixture-quit');
      },
      env: (l) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(l.home, { install: game.installEndpoints() }), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    browser = app.browser;
    layout = app.layout;
  });

  after(async () => {
    if (quit) fs.writeFileSync(quit, '');
    if (app) await app.close();
    if (game) await game.close();
  });

  test('Start is refused for the missing library, Repair stands in the refusal, and Start then works', async () => {
    const current = await invoke(browser, 'get_config');
    assert.equal(current.ok, true, current.message);
    const saved = await invoke(browser, 'save_config', {
      config: { ...current.value, java_path: 'java', java_args: `-Dfixture.quit=${quit}` },
    });
    assert.equal(saved.ok, true, saved.message);
    await chooseLocale(browser, 'en', '[data-test="start-game"]');
    await chooseVersion(browser, VERSION);
    assert.match(await textOf(browser, '[data-test="start-sub"]'), new RegExp(VERSION));

    // Start: the launch cannot fetch the library and is refused; the toast says so, with Repair.
    await click(browser, '[data-test="start-game"]');
    await browser.waitUntil(() => exists(browser, '[data-test="toast"] [data-test="toast-action"]'), {
      timeout: 60_000,
      timeoutMsg: 'the refusal showed no Repair where Start was pressed',
    });
    const refusal = await textOf(browser, '[data-test="toast"] [data-test="toast-text"]');
    const missing = en.contentErrors.launchFilesMissing.replace('{count}', '1').replace('{files}', `libraries/${'com/example/absent/1.0/absent-1.0.jar'}`);
    assert.equal(refusal, en.home.launchFailed.replace('{msg}', missing));
    assert.equal(await textOf(browser, '[data-test="toast-action"]'), en.downloadDetail.repair);
    assert.equal(fs.existsSync(libraryPath(layout.gameDir)), false);
    await screenshot(browser, 'repair-refused');

    // Repair, from the toast: the version is installed again, with its library.
    await recordEvents(browser, 'download-progress');
    await click(browser, '[data-test="toast-action"]');
    // The refusal's toast gives way (it fades out) to the one that says what happens now.
    const toastTexts = () => browser.execute(() => [...document.querySelectorAll('[data-test="toast-text"]')].map((e) => e.textContent.trim()));
    const queued = en.home.repairQueued.replace('{v}', VERSION);
    await browser.waitUntil(async () => JSON.stringify(await toastTexts()) === JSON.stringify([queued]), {
      timeout: 10_000,
      timeoutMsg: 'the repair did not say that it runs',
    });
    assert.equal(await exists(browser, '[data-test="toast-action"]'), false);
    await screenshot(browser, 'repair-running');
    await browser.waitUntil(async () => (await recordedEvents(browser, 'download-progress')).some((e) => e.stage === '下载完成'), {
      timeout: 120_000,
      timeoutMsg: 'the repair did not complete',
    });
    assert.equal(fs.existsSync(libraryPath(layout.gameDir)), true);
    assert.ok(game.requests.includes('/libs/com/example/absent/1.0/absent-1.0.jar'), game.requests.join('\n'));

    // Start again: the game starts.
    await recordEvents(browser, 'launch-status');
    await browser.waitUntil(async () => !(await browser.$('[data-test="start-game"]').getAttribute('disabled')), {
      timeout: 10_000,
      timeoutMsg: 'Start stayed off after the repair',
    });
    await click(browser, '[data-test="start-game"]');
    await browser.waitUntil(async () => (await recordedEvents(browser, 'launch-status')).some((e) => e.stage === '游戏已启动'), {
      timeout: 120_000,
      timeoutMsg: 'the repaired version did not start',
    });
    assert.equal(await textOf(browser, '[data-test="start-game"] .start-label'), en.home.gameRunning);
    await screenshot(browser, 'repair-started');

    fs.writeFileSync(quit, '');
    await browser.waitUntil(async () => (await recordedEvents(browser, 'launch-status')).some((e) => e.stage === '游戏已退出'), {
      timeout: 60_000,
      timeoutMsg: 'the game did not end',
    });
  });
});
