// The settings page in the real window, used the way a player does: every setting saved and read back
// through get_config and the settings file, a value the back end refuses shown beside its field, the
// language switching the whole window at once, a background picture and a video imported through the
// open dialog and shown, and the downloader fetching a file from a loopback host with its progress.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, queueDialogAnswer, screenshot, solidPng, startLauncher, textOf } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { startFileServer } from '../lib/file-server.js';

// One second of a test picture as VP8 in WebM, made by GStreamer (which also plays it in the window).
function testVideo(file) {
  execFileSync('gst-launch-1.0', [
    '-q', 'videotestsrc', 'num-buffers=30', '!', 'video/x-raw,width=160,height=90,framerate=30/1', '!',
    'vp8enc', '!', 'webmmux', '!', 'filesink', `location=${file}`,
  ]);
}

describe('settings page', () => {
  let app;
  let browser;
  let files;
  let javaPath;
  let picture;
  let video;
  let downloads;
  let host;
  // Bytes that show a truncated or shuffled copy: each 4-byte word holds its own offset.
  const body = Buffer.alloc(5 * 1024 * 1024 + 12345);
  for (let i = 0; i + 4 <= body.length; i += 4) body.writeUInt32LE(i, i);

  before(async () => {
    host = await startFileServer({
      '/files/Big%20Pack.zip': body,
      // An OpenAI-compatible service's model list.
      '/v1/models': Buffer.from(JSON.stringify({ object: 'list', data: [{ id: 'e2e-small' }, { id: 'e2e-large' }] })),
    });
    app = await startLauncher('settings', {
      prepare: (layout) => {
        // A Java where this user keeps his own runtimes, for the detected list.
        javaPath = path.join(layout.home, '.jdks', 'temurin-21.0.2', 'bin', 'java');
        fs.mkdirSync(path.dirname(javaPath), { recursive: true });
        fs.writeFileSync(javaPath, '#!/bin/sh\n', { mode: 0o755 });
        fs.mkdirSync(path.join(layout.home, 'Pictures'), { recursive: true });
        picture = path.join(layout.home, 'Pictures', 'Sunset.png');
        fs.writeFileSync(picture, solidPng(64, 36, [230, 120, 60]));
        video = path.join(layout.home, 'Pictures', 'Clouds.webm');
        testVideo(video);
        downloads = path.join(layout.home, 'Downloads');
        fs.mkdirSync(downloads);
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    browser = app.browser;
    files = app.layout;
    await browser.waitUntil(() => browser.execute(() => document.querySelectorAll('.menu-entry').length > 0), {
      timeout: 30_000,
      timeoutMsg: 'the frame did not draw its sidebar',
    });
    await browser.$('[data-test="nav-settings"]').click();
    await browser.waitUntil(() => browser.execute(() => document.querySelector('[data-test="settings-page"]')?.dataset.loaded === 'true'), {
      timeout: 30_000,
      timeoutMsg: 'the settings page did not read the settings',
    });
  });

  after(async () => {
    if (app) await app.close();
    await host?.close();
  });

  // ---- helpers ----
  const fileRecord = () => JSON.parse(fs.readFileSync(files.configFile, 'utf8'));
  async function pageRecord() {
    const answer = await invoke(browser, 'get_config');
    assert.equal(answer.ok, true, answer.message);
    return answer.value;
  }
  // The value is what get_config answers and what the settings file holds.
  async function assertStored(key, value) {
    await browser.waitUntil(async () => JSON.stringify(fileRecord()[key]) === JSON.stringify(value), {
      timeout: 20_000,
      timeoutMsg: `${key} never reached the settings file as ${JSON.stringify(value)}: ${JSON.stringify(fileRecord()[key])}`,
    }).catch(() => {});
    assert.deepEqual(fileRecord()[key], value, `${key} in the settings file`);
    assert.deepEqual((await pageRecord())[key], value, `${key} from get_config`);
  }
  // Typed through the field's input event, as a keyboard would leave it.
  const type = (test, text) =>
    browser.execute((sel, text) => {
      const field = document.querySelector(sel);
      field.value = text;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, `[data-test="${test}"]`, text);
  const press = (test) => browser.$(`[data-test="${test}"]`).click();
  const checked = (test) => browser.execute((sel) => document.querySelector(sel).checked, `[data-test="${test}"] input`);
  async function chooseOption(test, label) {
    await browser.$(`[data-test="${test}"] .app-select-button`).click();
    const option = await browser.$(`[data-test="${test}"]`).$(`.app-select-option=${label}`);
    await option.waitForClickable({ timeout: 10_000 });
    await option.click();
  }
  async function toast(expected) {
    let seen = [];
    await browser.waitUntil(
      async () => {
        seen = await browser.execute(() => [...document.querySelectorAll('.toast')].map((t) => t.textContent.trim()));
        return seen.includes(expected);
      },
      { timeout: 20_000, timeoutMsg: `no toast "${expected}" (seen: ${JSON.stringify(seen)})` },
    ).catch(() => {});
    assert.ok(seen.includes(expected), `toast "${expected}" among ${JSON.stringify(seen)}`);
  }
  const scrollTo = (test) => browser.execute((sel) => document.querySelector(sel).scrollIntoView({ block: 'start' }), `[data-test="${test}"]`);

  test('game: player name, memory, Java, game folder and Java arguments are saved; a refused memory shows why', async () => {
    await screenshot(browser, 'settings-top');
    await type('config-username', 'Alex_2');
    await press('username-save');
    await toast('Player name saved');
    await assertStored('username', 'Alex_2');

    await type('config-max-memory', '3072.5');
    await press('max-memory-save');
    const refusal = '[data-test="max-memory-error"]';
    await browser.$(refusal).waitForDisplayed({ timeout: 20_000 });
    // The sentence names the field as the page labels it; the back end's words, its key in them, wait
    // behind Details.
    assert.equal(await textOf(browser, `${refusal} [data-test="failure-text"]`),
      'Could not save the settings: the setting “Game memory” must be a whole number from 0 to 4294967295, not the text "3072.5"');
    await browser.$(`${refusal} [data-test="failure-details-toggle"]`).click();
    assert.match(await textOf(browser, `${refusal} [data-test="failure-details"]`), /设置字段 `max_memory` 的值无效/);
    await assertStored('max_memory', 2048);
    await scrollTo('settings-game');
    await screenshot(browser, 'settings-memory-refused');
    await type('config-max-memory', '3072');
    await press('max-memory-save');
    await toast('Memory setting saved');
    await assertStored('max_memory', 3072);

    const detected = await browser.$(`[data-test="detected-java"] button[title="${javaPath}"]`);
    await detected.waitForExist({ timeout: 20_000, timeoutMsg: 'the Java under ~/.jdks is not among the detected ones' });
    await detected.click();
    await toast('Java path saved');
    await assertStored('java_path', javaPath);

    await type('config-game-dir', '   ');
    await press('game-dir-save');
    await toast('Game directory saved');
    await assertStored('game_dir', null);

    await type('config-java-args', '  -XX:+UseG1GC -Dfile.encoding=UTF-8 \n');
    await press('java-args-save');
    await toast('Java arguments saved');
    await assertStored('java_args', '-XX:+UseG1GC -Dfile.encoding=UTF-8');
  });

  test('update switches and a sidebar entry are saved at once; the entry leaves the sidebar', async () => {
    await scrollTo('settings-other');
    await press('auto-restart-update');
    await assertStored('auto_restart_update', true);
    await press('auto-download-update');
    await assertStored('auto_download_update', false);
    await assertStored('auto_update', true);

    await scrollTo('settings-sidebar');
    await press('sidebar-music');
    await browser.waitUntil(() => browser.execute(() => !document.querySelector('[data-test="nav-music"]')), {
      timeout: 20_000,
      timeoutMsg: 'the music entry is still in the sidebar',
    });
    assert.equal((await pageRecord()).sidebar_visible.music, false);
    assert.equal(fileRecord().sidebar_visible.music, false);
    assert.equal(await checked('sidebar-settings'), true);
    await screenshot(browser, 'settings-sidebar');
  });

  test('the language switches the whole window at once and is saved', async () => {
    await scrollTo('settings-other');
    await chooseOption('config-language', 'Français');
    await browser.waitUntil(() => browser.execute(() => document.documentElement.lang === 'fr'), {
      timeout: 20_000,
      timeoutMsg: 'the window did not switch to French',
    });
    const texts = await browser.execute(() => ({
      home: document.querySelector('[data-test="nav-home"] .menu-label').textContent,
      game: document.querySelector('[data-test="settings-game"] .settings-card-title').textContent,
    }));
    assert.deepEqual(texts, { home: 'Accueil', game: 'Jeu' });
    await assertStored('language', 'fr');
    await screenshot(browser, 'settings-fr');
    await chooseOption('config-language', 'English');
    await browser.waitUntil(() => browser.execute(() => document.documentElement.lang === 'en'), { timeout: 20_000 });
    await assertStored('language', 'en');
  });

  test('a colour, then a background picture and a video, imported through the open dialog and shown', async () => {
    await scrollTo('settings-theme');
    await press('swatch-1dd1a1');
    await assertStored('theme_color', '#1dd1a1');

    assert.deepEqual(await queueDialogAnswer(browser, [picture]), { ok: true, value: null });
    await press('bg-upload');
    const preview = await browser.$('[data-test="bg-preview"] img');
    await preview.waitForExist({ timeout: 20_000, timeoutMsg: 'no picture preview after the import' });
    await browser.waitUntil(() => browser.execute(() => document.querySelector('[data-test="bg-preview"] img').naturalWidth === 64), {
      timeout: 20_000,
      timeoutMsg: 'the preview picture did not load',
    });
    // The frame keeps the theme's copy in the settings record once the import has answered.
    const storedTheme = async () => {
      await browser.waitUntil(() => !fileRecord().theme_color.startsWith('#'), {
        timeout: 20_000,
        timeoutMsg: `the background never reached the settings file: ${fileRecord().theme_color}`,
      });
      return fileRecord().theme_color;
    };
    const stored = await storedTheme();
    assert.equal(path.dirname(stored), files.dataDir, 'the picture is kept in the data folder');
    assert.ok(fs.readFileSync(stored).equals(fs.readFileSync(picture)));
    await assertStored('theme_color', stored);
    await browser.waitUntil(
      () => browser.execute(() => document.querySelector('[data-test="bg-layer"] img')?.naturalWidth === 64),
      { timeout: 20_000, timeoutMsg: 'the frame does not show the picture behind the page' },
    );
    await screenshot(browser, 'settings-background-picture');

    await press('bg-remove');
    await assertStored('theme_color', '#ffffff');
    await browser.waitUntil(() => browser.execute(() => !document.querySelector('[data-test="bg-layer"]')), { timeout: 20_000 });

    await queueDialogAnswer(browser, [video]);
    await press('bg-upload');
    await browser.waitUntil(
      () => browser.execute(() => {
        const shown = document.querySelector('[data-test="bg-preview"] video');
        const behind = document.querySelector('[data-test="bg-layer"] video');
        return !!shown && !!behind && shown.readyState >= 2 && behind.readyState >= 2;
      }),
      { timeout: 30_000, timeoutMsg: 'the video did not load in the preview and behind the page' },
    );
    const storedVideo = await storedTheme();
    assert.match(storedVideo, /\.webm$/);
    assert.equal(path.dirname(storedVideo), files.dataDir);
    // For a video the page offers its sound and pause switches.
    await browser.$('[data-test="bg-muted"]').waitForExist({ timeout: 20_000 });
    await browser.$('[data-test="bg-pause"]').waitForExist({ timeout: 20_000 });
    await screenshot(browser, 'settings-background-video');

    // A cancelled dialog changes nothing.
    await press('bg-remove');
    await assertStored('theme_color', '#ffffff');
    await queueDialogAnswer(browser, null);
    await press('bg-upload');
    await browser.waitUntil(() => browser.execute(() => !document.querySelector('[data-test="bg-upload"]').disabled), { timeout: 20_000 });
    await assertStored('theme_color', '#ffffff');
  });

  test('the AI settings are saved, the key into the keyring', async () => {
    await scrollTo('settings-ai');
    await chooseOption('ai-provider', 'OpenAI');
    assert.equal(await browser.$('[data-test="ai-base-url"]').getValue(), 'https://api.openai.com/v1');
    assert.equal(await browser.$('[data-test="ai-model"]').getValue(), 'gpt-4o-mini');
    await type('ai-api-key', '  sk-e2e-settings ');
    await press('ai-enabled');
    await press('ai-save');
    await toast('AI settings saved');
    await assertStored('ai_provider', 'openai');
    await assertStored('ai_base_url', 'https://api.openai.com/v1');
    await assertStored('ai_model', 'gpt-4o-mini');
    await assertStored('ai_enabled', true);
    assert.equal((await pageRecord()).ai_api_key, 'sk-e2e-settings');
    assert.ok(!fs.readFileSync(files.configFile, 'utf8').includes('sk-e2e-settings'), 'the key never lands in the file');
    await screenshot(browser, 'settings-ai');
  });

  test('the provider\'s model list is asked with the unsaved form and a model picked from it', async () => {
    await scrollTo('settings-ai');
    await chooseOption('ai-provider', 'Custom');
    await type('ai-base-url', `${host.base}/v1/`);
    await type('ai-api-key', 'sk-models');
    await press('ai-fetch-models');
    await browser.waitUntil(() => browser.execute(() => !!document.querySelector('[data-test="ai-models"], .toast-error')), {
      timeout: 30_000,
      timeoutMsg: 'neither a model list nor a failure appeared',
    });
    const failure = await browser.execute(() => document.querySelector('.toast-error')?.textContent.trim() ?? null);
    assert.equal(failure, null, 'the model list was refused');
    const names = await browser.execute(() => [...document.querySelectorAll('[data-test="ai-models"] button')].map((b) => b.textContent.trim()));
    assert.deepEqual(names, ['e2e-small', 'e2e-large']);
    const asked = host.requests.filter((r) => r.url === '/v1/models');
    assert.equal(asked.length, 1);
    assert.equal(asked[0].authorization, 'Bearer sk-models');
    await browser.$('[data-test="ai-models"]').$('button=e2e-large').click();
    assert.equal(await browser.$('[data-test="ai-model"]').getValue(), 'e2e-large');
    assert.equal((await pageRecord()).ai_model, 'gpt-4o-mini', 'picking a model saves nothing');
    await screenshot(browser, 'settings-ai-models');
  });

  test('the downloader fetches a file from a loopback host, showing its progress', async () => {
    await scrollTo('settings-toolbox');
    const url = `${host.base}/files/Big%20Pack.zip?from=e2e`;
    await type('downloader-url', url);
    await queueDialogAnswer(browser, [downloads]);
    await press('downloader-browse');
    const target = path.join(downloads, 'Big Pack.zip');
    await browser.waitUntil(async () => (await browser.$('[data-test="downloader-save-path"]').getValue()) === target, {
      timeout: 20_000,
      timeoutMsg: 'browse did not fill the save path',
    });

    host.holdLastPiece();
    await press('downloader-start');
    const bar = await browser.$('[data-test="downloader-progress"]');
    await bar.waitForExist({ timeout: 30_000, timeoutMsg: 'no progress bar while downloading' });
    await browser.waitUntil(async () => Number(await bar.getAttribute('data-percent')) >= 50, {
      timeout: 30_000,
      timeoutMsg: 'the pieces before the last did not show in the progress',
    });
    const midway = Number(await bar.getAttribute('data-percent'));
    assert.ok(midway < 100, `half done, not finished: ${midway}%`);
    assert.equal(await browser.$('[data-test="downloader-url"]').isEnabled(), false, 'the fields wait while it runs');
    await screenshot(browser, 'settings-downloading');

    host.release();
    await toast(`Downloaded: ${target}`);
    assert.ok(fs.readFileSync(target).equals(body), 'the file is the host\'s bytes, whole and in order');
    assert.ok(host.requests.some((r) => r.range), 'the file came in ranged pieces');
    await browser.$('[data-test="downloader-done"]').waitForExist({ timeout: 10_000 });
    await screenshot(browser, 'settings-downloaded');
  });

  test('the CurseForge key goes into the keyring, never into the settings file or back to the page', async () => {
    // The launcher's item in the keyring of this run's D-Bus session, or null.
    const keyringItem = () => {
      const found = spawnSync('secret-tool', ['lookup', 'service', 'com.quendry.orvel', 'account', 'curseforge_api_key'], { encoding: 'utf8' });
      return found.status === 0 && found.stdout !== '' ? found.stdout : null;
    };
    const state = () => browser.$('[data-test="curseforge-key-state"]').getText();
    await scrollTo('curseforge-key');
    assert.equal(await state(), 'No key saved');
    await type('curseforge-key-input', '  cf-e2e-key  ');
    await press('curseforge-key-save');
    await toast('CurseForge API key saved');
    assert.equal(keyringItem(), 'cf-e2e-key');
    const record = await pageRecord();
    assert.equal(record.curseforge_api_key_stored, true);
    assert.ok(!JSON.stringify(record).includes('cf-e2e-key'), 'get_config never answers the key');
    assert.ok(!fs.readFileSync(files.configFile, 'utf8').includes('cf-e2e-key'), 'the key never lands in the file');
    assert.equal(await browser.$('[data-test="curseforge-key-input"]').getValue(), '');
    assert.equal(await state(), 'A key is saved');
    await screenshot(browser, 'settings-curseforge-key');

    // Another section's save sends the record without the key, and the stored one stays.
    await scrollTo('settings-advanced');
    await press('java-args-save');
    await toast('Java arguments saved');
    assert.equal(keyringItem(), 'cf-e2e-key');

    await scrollTo('curseforge-key');
    await press('curseforge-key-remove');
    await toast('CurseForge API key removed');
    assert.equal(keyringItem(), null);
    assert.equal((await pageRecord()).curseforge_api_key_stored, false);
  });
});
