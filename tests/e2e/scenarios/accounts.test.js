// A Microsoft sign-in in the real window against the fake account services: the home page shows the
// code and the address, polls until the sign-in is done and shows the player; the fixture game then
// starts with the stored identity (the task panel's launch card following it), a restart renews the
// sign-in in the background, and the player signs out; in French, a sign-in that Microsoft slows down
// and lets expire says so, and a retry signs in. The tokens live in the session's keyring, never in
// the settings file, what the page reads, the launch stages or the launcher's output.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { cspViolations, invoke, recordEvents, screenshot, startLauncher, textOf, waitForEvents, watchCsp } from '../lib/harness.js';
import { installFixtureVersion, missingGame } from '../lib/fixture-game.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { FAKE_PLAYER, startAccountServices } from '../lib/account-services.js';
import { closeTaskPanel } from '../lib/task-panel.js';

const fr = (await import('../../../frontend/src/locales/fr.js')).default;

// The launcher's item in the keyring of this run's D-Bus session, or null.
function keyringItem(account) {
  const found = spawnSync('secret-tool', ['lookup', 'service', 'com.quendry.orvel', 'account', account], { encoding: 'utf8' });
  return found.status === 0 && found.stdout !== '' ? found.stdout : null;
}

async function byTest(browser, name) {
  return browser.$(`[data-test="${name}"]`);
}

async function waitForText(browser, name, expected, timeout = 30_000) {
  let seen = '';
  await browser.waitUntil(
    async () => {
      seen = await textOf(browser, `[data-test="${name}"]`);
      return seen === expected;
    },
    { timeout, interval: 200, timeoutMsg: `[data-test="${name}"] did not read ${JSON.stringify(expected)} (it read ${JSON.stringify(seen)})` },
  );
}

describe('accounts', { skip: missingGame }, () => {
  let fake;
  let app;
  let browser;
  let files;
  const firstLogs = [];
  let launchStages = [];

  before(async () => {
    fake = await startAccountServices({ pendingPolls: 1 });
    app = await startLauncher('accounts', {
      prepare(layout) {
        installFixtureVersion(layout.gameDir, 'fixture', [
          '--username', '${auth_player_name}', '--uuid', '${auth_uuid}', '--accessToken', '${auth_access_token}',
        ]);
        files = {
          config: layout.configFile,
          quit: path.join(layout.home, 'fixture-quit'),
          record: path.join(layout.home, 'fixture-args.bin'),
        };
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home, { accounts: fake.endpoints }) }),
    });
    browser = app.browser;
    firstLogs.push(app.logPath);
  });

  after(async () => {
    if (files) fs.writeFileSync(files.quit, '');
    if (app) await app.close();
    if (fake) await fake.close();
  });

  test('the home page signs in by device code and shows the player', async () => {
    await watchCsp(browser);
    await (await byTest(browser, 'mode-online')).click();
    await waitForText(browser, 'device-code', 'E2E-CODE');
    const address = await (await byTest(browser, 'verify-url')).getText();
    assert.ok(address.includes(`${fake.endpoints.microsoft_login.replace('/ms', '')}/link`), address);
    await screenshot(browser, 'home-sign-in-code');

    // Leaving the page and coming back shows the same sign-in, still polled by its one loop.
    await (await byTest(browser, 'nav-settings')).click();
    await (await byTest(browser, 'settings-page')).waitForExist({ timeout: 10_000 });
    await (await byTest(browser, 'nav-home')).click();
    await waitForText(browser, 'device-code', 'E2E-CODE', 10_000);
    assert.equal(await (await byTest(browser, 'sign-in-microsoft')).isExisting(), false);

    // One pending answer, the page's 5-second pause, then the sign-in.
    await waitForText(browser, 'player-name-text', FAKE_PLAYER.name);
    // The face comes from the avatar service by profile id. The window's content-security policy takes
    // pictures from https addresses only, so the loopback fake's is refused and the placeholder stands in.
    await browser.waitUntil(
      () => browser.execute(() => document.querySelector('[data-test="player-face-placeholder"]') !== null),
      { timeout: 10_000, timeoutMsg: 'the refused face did not give way to the placeholder' },
    );
    const faceAddress = `${fake.endpoints.avatar_service}/face/128/${FAKE_PLAYER.id}`;
    const refused = await cspViolations(browser);
    assert.ok(refused.some((v) => v.startsWith('img-src') && v.includes(faceAddress)), JSON.stringify(refused));
    assert.match(await textOf(browser, '[data-test="greeting"]'), new RegExp(FAKE_PLAYER.name));
    await screenshot(browser, 'home-signed-in');

    const config = await invoke(browser, 'get_config');
    assert.equal(config.value.ms_username, FAKE_PLAYER.name);
    assert.equal(config.value.ms_uuid, FAKE_PLAYER.id);
    assert.equal(config.value.username, FAKE_PLAYER.name);
    assert.ok(!('ms_access_token' in config.value) && !('ms_refresh_token' in config.value));
    const file = fs.readFileSync(files.config, 'utf8');
    assert.ok(!file.includes(FAKE_PLAYER.accessToken) && !file.includes(FAKE_PLAYER.refreshToken), file);
    assert.equal(keyringItem('ms_access_token'), FAKE_PLAYER.accessToken);
    assert.equal(keyringItem('ms_refresh_token'), FAKE_PLAYER.refreshToken);
    const polls = fake.requests.filter((r) => r.path.endsWith('/oauth2/v2.0/token'));
    assert.equal(polls.length, 2);
  });

  test('the fixture game starts with the stored identity', async () => {
    const current = await invoke(browser, 'get_config');
    const saved = await invoke(browser, 'save_config', {
      config: { ...current.value, java_path: 'java', java_args: `-Dfixture.quit=${files.quit} -Dfixture.record=${files.record}` },
    });
    assert.equal(saved.ok, true, saved.message);
    await recordEvents(browser, 'launch-status');
    await (await byTest(browser, 'start-game')).click();
    const started = await waitForEvents(browser, 'launch-status', 2, 120_000);
    assert.equal(started[1].stage, '游戏已启动');
    const recorded = fs.readFileSync(files.record, 'utf8').split('\0');
    const after = (flag) => recorded[recorded.indexOf(flag) + 1];
    assert.equal(after('--username'), FAKE_PLAYER.name);
    assert.equal(after('--uuid'), FAKE_PLAYER.id);
    assert.equal(after('--accessToken'), FAKE_PLAYER.accessToken);
    await screenshot(browser, 'home-game-running');

    // The home page's launch phases reached the task panel: the launch card follows the game up.
    await (await byTest(browser, 'task-strip')).$('#task-panel-button').click();
    const card = '[data-test="task-card"][data-kind="launch"]';
    await browser.$(`${card}[data-status="completed"]`).waitForExist({ timeout: 10_000 });
    assert.equal(await textOf(browser, `${card} [data-test="task-stage"]`), 'Game launched');
    assert.match(await textOf(browser, `${card} .card-title`), /fixture/);
    await screenshot(browser, 'home-launch-task');
    await closeTaskPanel(browser);
    fs.writeFileSync(files.quit, '');
    const all = await waitForEvents(browser, 'launch-status', 3, 60_000);
    assert.deepEqual(all[2], { stage: '游戏已退出', exit_code: 0 });
    launchStages = all;
    assert.equal(await (await byTest(browser, 'crash-dialog')).isExisting(), false);
  });

  test('after a restart the stored sign-in is renewed in the background and the page opens signed in', async () => {
    const refreshesBefore = fake.requests.filter((r) => r.body.includes('grant_type=refresh_token')).length;
    await app.close({ keepHome: true });
    app = await startLauncher('accounts-restart', {
      home: app.layout.home,
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home, { accounts: fake.endpoints }) }),
    });
    browser = app.browser;
    await waitForText(browser, 'player-name-text', FAKE_PLAYER.name);
    await browser.waitUntil(
      () => fake.requests.filter((r) => r.body.includes('grant_type=refresh_token')).length > refreshesBefore,
      { timeout: 30_000, timeoutMsg: 'no refresh of the stored sign-in after the restart' },
    );
    const refresh = fake.requests.filter((r) => r.body.includes('grant_type=refresh_token')).at(-1);
    assert.equal(new URLSearchParams(refresh.body).get('refresh_token'), FAKE_PLAYER.refreshToken, "the keyring's token");
  });

  test('signing out clears the stored sign-in and the keyring', async () => {
    await (await byTest(browser, 'logout')).click();
    const signIn = await byTest(browser, 'sign-in-microsoft');
    await signIn.waitForExist({ timeout: 10_000 });
    const config = await invoke(browser, 'get_config');
    assert.ok(!('ms_username' in config.value) && !('ms_uuid' in config.value), JSON.stringify(config.value));
    assert.equal(config.value.username, FAKE_PLAYER.name, 'the player name stays');
    // The page shows the signed-out state at once and does not wait for the command: the settings
    // file and the keyring follow when the sign-out's write is done.
    const fileSignedOut = () => {
      const file = JSON.parse(fs.readFileSync(files.config, 'utf8'));
      return !('ms_uuid' in file) && !('ms_username' in file);
    };
    await browser.waitUntil(async () => fileSignedOut(), {
      timeout: 15_000,
      interval: 100,
      timeoutMsg: `the settings file still names the account: ${fs.readFileSync(files.config, 'utf8')}`,
    });
    assert.equal(keyringItem('ms_access_token'), null);
    assert.equal(keyringItem('ms_refresh_token'), null);
    await screenshot(browser, 'home-signed-out');
  });

  test('in French, a slowed-down sign-in that expires says so, and a retry signs in', async () => {
    const current = await invoke(browser, 'get_config');
    assert.equal((await invoke(browser, 'save_config', { config: { ...current.value, language: 'fr' } })).ok, true);
    await browser.refresh();
    await (await byTest(browser, 'home-page')).waitForExist({ timeout: 30_000 });
    assert.equal(await textOf(browser, '[data-test="mode-online"]'), fr.home.online);
    assert.equal(await textOf(browser, '[data-test="mode-offline"]'), fr.home.offline);

    // Choosing the Microsoft account starts the sign-in.
    fake.scriptPolls(['slow_down', 'expired_token']);
    const before = fake.requests.length;
    await (await byTest(browser, 'mode-online')).click();
    await waitForText(browser, 'device-code', 'E2E-CODE');
    await waitForText(browser, 'device-code-message', fr.home.waitingForAuth);
    assert.equal(await textOf(browser, '[data-test="copy-code"]'), fr.home.copyCode);
    assert.equal(await textOf(browser, '[data-test="open-web"]'), fr.home.openWeb);
    assert.ok((await textOf(browser, '[data-test="verify-url"]')).startsWith(fr.home.verifyUrl.replace('{url}', '')));
    await screenshot(browser, 'home-sign-in-code-fr');

    // slow_down is a pending answer: the next poll comes 5 seconds later and finds the code expired.
    await browser.waitUntil(() => textOf(browser, '[data-test="auth-error"] [data-test="failure-text"]').then((t) => t === fr.accountErrors.deviceCodeExpired), {
      timeout: 20_000,
      timeoutMsg: 'the expired code was not reported',
    });
    assert.equal(await textOf(browser, '[data-test="auth-error"] [data-test="failure-retry"]'), fr.common.retry);
    const polls = fake.requests.slice(before).filter((r) => r.path.endsWith('/oauth2/v2.0/token'));
    assert.equal(polls.length, 2);
    assert.ok(polls[1].at - polls[0].at >= 4900, `polled again after ${polls[1].at - polls[0].at} ms`);
    await screenshot(browser, 'home-sign-in-expired-fr');

    await (await browser.$('[data-test="auth-error"] [data-test="failure-retry"]')).click();
    await waitForText(browser, 'player-name-text', FAKE_PLAYER.name);
    assert.equal(await textOf(browser, '[data-test="logout"]'), fr.home.logout);
    assert.equal(await textOf(browser, '[data-test="start-game"] .start-label'), fr.home.startGame);
    await screenshot(browser, 'home-signed-in-fr');
  });

  test("no token reaches the launcher's output or the launch stages", async () => {
    const events = JSON.stringify(launchStages);
    const lines = [app.logPath, ...firstLogs].flatMap((file) => fs.readFileSync(file, 'utf8').split('\n'));
    for (const token of [FAKE_PLAYER.accessToken, FAKE_PLAYER.refreshToken, 'fake-ms-access', 'fake-xbl', 'fake-xsts']) {
      assert.ok(!events.includes(token), `${token} in the launch stages`);
      // The stand-in game prints its own arguments ("arg: ..."); everything else is the launcher's.
      const leaked = lines.filter((line) => line.includes(token) && !line.startsWith('arg: '));
      assert.deepEqual(leaked, [], `${token} in the launcher's output`);
    }
  });
});
