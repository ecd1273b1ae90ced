// A game launch through the real window's bridge: the stand-in game (a jar of our own, built from
// tests/launch/fixture_game) is laid out as the installed version "fixture", launched with the
// machine's Java, seen through its launch-status stages, and quit through its quit file with a chosen
// exit code. A launch whose Java cannot start is answered with the launcher's message; one whose
// library is missing and cannot be fetched is refused before Java starts, naming it, and the home
// page's launch card then offers to repair the version.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, recordEvents, recordedEvents, screenshot, startLauncher, textOf, waitForEvents } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { click } from '../lib/page-steps.js';
import { closeTaskPanel } from '../lib/task-panel.js';

const en = (await import('../../../frontend/src/locales/en.js')).default;

const FIXTURE_GAME = process.env.ORVEL_E2E_FIXTURE_GAME ?? '';
const missingGame = fs.existsSync(FIXTURE_GAME)
  ? false
  : `no fixture game jar at "${FIXTURE_GAME}" (the build found no JDK, or target orvel_launch_fixture_game was not built)`;

const EXIT_CODE = 7;

const VERSION = {
  id: 'fixture',
  mainClass: 'orvel.fixture.FixtureGame',
  arguments: { game: ['--username', '${auth_player_name}'], jvm: ['-cp', '${classpath}'] },
};

function isRunning(browser) {
  return invoke(browser, 'is_game_running');
}

async function saveSettings(browser, change) {
  const current = await invoke(browser, 'get_config');
  assert.equal(current.ok, true, current.message);
  const saved = await invoke(browser, 'save_config', { config: { ...current.value, ...change } });
  assert.equal(saved.ok, true, saved.message);
}

// The command line of a running process, split at its NUL bytes ([] once it is gone).
function commandLine(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter((a) => a !== '');
  } catch {
    return [];
  }
}

describe('launch', { skip: missingGame }, () => {
  let app;
  let browser;
  let files;

  before(async () => {
    app = await startLauncher('launch', {
      prepare(layout) {
        const dir = path.join(layout.gameDir, 'versions', 'fixture');
        fs.mkdirSync(dir, { recursive: true });
        fs.writeFileSync(path.join(dir, 'fixture.json'), JSON.stringify(VERSION));
        fs.copyFileSync(FIXTURE_GAME, path.join(dir, 'fixture.jar'));
        // The same game, its document naming a library the game folder lacks (and every source here
        // is closed).
        const missing = path.join(layout.gameDir, 'versions', 'needs-library');
        fs.mkdirSync(missing, { recursive: true });
        fs.writeFileSync(path.join(missing, 'needs-library.json'), JSON.stringify({
          ...VERSION, id: 'needs-library',
          libraries: [{ name: 'com.example:absent:1.0', downloads: { artifact: { path: 'com/example/absent/1.0/absent-1.0.jar',
            url: 'https://libraries.minecraft.net/com/example/absent/1.0/absent-1.0.jar', sha1: '0'.repeat(40) } } }],
        }));
        fs.copyFileSync(FIXTURE_GAME, path.join(missing, 'needs-library.jar'));
        // In HOME, not under "Application Support": java_args is split at spaces.
        files = {
          versionDir: dir,
          quit: path.join(layout.home, 'fixture-quit'),
          record: path.join(layout.home, 'fixture-args.bin'),
        };
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home) }),
    });
    browser = app.browser;
  });

  after(async () => {
    // A game left running by a failed step ends with its quit file instead of its one-minute wait.
    if (files) fs.writeFileSync(files.quit, '');
    if (app) await app.close();
  });

  test('the fixture game starts, is seen running, and its exit code reaches the page', async () => {
    await saveSettings(browser, {
      java_path: 'java',
      java_args: `-Dfixture.exit=${EXIT_CODE} -Dfixture.quit=${files.quit} -Dfixture.record=${files.record}`,
    });
    await recordEvents(browser, 'launch-status');
    assert.deepEqual(await isRunning(browser), { ok: true, value: false });

    const answer = await invoke(browser, 'launch_game', { version: 'fixture', username: 'Steve' });
    assert.deepEqual(answer, { ok: true, value: null });

    // Shown once the game's window is up (or after the launcher's window wait, on a slow machine).
    const started = await waitForEvents(browser, 'launch-status', 2, 120_000);
    assert.deepEqual(started[0], { stage: '正在启动 Minecraft...' });
    assert.equal(started[1].stage, '游戏已启动');
    const { pid } = started[1];
    assert.ok(Number.isInteger(pid) && pid > 0, `a process id: ${JSON.stringify(started[1])}`);
    const argv = commandLine(pid);
    assert.ok(argv.includes('orvel.fixture.FixtureGame'), `the process is the fixture game: ${argv.join(' ')}`);
    assert.deepEqual(await isRunning(browser), { ok: true, value: true });
    await screenshot(browser, 'launch-running');

    fs.writeFileSync(files.quit, '');
    const all = await waitForEvents(browser, 'launch-status', 3, 60_000);
    assert.deepEqual(all.slice(2), [{ stage: '游戏已退出', exit_code: EXIT_CODE }]);
    assert.deepEqual(await isRunning(browser), { ok: true, value: false });

    // The game's own record of its arguments: the player name from the request.
    const recorded = fs.readFileSync(files.record, 'utf8').split('\0');
    const at = recorded.indexOf('--username');
    assert.ok(at >= 0 && recorded[at + 1] === 'Steve', `--username Steve among ${JSON.stringify(recorded)}`);
  });

  test('a Java that cannot start is answered with the launcher message, and no game runs', async () => {
    const before = (await recordedEvents(browser, 'launch-status')).length;
    await saveSettings(browser, { java_path: path.join(files.versionDir, 'no-such-java') });
    const answer = await invoke(browser, 'launch_game', { version: 'fixture', username: 'Steve' });
    assert.equal(answer.ok, false);
    assert.match(answer.message, /^启动游戏失败: /);
    assert.match(answer.message, /请先安装 Java/);
    assert.deepEqual(await isRunning(browser), { ok: true, value: false });
    const events = (await recordedEvents(browser, 'launch-status')).slice(before);
    assert.deepEqual(events, [{ stage: '正在启动 Minecraft...' }], 'no started or exited stage for a game that never ran');
  });

  test('a library that cannot be fetched refuses the launch before Java starts, naming it', async () => {
    await saveSettings(browser, { java_path: 'java', java_args: `-Dfixture.quit=${files.quit}` });
    const before = (await recordedEvents(browser, 'launch-status')).length;
    const answer = await invoke(browser, 'launch_game', { version: 'needs-library', username: 'Steve' });
    assert.deepEqual(answer, {
      ok: false,
      message: '缺少 1 个游戏文件，无法启动，请修复该版本后重试: libraries/com/example/absent/1.0/absent-1.0.jar',
    });
    const events = (await recordedEvents(browser, 'launch-status')).slice(before);
    assert.equal(events.length, 1, JSON.stringify(events));
    assert.equal(events[0].stage, '正在补全游戏文件 (1 个)');
    assert.equal(events[0].reinstall.version, 'needs-library');
    assert.deepEqual(await isRunning(browser), { ok: true, value: false });
  });

  test('from the home page, the refused launch says what is missing and its card repairs the version', async () => {
    await saveSettings(browser, { java_path: 'java', java_args: `-Dfixture.quit=${files.quit}` });
    await browser.refresh();
    await click(browser, '[data-test="version-select"] .app-select-button');
    const options = await browser.$$('[data-test="version-select"] .app-select-option');
    for (const option of options) {
      if ((await option.getText()) !== 'needs-library') continue;
      await option.click();
      break;
    }
    assert.match(await textOf(browser, '[data-test="start-sub"]'), /needs-library/);
    await click(browser, '[data-test="start-game"]');

    await click(browser, '#task-panel-button');
    const card = '[data-test="task-card"][data-kind="launch"]';
    await browser.waitUntil(async () => (await browser.$(card).getAttribute('data-status')) === 'error', {
      timeout: 60_000,
      timeoutMsg: 'the launch card did not end in its failure',
    });
    // The player's language, the count and the file below the game folder as the back end named it.
    const expected = en.contentErrors.launchFilesMissing
      .replace('{count}', '1')
      .replace('{files}', 'libraries/com/example/absent/1.0/absent-1.0.jar');
    assert.equal(await textOf(browser, `${card} [data-test="task-error"] [data-test="failure-text"]`), expected);
    assert.equal(await textOf(browser, `${card} [data-test="task-repair"]`), en.downloadDetail.repair);
    await screenshot(browser, 'launch-missing-files');

    // The repair is the version's installation again: the launch card gives way to it.
    await click(browser, `${card} [data-test="task-repair"]`);
    await browser.waitUntil(() => browser.execute(() => {
      const cards = [...document.querySelectorAll('[data-test="task-card"]')];
      return cards.length === 1 && cards[0].dataset.kind !== 'launch';
    }), { timeout: 15_000, timeoutMsg: 'the repair did not queue the installation in place of the launch card' });
    assert.match(await textOf(browser, '[data-test="task-card"]'), /needs-library/);
    await screenshot(browser, 'launch-repair-queued');
    await closeTaskPanel(browser);
  });
});
