// Self-update in the real window, from a launcher installed the way a player installs it: the release
// archive scripts/package.sh makes, unpacked into a temporary folder. The release notes at a first
// start; the update found (a second archive of the script's, holding the test build's newer launcher,
// orvel-launcher-next), downloaded with its stages in the dialog, and applied, the helper replacing
// the install folder with the new package's and starting the launcher now there, which counts itself
// current while the service goes on offering the same newest version; and a copy that fails, after
// which the old launcher, still in place, starts and reports it, and no later start applies that
// version on its own again until the player retries.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { invoke, recordEvents, recordedEvents, removeHome, screenshot, startLauncher } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { chooseLocale } from '../lib/page-steps.js';
import { installPackage, processesRunning, releasePackage, sha256, startUpdateService, updatePackage } from '../lib/fake-update.js';

const BINARY = process.env.ORVEL_E2E_BINARY;
// The test build's same launcher with its version texts raised to the update's.
const NEXT_BINARY = path.join(path.dirname(BINARY), 'orvel-launcher-next');
const LATEST = 'v1.0 beta 4';
// The releases as the package script names them: the one installed, and the update.
const INSTALLED = '1.0.0-beta.3';
const RAISED = '1.0.0-beta.4';
const PACKAGE_FILES = ['.orvel-install', 'orvel-launcher', 'orvel-launcher.desktop', 'orvel-launcher.png'];
const SETTINGS = { username: 'Player', max_memory: 2048, use_rosetta: false, language: 'zh-CN' };

// The service's answer: a newer version and this machine's package.
const answerFor = (zip) => (base) => ({
  version: {
    latest: LATEST,
    channel: 'beta',
    beta_download: `${base}/download`,
    update: { 'linux-x86_64': { url: `${base}/pkg/update.zip`, sha256: sha256(zip), size: zip.length } },
  },
});

function writeSettings(layout, extra) {
  fs.mkdirSync(layout.gameDir, { recursive: true });
  fs.writeFileSync(layout.configFile, JSON.stringify({ ...SETTINGS, ...extra }, null, 2), { mode: 0o600 });
}

const dialogPhase = (browser) =>
  browser.execute(() => document.querySelector('[data-test="update-dialog"]')?.dataset.phase ?? null);

async function waitForPhase(browser, wanted, timeout = 60_000) {
  let seen = null;
  await browser.waitUntil(
    async () => {
      seen = await dialogPhase(browser);
      return seen === wanted;
    },
    { timeout, interval: 50, timeoutMsg: `the update dialog never reached "${wanted}" (last seen: ${seen})` },
  );
}

async function waitForFile(file, predicate = () => true, timeout = 60_000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (fs.existsSync(file) && predicate(fs.readFileSync(file, 'utf8'))) return fs.readFileSync(file, 'utf8');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${file} did not come as expected: ${fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : 'missing'}`);
}

// Widths, in ems, of the apostrophe in the release notes' subtitle and of an opening quotation mark
// set in the root's font for each language: Chinese and Japanese set it full-width, the others not.
const markWidths = (browser) =>
  browser.execute(() => {
    const subtitle = document.querySelector('#whats-new-dialog .frame-dialog-subtitle');
    const text = subtitle.firstChild;
    const at = text.textContent.indexOf('’');
    const range = document.createRange();
    range.setStart(text, at);
    range.setEnd(text, at + 1);
    const apostrophe = range.getBoundingClientRect().width / parseFloat(getComputedStyle(subtitle).fontSize);
    const root = document.documentElement;
    const shown = root.lang;
    const quote = {};
    for (const lang of ['en', 'fr', 'ko', 'zh-CN', 'zh-HK', 'ja']) {
      root.lang = lang;
      const probe = document.createElement('span');
      probe.style.fontSize = '20px';
      probe.textContent = '“';
      document.body.appendChild(probe);
      quote[lang] = probe.getBoundingClientRect().width / 20;
      probe.remove();
    }
    root.lang = shown;
    return { apostrophe, quote };
  });

// The log's texts without their time stamps.
const logTexts = (text) => text.split('\n').filter(Boolean).map((line) => line.replace(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d /, ''));

// Waits for the processes running `executable` and ends them by their ids.
async function endRunning(executable, timeout = 30_000) {
  const deadline = Date.now() + timeout;
  let running = processesRunning(executable);
  while (running.length === 0 && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    running = processesRunning(executable);
  }
  for (const pid of running) process.kill(pid, 'SIGTERM');
  return running;
}

describe('self-update', () => {
  let work;
  let installed;
  let raised;
  let unpacked;

  before(() => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'orvel-e2e-update-'));
    const out = path.join(work, 'dist');
    assert.ok(fs.existsSync(NEXT_BINARY), `no ${NEXT_BINARY} (build the orvel-launcher-next target, tests on)`);
    installed = releasePackage({ build: path.dirname(BINARY), version: INSTALLED, out });
    raised = releasePackage({ build: path.dirname(BINARY), executable: 'orvel-launcher-next', version: RAISED, out });
    unpacked = installPackage(installed.file, path.join(work, 'look'));
  });
  after(() => {
    if (work) removeHome(work);
  });

  test('the release notes show at a first start and not after they were closed', async () => {
    const app = await startLauncher('update-notes', {
      releaseNotes: 'keep',
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    try {
      const { browser } = app;
      const dialog = await browser.$('#whats-new-dialog');
      await dialog.waitForDisplayed({ timeout: 30_000 });
      assert.equal(await (await browser.$('[data-test="whats-new-title"]')).getText(), 'Orvel v1.0 beta 3');
      assert.equal(await (await browser.$('[data-test="whats-new-got-it"]')).getText(), 'Got it');
      const marks = await markWidths(browser);
      assert.ok(marks.apostrophe < 0.5, `the apostrophe of "What’s new" is ${marks.apostrophe} em wide`);
      for (const lang of ['en', 'fr', 'ko']) assert.ok(marks.quote[lang] < 0.6, `${lang}: ${JSON.stringify(marks.quote)}`);
      for (const lang of ['zh-CN', 'zh-HK', 'ja']) assert.ok(marks.quote[lang] > 0.95, `${lang}: ${JSON.stringify(marks.quote)}`);
      await screenshot(browser, 'whats-new');
      await (await browser.$('[data-test="whats-new-got-it"]')).click();
      await dialog.waitForDisplayed({ reverse: true, timeout: 10_000 });
      const version = await invoke(browser, 'get_app_version');
      await browser.waitUntil(async () => (await invoke(browser, 'get_config')).value.last_seen_version === version.value, {
        timeout: 10_000,
        timeoutMsg: 'the seen version was never stored',
      });
      // The update check could not reach its (closed) service: no update dialog.
      assert.equal(await dialogPhase(browser), null);
    } finally {
      await app.close();
    }
  });

  test('the package script makes an archive that unpacks into an installation of its version', () => {
    for (const pkg of [installed, raised]) {
      assert.equal(pkg.sha256, sha256(pkg.bytes), pkg.printed);
      assert.match(pkg.printed, new RegExp(`"linux_x86_64_zip_sha256": "${pkg.sha256}"`));
      assert.match(pkg.printed, new RegExp(`"linux_x86_64_zip_size": ${pkg.bytes.length}$`, 'm'));
    }
    assert.equal(path.basename(raised.file), `orvel-launcher-${RAISED}-linux-x86_64.zip`);
    // The raised package holds another launcher than the installed one, not the same with a new name.
    const newer = installPackage(raised.file, path.join(work, 'look-raised'));
    assert.equal(fs.readFileSync(path.join(newer.folder, '.orvel-install'), 'utf8'), `${RAISED}\n`);
    assert.ok(!fs.readFileSync(newer.executable).equals(fs.readFileSync(unpacked.executable)), 'both packages hold the same launcher');
    // The script packs a launcher under its own version only.
    assert.throws(
      () => releasePackage({ build: path.dirname(BINARY), executable: 'orvel-launcher-next', version: INSTALLED, out: path.join(work, 'refused') }),
      (err) => err.stderr.includes(`package: orvel-launcher-next is version ${RAISED}, not ${INSTALLED}`),
    );
    assert.ok(!fs.existsSync(path.join(work, 'refused')), 'nothing was packed');
    const { folder, executable } = unpacked;
    assert.deepEqual(fs.readdirSync(folder).sort(), PACKAGE_FILES);
    assert.equal(fs.readFileSync(path.join(folder, '.orvel-install'), 'utf8'), `${INSTALLED}\n`);
    assert.equal(fs.statSync(executable).mode & 0o777, 0o755);
    assert.ok(fs.statSync(executable).size < fs.statSync(BINARY).size, 'the packed launcher is stripped');
    const entry = fs.readFileSync(path.join(folder, 'orvel-launcher.desktop'), 'utf8');
    assert.match(entry, /^\[Desktop Entry\]\n/);
    assert.match(entry, /^Exec="@INSTALL_DIR@\/orvel-launcher"$/m);
    assert.match(entry, /^Icon=@INSTALL_DIR@\/orvel-launcher\.png$/m);
    assert.match(entry, /^StartupWMClass=orvel-launcher$/m);
  });

  test('an update is found, prepared with its stages shown, and applied by the helper', async () => {
    const zip = raised.bytes;
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    // The service answers as the real one does, the same newest version every time: only a launcher
    // that really became that version stops taking the update.
    const service = await startUpdateService({ answer: answerFor(zip), zip, holdLast: held });
    const { folder: install, executable } = installPackage(installed.file, path.join(work, 'Programs'));
    let app;
    let again;
    let home;
    try {
      app = await startLauncher('update', {
        binary: executable,
        prepare: (layout) => writeSettings(layout, { last_seen_version: '1.0.0-beta.3' }),
        env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home, { update: { service: service.base } }) }),
      });
      const { browser, layout } = app;
      home = layout.home;

      // The check finds the update and the download starts by itself (auto_download_update is on).
      await waitForPhase(browser, 'working');
      await recordEvents(browser, 'self-update-stage');
      await browser.waitUntil(async () => /^[1-9]\d*%$/.test(await (await browser.$('[data-test="update-percent"]')).getText()), {
        timeout: 30_000,
        timeoutMsg: 'the download never showed progress',
      });
      await screenshot(browser, 'update-downloading');
      release();
      await waitForPhase(browser, 'ready');
      const stages = await recordedEvents(browser, 'self-update-stage');
      assert.deepEqual(stages, [
        { stage: 'verifying', message: '正在校验文件完整性...' },
        { stage: 'extracting', message: '正在解压...' },
      ]);
      assert.equal(await (await browser.$('[data-test="update-main"]')).getText(), '立即安装');
      await screenshot(browser, 'update-ready');

      const checks = () => service.requests.filter((r) => r.url === '/api.php?action=version');
      assert.equal(checks()[0].userAgent, 'Orvel-Launcher/1.0');
      const updates = path.join(layout.dataDir, 'updates');
      assert.ok(fs.existsSync(path.join(updates, LATEST, 'plan.json')), 'the plan is staged');

      // Install now: the launcher quits, the helper swaps the folder and starts what is now there.
      const checksBefore = checks().length;
      await (await browser.$('[data-test="update-main"]')).click();
      const log = await waitForFile(path.join(updates, 'last-apply.log'), (text) => text.includes('helper done'));
      const lines = logTexts(log);
      assert.equal(lines[0], `helper start pid=${lines[0].split('=')[1]}`);
      assert.equal(lines[1], `  target=${install}`);
      assert.match(lines[3], /^main process exited \(waited \d+ ticks\)$/);
      assert.equal(lines[4], 'OK: replaced', log);
      assert.deepEqual(lines.slice(-2), ['launched', 'helper done']);

      // The folder is now the raised package's, whole, with its modes.
      assert.deepEqual(fs.readdirSync(install).sort(), PACKAGE_FILES);
      assert.equal(fs.readFileSync(path.join(install, '.orvel-install'), 'utf8'), `${RAISED}\n`);
      assert.equal(fs.statSync(executable).mode & 0o777, 0o755, 'the executable kept its modes');
      assert.ok(!fs.existsSync(`${install}.bak`), 'the backup is gone');
      assert.ok(!fs.existsSync(path.join(updates, LATEST)), 'the work folder is gone');
      assert.ok(fs.existsSync(path.join(updates, 'apply.sh')), 'the helper script stays');

      // The launcher the helper started runs from the installation and got as far as its page's own
      // update check; it is ended here by its id.
      const deadline = Date.now() + 60_000;
      while (checks().length === checksBefore && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
      assert.ok(checks().length > checksBefore, 'the restarted launcher never asked the update service');
      assert.ok((await endRunning(executable)).length > 0, 'no launcher runs from the installation');
      await app.close({ keepHome: true });
      app = null;

      // Started again from the installation, the launcher is the newer release and counts itself
      // current against the same answer: no update is offered, and the package was fetched only once.
      const checksBeforeAgain = checks().length;
      again = await startLauncher('update-current', {
        home,
        binary: executable,
        env: (started) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(started.home, { update: { service: service.base } }) }),
      });
      assert.deepEqual(await invoke(again.browser, 'get_app_version'), { ok: true, value: RAISED });
      const check = await invoke(again.browser, 'check_for_updates');
      assert.equal(check.ok, true, check.message);
      assert.equal(check.value.current, LATEST);
      assert.equal(check.value.latest, LATEST);
      assert.equal(check.value.hasUpdate, false);
      await again.browser.waitUntil(async () => checks().length >= checksBeforeAgain + 2, {
        timeout: 30_000,
        timeoutMsg: "the page's own update check never asked the service",
      });
      assert.equal(await dialogPhase(again.browser), null, 'the current launcher offered an update');
      const fetched = service.requests.filter((r) => r.url === '/pkg/update.zip' && r.method === 'GET');
      assert.equal(fetched.length, 1, 'the package was fetched again');
    } finally {
      release();
      if (again) await again.close({ keepHome: true });
      if (app) await app.close({ keepHome: true });
      await service.close();
      if (home) removeHome(home);
    }
  });

  test('a copy that fails leaves the old launcher in place, and no later start applies that version again', async () => {
    // The installation lies so deep that the package's deepest file, which fits below the stage, no
    // longer fits a path at the installed place: the copy fails half-way, as it would on a real machine.
    const deep = path.join(work, 'deep', ...Array.from({ length: 12 }, (_, i) => `${i}`.padEnd(200, 'd')));
    const { folder: install, executable } = installPackage(installed.file, deep);
    const nested = Array.from({ length: 10 }, (_, i) => `${i}`.padEnd(200, 'n')).join('/');
    const zip = updatePackage({ version: LATEST, extra: [{ name: `nested/${nested}/file.txt`, data: 'deep' }] });
    // The service answers as the real one does, the same newest version at every check.
    const service = await startUpdateService({ answer: answerFor(zip), zip });
    const env = (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home, { update: { service: service.base } }) });
    const fetches = () => service.requests.filter((r) => r.url === '/pkg/update.zip' && r.method === 'GET').length;
    let home;
    let updates;
    // The helper's run has ended in the failure line; the old launcher it started again then checked,
    // took the line from the log and remembered it, and is ended here by its id.
    async function failedAndRestarted(runs) {
      const log = await waitForFile(path.join(updates, 'last-apply.log'), (text) => text.includes('helper done'), 90_000);
      const lines = logTexts(log);
      assert.ok(lines.includes('FAIL: 写入新版本失败，已回滚'), log);
      assert.ok(!lines.includes('OK: replaced'), log);
      assert.ok(lines.includes('launched'), log);
      // The old launcher is whole.
      assert.ok(fs.readFileSync(executable).equals(fs.readFileSync(unpacked.executable)), 'the installed launcher is whole');
      assert.ok(fs.existsSync(path.join(install, '.orvel-install')));
      assert.ok(!fs.existsSync(`${install}.bak`), 'no backup is left beside it');
      assert.ok(!fs.existsSync(`${install}.orvel-update-new`), 'the half-made copy is gone');
      await waitForFile(path.join(updates, 'last-apply.log'), (text) => text === '', 60_000);
      const record = path.join(updates, 'last-apply.json');
      await waitForFile(record, (text) => JSON.parse(text).failure != null, 10_000).catch(() => {});
      assert.ok((await endRunning(executable, 20_000)).length > 0, 'the helper started the old launcher again');
      assert.equal(fetches(), runs, 'the restarted launcher fetched the package again');
    }
    try {
      const first = await startLauncher('update-fail', {
        binary: executable,
        // With automatic restart the update is applied without a press as soon as it is prepared.
        prepare: (layout) => writeSettings(layout, { last_seen_version: '1.0.0-beta.3', auto_restart_update: true }),
        env,
      });
      home = first.layout.home;
      updates = path.join(first.layout.dataDir, 'updates');
      try {
        await failedAndRestarted(1);
      } finally {
        await first.close({ keepHome: true });
      }

      // The player starts the launcher again: the failure is shown, and the same version is neither
      // downloaded nor applied on its own again.
      const second = await startLauncher('update-failed', { home, binary: executable, env });
      try {
        await waitForPhase(second.browser, 'error', 30_000);
        // What failed, as the Chinese page shows the back end's text; not the helper's log line.
        const shown = await (await second.browser.$('[data-test="update-error"] [data-test="failure-text"]')).getText();
        assert.equal(shown, '写入新版本失败，已回滚');
        assert.equal(await (await second.browser.$('[data-test="update-not-again"]')).getText(),
          '这个版本上次没有装上，不会再自动安装；点击“重试”再安装一次。');
        assert.equal(await (await second.browser.$('[data-test="update-main"]')).getText(), '重试');
        await screenshot(second.browser, 'update-failed');
        assert.equal(fetches(), 1, 'the failed version was downloaded again');
        assert.equal(fs.readFileSync(path.join(updates, 'last-apply.log'), 'utf8'), '', 'a helper ran again');

        // The same failure in English, French and Japanese, the language switched in this window: a
        // sentence in the page's language, the back end's own words only behind "Details".
        const failedDialog = '[data-test="update-dialog"][data-phase="error"] [data-test="update-error"]';
        for (const [locale, sentence] of [
          ['en', 'The last update could not write the new version and put the old one back'],
          ['fr', 'La dernière mise à jour n’a pas pu écrire la nouvelle version et a remis l’ancienne'],
          ['ja', '前回のアップデートで新バージョンを書き込めなかったため、旧バージョンに戻しました'],
          ['zh-CN', '写入新版本失败，已回滚'],
        ]) {
          await chooseLocale(second.browser, locale, failedDialog);
          const text = await (await second.browser.$(`${failedDialog} [data-test="failure-text"]`)).getText();
          assert.equal(text, sentence, locale);
          if (locale !== 'zh-CN') await screenshot(second.browser, `update-failed-${locale}`);
        }
        assert.equal(fetches(), 1, 'a page loaded again downloaded the failed version');

        // The player's retry downloads the version again (the failed run removed it) and applies it:
        // the launcher quits and the helper runs once more.
        await (await second.browser.$('[data-test="update-main"]')).click();
        await failedAndRestarted(2);
      } finally {
        await second.close({ keepHome: true });
      }
    } finally {
      await service.close();
      if (home) removeHome(home);
    }
  });
});
