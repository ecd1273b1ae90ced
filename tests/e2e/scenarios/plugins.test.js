// Plugins in the real window: one plugin of each form (a folder, a .tplugin archive, a single .tezli
// file) from the fixtures; the plugin centre with their icons, previews, switching, opening and
// deleting, and the plugins it refused with the reason; a plugin page whose click runs its listener,
// changes its tree and shows its toast and popup; and a control a plugin injects into the home page,
// whose toast stands above the music player bar while a song is current.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { invoke, screenshot, startLauncher, toneWav, watchCsp, cspViolations } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';

const FIXTURES = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../plugins/fixtures');

// The plugin folder must be the user's own and written by no one else, or nothing in it loads.
function privateCopy(from, to) {
  fs.cpSync(from, to, { recursive: true });
  const fix = (p) => {
    const stat = fs.statSync(p);
    fs.chmodSync(p, stat.isDirectory() ? 0o755 : 0o644);
    if (stat.isDirectory()) for (const name of fs.readdirSync(p)) fix(path.join(p, name));
  };
  fix(to);
}

// A default application for folders that only notes what it was asked to open.
function recordingFolderOpener(layout, log) {
  const script = path.join(layout.home, 'record-open.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`, { mode: 0o755 });
  const apps = path.join(layout.xdgData, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(path.join(apps, 'orvel-e2e-open.desktop'),
    `[Desktop Entry]\nType=Application\nName=Record open\nExec=${script} %f\nMimeType=inode/directory;\nNoDisplay=true\n`);
  const config = path.join(layout.home, '.config');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'mimeapps.list'), '[Default Applications]\ninode/directory=orvel-e2e-open.desktop\n');
}

async function frameReady(browser) {
  await browser.waitUntil(
    () => browser.execute(() => document.querySelectorAll('.menu-entry[data-view="plugin"]').length >= 2),
    { timeout: 30_000, interval: 100, timeoutMsg: 'the sidebar never showed the plugin entries' },
  );
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

const waitFor = (browser, what, fn, timeout = 20_000) =>
  browser.waitUntil(fn, { timeout, interval: 100, timeoutMsg: what });

const texts = (browser, selector) =>
  browser.execute((s) => [...document.querySelectorAll(s)].map((e) => e.textContent.trim()), selector);

describe('plugins', () => {
  let app;
  let browser;
  let pluginsDir;
  let openLog;
  let tones;

  before(async () => {
    app = await startLauncher('plugins', {
      prepare: (layout) => {
        pluginsDir = path.join(layout.xdgData, 'com.quendry.orvel', 'plugins');
        fs.mkdirSync(pluginsDir, { recursive: true, mode: 0o700 });
        fs.chmodSync(pluginsDir, 0o700);
        privateCopy(path.join(FIXTURES, 'counter'), path.join(pluginsDir, 'counter'));
        privateCopy(path.join(FIXTURES, 'notes.tezli'), path.join(pluginsDir, 'notes.tezli'));
        execFileSync('zip', ['-q', '-r', '-X', path.join(pluginsDir, 'clock.tplugin'), '.'], { cwd: path.join(FIXTURES, 'clock') });
        fs.chmodSync(path.join(pluginsDir, 'clock.tplugin'), 0o644);
        openLog = path.join(layout.home, 'opened.txt');
        recordingFolderOpener(layout, openLog);
        tones = path.join(layout.home, 'Music', 'Tones');
        fs.mkdirSync(tones, { recursive: true });
        fs.writeFileSync(path.join(tones, 'tone.wav'), toneWav(30));
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    browser = app.browser;
    await watchCsp(browser);
    await frameReady(browser);
  });

  after(async () => {
    if (app) await app.close();
  });

  test('the sidebar has an entry for each enabled plugin with controls', async () => {
    const nav = await browser.execute(() => [...document.querySelectorAll('.menu-entry')].map((e) => e.dataset.test));
    assert.deepEqual(nav.filter((k) => k.startsWith('nav-plugin:')), ['nav-plugin:clock', 'nav-plugin:counter']);
    assert.equal(nav.at(-1), 'nav-settings');
  });

  test('the home page shows the injected controls, and clicking one shows the plugin\'s answer', async () => {
    await waitFor(browser, 'the injected controls never showed on the home page', () =>
      browser.execute(() => !!document.querySelector('[data-test="plugin-inject"][data-page="home"] [data-name="wave"] button')));
    assert.deepEqual(await texts(browser, '[data-test="plugin-inject"] .plugin-strip-name'), ['Counter']);
    assert.deepEqual(await texts(browser, '[data-test="plugin-inject"] .plugin-text'), ['Counter is here']);
    await browser.$('[data-test="plugin-inject"] [data-name="wave"] button').click();
    // A popup from an injected control shows as a toast in the strip.
    await waitFor(browser, 'no toast for the injected click', async () =>
      (await texts(browser, '[data-test="plugin-toast"]')).includes('Waved from home'));
    await screenshot(browser, 'plugins-home');
  });

  test('a toast of the home page\'s strip stands above the music player bar while a song is current', async () => {
    const imported = await invoke(browser, 'music_import_folder', { folder: tones });
    assert.equal(imported.ok, true, imported.message);
    await browser.$('[data-test="nav-music"]').click();
    await browser.$('[data-test="music-song"][data-name="tone.wav"] [data-test="music-play"]').click();
    const barShown = (shown) => browser.execute((want) =>
      document.querySelector('[data-test="player-bar"]').classList.contains('shown') === want, shown);
    await waitFor(browser, 'the player bar never showed', () => barShown(true));

    await browser.$('[data-test="nav-home"]').click();
    await browser.$('[data-test="plugin-inject"] [data-name="wave"] button').click();
    await waitFor(browser, 'no toast for the injected click', async () =>
      (await texts(browser, '[data-test="plugin-toast"]')).includes('Waved from home'));
    const boxes = await browser.execute(() => ({
      barTop: document.querySelector('[data-test="player-bar"]').getBoundingClientRect().top,
      barHeight: document.querySelector('[data-test="player-bar"]').getBoundingClientRect().height,
      toastBottoms: [...document.querySelectorAll('[data-test="plugin-toast"]')].map((t) => t.getBoundingClientRect().bottom),
    }));
    assert.ok(boxes.barHeight > 0, JSON.stringify(boxes));
    assert.ok(boxes.toastBottoms.every((bottom) => bottom <= boxes.barTop), JSON.stringify(boxes));
    await screenshot(browser, 'plugins-toast-above-player');

    // The song goes again, so the pages below are seen without the bar.
    await browser.$('[data-test="nav-music"]').click();
    await browser.$('[data-test="music-song"][data-name="tone.wav"] [data-test="music-remove-song"]').click();
    await browser.$('[data-test="confirm-ok"]').click();
    await waitFor(browser, 'the player bar stayed after its song was removed', () => barShown(false));
  });

  test('the plugin centre lists the plugins with their icons and previews their controls', async () => {
    await browser.$('[data-test="nav-pluginCenter"]').click();
    await waitFor(browser, 'the centre listed no plugins', async () =>
      (await texts(browser, '[data-test="plugin-card"] .card-name')).length === 3);
    assert.deepEqual(await texts(browser, '[data-test="plugin-card"] .card-name'), ['Clock', 'Counter', 'Notes']);
    // The plugin's own text is shown as written, markup and all.
    const described = await texts(browser, '[data-plugin="counter"] .card-description');
    assert.deepEqual(described, ['Counts clicks <b>and</b> greets you on the home page']);
    await waitFor(browser, 'the plugin icons did not load through the asset scope', () =>
      browser.execute(() => ['clock', 'counter'].every((id) => {
        const img = document.querySelector(`[data-plugin="${id}"] [data-test="plugin-icon"]`);
        return img && img.complete && img.naturalWidth > 0;
      })));
    assert.equal(await browser.execute(() => !!document.querySelector('[data-plugin="notes"] [data-test="plugin-icon-default"]')), true);

    await browser.$('[data-plugin="counter"] [data-test="plugin-preview"]').click();
    await waitFor(browser, 'the preview did not show', async () =>
      (await texts(browser, '[data-plugin="counter"] .preview-lines li')).length > 0);
    const lines = await texts(browser, '[data-plugin="counter"] .preview-lines li');
    assert.equal(lines[0], 'title — Not clicked yet');
    assert.ok(lines.includes('rule'), lines.join(' | '));
    await screenshot(browser, 'plugins-center');
  });

  test('a plugin page shows its controls; a click runs the listener, updates the tree and shows the toast and popup', async () => {
    await browser.$('[data-test="nav-plugin:counter"]').click();
    await waitFor(browser, 'the plugin page drew no controls', () =>
      browser.execute(() => document.querySelectorAll('[data-test="plugin-controls"] .plugin-control').length === 8));
    const types = await browser.execute(() =>
      [...document.querySelectorAll('[data-test="plugin-controls"] .plugin-control')].map((e) => e.dataset.type));
    assert.deepEqual(types, ['text', 'button', 'button', 'input', 'toggle', 'list', 'line', 'image']);

    await browser.$('[data-name="count"] button').click();
    await waitFor(browser, 'the tree did not change after the click', async () =>
      (await texts(browser, '[data-name="title"] .plugin-text'))[0] === 'Clicked once');
    await waitFor(browser, 'no toast after the click', async () =>
      (await texts(browser, '[data-test="plugin-toast"]')).includes('Counted'));
    await screenshot(browser, 'plugins-page');

    await browser.$('[data-name="hello"] button').click();
    await waitFor(browser, 'no popup', async () =>
      (await texts(browser, '[data-test="plugin-popup"] .plugin-popup-text'))[0] === 'Hello from Counter');
    await screenshot(browser, 'plugins-page-popup');
    await browser.$('[data-test="plugin-popup-ok"]').click();
    await waitFor(browser, 'the popup stayed open', () => browser.execute(() => !document.querySelector('[data-test="plugin-popup"]')));

    // The toggle shows what the plugin answers: it keeps its state, and the listener still ran.
    await browser.$('[data-name="loud"] input').click();
    await waitFor(browser, 'no toast for the toggle', async () =>
      (await texts(browser, '[data-test="plugin-toast"]')).includes('Loud on'));
    assert.equal(await browser.execute(() => document.querySelector('[data-name="loud"] input').checked), false);
  });

  test('disabling a plugin removes its sidebar entry and home controls; enabling brings them back', async () => {
    await browser.$('[data-test="nav-pluginCenter"]').click();
    await browser.$('[data-plugin="counter"] [data-test="plugin-switch"]').waitForExist({ timeout: 20_000 });
    await browser.$('[data-plugin="counter"] [data-test="plugin-switch"]').click();
    await waitFor(browser, 'the card did not dim', () =>
      browser.execute(() => document.querySelector('[data-plugin="counter"]').classList.contains('disabled')));
    await waitFor(browser, 'the sidebar kept the disabled plugin', () =>
      browser.execute(() => !document.querySelector('[data-test="nav-plugin:counter"]')));
    await screenshot(browser, 'plugins-center-disabled');
    await browser.$('[data-test="nav-home"]').click();
    await browser.pause(1000);  // the strip's question has had time to come back
    assert.equal(await browser.execute(() => !!document.querySelector('[data-test="plugin-inject"]')), false);

    await browser.$('[data-test="nav-pluginCenter"]').click();
    await browser.$('[data-plugin="counter"] [data-test="plugin-switch"]').waitForExist({ timeout: 20_000 });
    await browser.$('[data-plugin="counter"] [data-test="plugin-switch"]').click();
    await waitFor(browser, 'the sidebar did not bring the plugin back', () =>
      browser.execute(() => !!document.querySelector('[data-test="nav-plugin:counter"]')));
  });

  test('opening a plugin\'s folder hands it to the desktop\'s folder application', async () => {
    await browser.$('[data-plugin="counter"] [data-test="plugin-open-dir"]').click();
    await waitFor(browser, 'the folder application was not asked to open the plugin folder', () =>
      fs.existsSync(openLog) && fs.readFileSync(openLog, 'utf8').includes(path.join(pluginsDir, 'counter')));
  });

  test('deleting removes exactly what each plugin owns', async () => {
    for (const id of ['notes', 'clock']) {
      await browser.$(`[data-plugin="${id}"] [data-test="plugin-delete"]`).click();
      await browser.$('[data-test="confirm-ok"]').waitForDisplayed({ timeout: 20_000 });
      await browser.$('[data-test="confirm-ok"]').click();
      await waitFor(browser, `the ${id} card stayed`, () =>
        browser.execute((i) => !document.querySelector(`[data-plugin="${i}"]`), id));
    }
    assert.deepEqual(fs.readdirSync(pluginsDir).sort(), ['counter']);
    const listed = await invoke(browser, 'plugin_list');
    assert.deepEqual(listed.value.map((p) => p.id), ['counter']);
    await waitFor(browser, 'the sidebar kept a deleted plugin', () =>
      browser.execute(() => !document.querySelector('[data-test="nav-plugin:clock"]')));
    await screenshot(browser, 'plugins-center-after-delete');
    assert.deepEqual(await cspViolations(browser), []);
  });

  test('the centre speaks the chosen language', async () => {
    const current = await invoke(browser, 'get_config');
    await invoke(browser, 'save_config', { config: { ...current.value, language: 'zh-CN' } });
    await browser.refresh();
    await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('.menu-entry').length > 0), { timeout: 30_000 });
    await browser.$('[data-test="nav-pluginCenter"]').click();
    await waitFor(browser, 'no card after the reload', () => browser.execute(() => !!document.querySelector('[data-plugin="counter"]')));
    assert.equal((await texts(browser, '[data-test="plugin-center"] .ui-title'))[0], '插件中心');
    await screenshot(browser, 'plugins-center-zh-CN');
  });

  test('a plugin others may change is listed with its reason; one only the player\'s own group may change loads', async () => {
    const open = path.join(pluginsDir, 'open.tezli');
    fs.writeFileSync(open, "name: 'Open'\n");
    fs.chmodSync(open, 0o666);
    // Under a file-creation mask of 002 every folder and file is group-writable; root's group is its
    // own, with nobody else in it.
    const grouped = process.getuid?.() === 0;
    if (grouped) {
      fs.mkdirSync(path.join(pluginsDir, 'grouped'), { mode: 0o775 });
      fs.chmodSync(path.join(pluginsDir, 'grouped'), 0o775);
      fs.writeFileSync(path.join(pluginsDir, 'grouped', 'main.tezli'), "name: 'Grouped'\n");
      fs.chmodSync(path.join(pluginsDir, 'grouped', 'main.tezli'), 0o664);
    }
    await browser.$('[data-test="plugin-refresh"]').click();
    await waitFor(browser, 'the refused plugin was not listed', async () =>
      (await texts(browser, '[data-test="plugin-failure"]')).length > 0);
    assert.deepEqual(await texts(browser, '[data-test="plugin-failure"]'), [`加载失败 open: ${open} 可被其他用户修改，不予加载`]);
    assert.equal((await texts(browser, '.failures-title'))[0], '未能加载的插件');
    if (grouped) {
      await waitFor(browser, 'the group-writable plugin did not load', () =>
        browser.execute(() => !!document.querySelector('[data-test="plugin-card"][data-plugin="grouped"]')));
    }
    await screenshot(browser, 'plugins-center-refused');

    // In another language the reason is read in it, the path as it is.
    const current = await invoke(browser, 'get_config');
    await invoke(browser, 'save_config', { config: { ...current.value, language: 'en' } });
    await browser.refresh();
    await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('.menu-entry').length > 0), { timeout: 30_000 });
    await browser.$('[data-test="nav-pluginCenter"]').click();
    await waitFor(browser, 'the refused plugin was not listed after the reload', async () =>
      (await texts(browser, '[data-test="plugin-failure"]')).length > 0);
    assert.deepEqual(await texts(browser, '[data-test="plugin-failure"]'), [`open: ${open} can be changed by other users and is not loaded`]);
    assert.equal((await texts(browser, '.failures-title'))[0], 'Plugins that did not load');
    await screenshot(browser, 'plugins-center-refused-en');
  });
});
