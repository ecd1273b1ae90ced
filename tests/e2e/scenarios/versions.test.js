// The version page and the crash dialog in the real window: a game that exits badly opens the dialog
// over a real crash report placed in the version's folder and marks the launch failed in the task
// panel; a version is renamed and deleted from the version page, on disk too; a Fabric version's mods
// are switched off and deleted from its page; and the pages read in Japanese.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { invoke, screenshot, startLauncher, textOf } from '../lib/harness.js';
import { installFixtureVersion, missingGame } from '../lib/fixture-game.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { closeTaskPanel, panelRisen } from '../lib/task-panel.js';

// Real crash reports written by others, beside the project (never copied into it).
const REAL = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../shared/fixtures/real');
const CRASH_REPORT = path.join(REAL, '4-crash-logs/hmcl-crash-report/mod/customnpc.txt');
// Without them the crash-dialog test skips, except where they are required (CI), where it fails.
const fixturesRequired = !['', '0'].includes(process.env.ORVEL_REQUIRE_REAL_FIXTURES ?? '');
const missingReport = fs.existsSync(CRASH_REPORT) || fixturesRequired ? false : `no real crash report at ${CRASH_REPORT}`;

const ja = (await import('../../../frontend/src/locales/ja.js')).default;
const en = (await import('../../../frontend/src/locales/en.js')).default;

// A version the launcher reads as Fabric (its document names the Fabric loader), with two mods, one
// of them switched off, and a file that is no mod.
const FABRIC = 'fabric-mods';
function installFabricVersion(gameDir) {
  const dir = path.join(gameDir, 'versions', FABRIC);
  fs.mkdirSync(path.join(dir, 'mods'), { recursive: true });
  fs.writeFileSync(path.join(dir, `${FABRIC}.json`), JSON.stringify({
    id: FABRIC, mainClass: 'net.fabricmc.loader.impl.launch.knot.KnotClient',
    libraries: [{ name: 'net.fabricmc:fabric-loader:0.16.9' }],
  }));
  fs.writeFileSync(path.join(dir, 'mods', 'sodium-0.5.3.jar'), Buffer.alloc(2048, 1));
  fs.writeFileSync(path.join(dir, 'mods', 'lithium-0.11.jar.disabled'), Buffer.alloc(300, 1));
  fs.writeFileSync(path.join(dir, 'mods', 'notes.txt'), 'not a mod');
  return path.join(dir, 'mods');
}

// A list that answers again redraws its rows, so a row found a moment ago can be gone when it is
// pressed: the press then looks the selector up again.
async function click(browser, selector) {
  for (let attempt = 1; ; attempt++) {
    try {
      const el = await browser.$(selector);
      await el.waitForClickable({ timeout: 15_000 });
      await el.click();
      return;
    } catch (error) {
      if (attempt >= 3 || !/stale/i.test(String(error?.message ?? error))) throw error;
    }
  }
}

// Asked of the page itself: a handle on an element that is going away can go stale while it is made.
async function gone(browser, selector, timeout) {
  await browser.waitUntil(() => browser.execute((s) => !document.querySelector(s), selector), {
    timeout,
    timeoutMsg: `${selector} stayed on the page`,
  });
}

const cardNames = (browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-test="version-card"]')].map((c) => c.dataset.name).sort());
const modRows = (browser) =>
  browser.execute(() => [...document.querySelectorAll('[data-test="mod-row"]')].map((r) => ({
    file: r.dataset.file,
    off: r.classList.contains('off'),
    text: [...r.querySelectorAll('.mod-name, .mod-meta, button')].map((e) => e.textContent.trim()).join(' | '),
  })));

async function waitForCards(browser, names) {
  await browser.waitUntil(async () => (await cardNames(browser)).join() === [...names].sort().join(), {
    timeout: 15_000,
    timeoutMsg: `the version list did not show ${names.join(', ')}`,
  });
}

// Chooses the version in the home page's list.
async function chooseVersion(browser, name) {
  await browser.waitUntil(() => browser.execute(() => document.querySelector('[data-test="start-game"]')?.disabled === false), {
    timeout: 15_000,
    timeoutMsg: 'the home page did not select an installed version',
  });
  await click(browser, '[data-test="version-select"] .app-select-button');
  const options = await browser.$$('[data-test="version-select"] .app-select-option');
  for (const option of options) {
    if ((await option.getText()) !== name) continue;
    await option.click();
    break;
  }
  assert.match(await textOf(browser, '[data-test="start-sub"]'), new RegExp(name));
}

// Launches from the home page a game that exits with 1, and waits for the crash dialog's analysis.
async function launchToCrash(browser) {
  await chooseVersion(browser, 'fixture');
  await click(browser, '[data-test="start-game"]');
  await browser.waitUntil(() => textOf(browser, '[data-test="crash-sentence"]').then((t) => t !== '(missing)'), {
    timeout: 120_000,
    timeoutMsg: 'the crash dialog did not show an analysis',
  });
  return textOf(browser, '[data-test="crash-sentence"]');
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
        installFabricVersion(l.gameDir);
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
    // Several versions are installed; the one with the crash report is chosen in the home page's list.
    await chooseVersion(browser, 'fixture');
    await screenshot(browser, 'home-offline');
    const sentence = await launchToCrash(browser);
    // The report's ticking entity, by its own name, at its coordinates.
    assert.match(sentence, /复仇马魂/);
    assert.match(sentence, /99942\.59, 4\.00, 100000\.98/);
    await screenshot(browser, 'crash-dialog');
    await click(browser, '[data-test="crash-ok"]');
    assert.equal(await textOf(browser, '[data-test="crash-dialog"]'), '(missing)');

    // The home page's launch phases reached the task panel: its launch card failed with the stage, in
    // the page's language (English here, from the system's).
    await click(browser, '#task-panel-button');
    const card = '[data-test="task-card"][data-kind="launch"]';
    await browser.$(card).waitForExist({ timeout: 10_000 });
    assert.equal(await browser.$(card).getAttribute('data-status'), 'error');
    assert.equal(await textOf(browser, `${card} [data-test="task-error"] [data-test="failure-text"]`), en.stageTexts.gameExited);
    await panelRisen(browser);
    await screenshot(browser, 'home-launch-failed-task');
    await closeTaskPanel(browser);
  });

  test('a version is renamed and then deleted from the version page', async () => {
    await click(browser, '[data-test="nav-version"]');
    await waitForCards(browser, ['extra', FABRIC, 'fixture']);
    await screenshot(browser, 'version-list');
    await click(browser, '[data-test="version-card"][data-name="extra"] [data-test="version-manage"]');
    const input = await browser.$('[data-test="rename-input"]');
    await input.waitForExist({ timeout: 10_000 });
    // A name another version holds is refused: the reason in the page's language, the back end's own
    // words behind Details, and the version left as it was.
    await input.clearValue();
    await input.setValue('fixture');
    await click(browser, '[data-test="rename-button"]');
    const refused = '[data-test="rename-error"]';
    await browser.$(`${refused} [data-test="failure-text"]`).waitForExist({ timeout: 10_000 });
    assert.equal(await textOf(browser, `${refused} [data-test="failure-text"]`), en.contentErrors.nameTaken.replace('{name}', 'fixture'));
    await click(browser, `${refused} [data-test="failure-details-toggle"]`);
    assert.equal(await textOf(browser, `${refused} [data-test="failure-details"]`), '名称 fixture 已存在');
    await screenshot(browser, 'version-rename-refused');
    assert.ok(fs.existsSync(path.join(layout.gameDir, 'versions', 'extra', 'extra.json')));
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
    // The manage view stands in place of the list, so no card shows while the delete runs: the list
    // comes back, fetched again, only once the delete has answered.
    await waitForCards(browser, [FABRIC, 'fixture']);
    assert.ok(!fs.existsSync(path.join(versions, 'extra-renamed')));
  });

  test("a Fabric version's mods are switched off and deleted from its page", async () => {
    // Each card names its loader and shows its picture.
    const cards = await browser.execute(() => Object.fromEntries([...document.querySelectorAll('[data-test="version-card"]')].map((c) => {
      const img = c.querySelector('.version-picture');
      return [c.dataset.name, { label: c.querySelector('.version-loader')?.textContent ?? '', picture: img.getAttribute('src'), drawn: img.complete && img.naturalWidth > 0 }];
    })));
    assert.deepEqual(cards[FABRIC], { label: 'Fabric', picture: './icons/fabric.png', drawn: true });
    assert.deepEqual(cards.fixture, { label: 'Vanilla', picture: './icons/release.png', drawn: true });

    const mods = path.join(layout.gameDir, 'versions', FABRIC, 'mods');
    await click(browser, `[data-test="version-card"][data-name="${FABRIC}"] [data-test="version-manage"]`);
    await browser.waitUntil(async () => (await modRows(browser)).length === 2, { timeout: 15_000, timeoutMsg: 'the mods were not listed' });
    assert.deepEqual(await modRows(browser), [
      { file: 'lithium-0.11.jar.disabled', off: true, text: 'lithium-0.11 | 300 B · lithium-0.11.jar.disabled | Enable | Delete' },
      { file: 'sodium-0.5.3.jar', off: false, text: 'sodium-0.5.3 | 2 KB · sodium-0.5.3.jar | Disable | Delete' },
    ]);
    assert.equal(await textOf(browser, '[data-test="mods-section"] .ui-label'), 'Mods (2)');
    // A switched-off mod reads as off; its buttons stay as they are, ready to press.
    const shade = await browser.execute(() => {
      const seen = (el) => {
        let opacity = 1;
        for (let at = el; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
        return opacity;
      };
      const row = document.querySelector('[data-test="mod-row"][data-file="lithium-0.11.jar.disabled"]');
      return { name: seen(row.querySelector('.mod-name')), buttons: [...row.querySelectorAll('button')].map(seen) };
    });
    assert.ok(shade.name < 1, JSON.stringify(shade));
    assert.deepEqual(shade.buttons, [1, 1], JSON.stringify(shade));
    await screenshot(browser, 'version-manage-mods');

    const sodium = '[data-test="mod-row"][data-file="sodium-0.5.3.jar"]';
    await click(browser, `${sodium} [data-test="mod-toggle"]`);
    await browser.$('[data-test="mod-row"][data-file="sodium-0.5.3.jar.disabled"]').waitForExist({ timeout: 10_000 });
    assert.deepEqual(fs.readdirSync(mods).sort(), ['lithium-0.11.jar.disabled', 'notes.txt', 'sodium-0.5.3.jar.disabled']);

    const lithium = '[data-test="mod-row"][data-file="lithium-0.11.jar.disabled"]';
    await click(browser, `${lithium} [data-test="mod-delete"]`);
    assert.equal(await textOf(browser, `${lithium} [data-test="mod-delete"]`), 'Click again to delete');
    assert.ok(fs.existsSync(path.join(mods, 'lithium-0.11.jar.disabled')), 'one click only arms the delete');
    // Escape disarms it; the next click arms it again.
    await browser.keys(['Escape']);
    assert.equal(await textOf(browser, `${lithium} [data-test="mod-delete"]`), 'Delete');
    await click(browser, `${lithium} [data-test="mod-delete"]`);
    await click(browser, `${lithium} [data-test="mod-delete"]`);
    await gone(browser, lithium, 10_000);
    assert.deepEqual(fs.readdirSync(mods).sort(), ['notes.txt', 'sodium-0.5.3.jar.disabled']);
    assert.deepEqual((await modRows(browser)).map((r) => `${r.file}:${r.off}`), ['sodium-0.5.3.jar.disabled:true']);
    await screenshot(browser, 'version-manage-mods-changed');
    await click(browser, '[data-test="manage-back"]');
  });

  test('the home page, the crash dialog and the version pages read in Japanese', { skip: missingReport }, async () => {
    const current = await invoke(browser, 'get_config');
    assert.equal((await invoke(browser, 'save_config', { config: { ...current.value, language: 'ja' } })).ok, true);
    await browser.refresh();
    await browser.$('[data-test="home-page"]').waitForExist({ timeout: 30_000 });
    await chooseVersion(browser, 'fixture');
    assert.match(await textOf(browser, '[data-test="greeting"]'), /Steve さん！$/);
    assert.equal(await textOf(browser, '[data-test="mode-online"]'), ja.home.online);
    assert.equal(await textOf(browser, '[data-test="mode-offline"]'), ja.home.offline);
    assert.equal(await textOf(browser, '[data-test="start-game"] .start-label'), ja.home.startGame);
    assert.equal(await textOf(browser, '[data-test="start-sub"]'), ja.home.versionLabel.replace('{v}', 'fixture'));
    await screenshot(browser, 'home-offline-ja');

    const sentence = await launchToCrash(browser);
    assert.equal(sentence, ja.crash.typeEntityTicking.replace('{name}', '复仇马魂').replace('{location}', '99942.59, 4.00, 100000.98'));
    assert.equal(await textOf(browser, '[data-test="crash-dialog"] .crash-title'), ja.crash.title);
    assert.equal(await textOf(browser, '[data-test="crash-open-log"]'), ja.crash.openLog);
    await screenshot(browser, 'crash-dialog-ja');
    await click(browser, '[data-test="crash-close"]');

    await click(browser, '[data-test="nav-version"]');
    await waitForCards(browser, [FABRIC, 'fixture']);
    assert.equal(await textOf(browser, '.page-title'), ja.versionSelector.title);
    await screenshot(browser, 'version-list-ja');
    await click(browser, `[data-test="version-card"][data-name="${FABRIC}"] [data-test="version-manage"]`);
    await browser.waitUntil(async () => (await modRows(browser)).length === 1, { timeout: 15_000 });
    assert.equal(await textOf(browser, '[data-test="mods-section"] .ui-label'), ja.versionManage.modsLabel.replace('{count}', '1'));
    assert.equal(await textOf(browser, '[data-test="mod-toggle"]'), ja.versionManage.enable);
    assert.equal(await textOf(browser, '[data-test="delete-version"]'), ja.versionManage.deleteVersion);
    assert.equal(await browser.$('[data-test="rename-input"]').getAttribute('placeholder'), ja.versionManage.renamePlaceholder);
    await screenshot(browser, 'version-manage-ja');
  });
});
