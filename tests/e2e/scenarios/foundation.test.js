// The window as a user gets it: the embedded page, the command bridge, settings saved to the file and
// the keyring, unknown commands, events ahead of replies, and a page free of CSP violations.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { cspViolations, invoke, screenshot, startLauncher, watchCsp } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { DEFAULT_FACE_URL } from '../../../frontend/src/assets/default-face.js';

// Every icon the pages show: version types, loaders, the faces by skin index and the default face.
const ICONS = [
  ...['release', 'snapshot', 'jokes', 'Ancient', 'default', 'fabric', 'forge', 'neoforge', 'quilt'].map((n) => `/icons/${n}.png`),
  ...Array.from({ length: 18 }, (_, i) => `/icons/skins/${i}.png`),
  DEFAULT_FACE_URL,
];

function keyringLookup(account) {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', 'com.quendry.orvel', 'account', account], {
      encoding: 'utf8',
    });
  } catch {
    return null; // secret-tool exits 1 when nothing is stored
  }
}

// The settings record's keys in the order the record gives them (the optional ones only when set);
// of the CurseForge key the page hears only whether one is stored.
const CONFIG_ORDER = [
  'username', 'java_path', 'max_memory', 'use_rosetta', 'game_dir', 'ms_uuid', 'ms_username',
  'curseforge_api_key_stored', 'language', 'ai_enabled', 'ai_base_url', 'ai_api_key', 'ai_model', 'ai_provider',
  'last_seen_version', 'auto_update', 'auto_download_update', 'auto_restart_update', 'java_args',
  'sidebar_visible', 'theme_color',
];
const CRASH_ORDER = [
  'description', 'entity_type', 'entity_name', 'entity_location', 'block_type', 'block_location',
  'error_type', 'stack_summary', 'raw_section',
];

// Two installed versions (one with a loader) and a crash report, so that replies holding records
// inside a list and a record of many keys have something to answer with.
function writeInstalledVersions(gameDir) {
  const versions = path.join(gameDir, 'versions');
  const write = (name, doc) => {
    fs.mkdirSync(path.join(versions, name), { recursive: true });
    fs.writeFileSync(path.join(versions, name, `${name}.json`), JSON.stringify(doc));
  };
  write('1.20.1', { id: '1.20.1', type: 'release' });
  write('fabric-1.20.1', { id: 'fabric-1.20.1', inheritsFrom: '1.20.1', libraries: [{ name: 'net.fabricmc:fabric-loader:0.15.0' }] });
  const reports = path.join(versions, 'fabric-1.20.1', 'crash-reports');
  fs.mkdirSync(reports, { recursive: true });
  fs.writeFileSync(
    path.join(reports, 'crash-2024-01-01_00.00.00-client.txt'),
    '---- Minecraft Crash Report ----\nDescription: Ticking entity\n\njava.lang.NullPointerException: boom\n\tat a.b.C.d(C.java:1)\n',
  );
}

// Every entry below `root` with its type, mode, modification time and bytes (a link: its target).
function snapshot(root) {
  const entries = {};
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const full = path.join(dir, name);
      const info = fs.lstatSync(full, { bigint: true });
      const content = info.isSymbolicLink() ? fs.readlinkSync(full) : info.isFile() ? fs.readFileSync(full, 'base64') : '';
      entries[path.relative(root, full)] = `${info.mode} ${info.mtimeNs} ${content}`;
      if (info.isDirectory()) walk(full);
    }
  };
  walk(root);
  return entries;
}

// The official launcher's folder as a player has it: a world, options and a settings file of the
// same name as ours.
function writeOfficialGameFolder(home) {
  const root = path.join(home, '.minecraft');
  fs.mkdirSync(path.join(root, 'saves', 'My World'), { recursive: true });
  fs.writeFileSync(path.join(root, 'saves', 'My World', 'level.dat'), Buffer.from([0x0a, 0, 0, 0x6c, 0xff]));
  fs.writeFileSync(path.join(root, 'options.txt'), 'lang:en_us\n');
  fs.mkdirSync(path.join(root, 'versions', 'official-1.20.1'), { recursive: true });
  fs.writeFileSync(path.join(root, 'versions', 'official-1.20.1', 'official-1.20.1.json'), JSON.stringify({ id: 'official-1.20.1', type: 'release' }));
  fs.writeFileSync(path.join(root, 'orvel_config.json'), JSON.stringify({ username: 'Theirs', max_memory: 3000, use_rosetta: false }));
  return snapshot(root);
}

describe('foundation', () => {
  let app;
  let browser;
  let loadTimeCsp;
  let officialBefore;

  before(async () => {
    app = await startLauncher('foundation', {
      prepare: (layout) => {
        officialBefore = writeOfficialGameFolder(layout.home);
        writeInstalledVersions(layout.gameDir);
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home) }),
    });
    browser = app.browser;
    loadTimeCsp = await watchCsp(browser);
  });

  after(async () => {
    if (app) await app.close();
  });

  test('the page comes from the embedded table', async () => {
    const page = await browser.execute(() => ({
      href: location.href,
      origin: location.origin,
      scripts: [...document.scripts].map((s) => s.src).filter(Boolean),
      name: document.querySelector('#app-name')?.textContent ?? document.title,
      text: document.body.innerText.length,
      mediaBase: window.__ORVEL_MEDIA_BASE__,
    }));
    assert.match(page.href, /^orvel:\/\/localhost\//);
    assert.ok(page.scripts.length > 0, 'the page loads its bundle');
    for (const src of page.scripts) assert.match(src, /^orvel:\/\/localhost\//, `script ${src} comes from the app origin`);
    assert.ok(page.text > 0, 'the interface rendered something');
    assert.match(page.mediaBase, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32,}$/, 'the media server base is injected');
    await screenshot(browser, 'home');
  });

  test('the launcher keeps its files in its own folder and leaves ~/.minecraft as it was', async () => {
    assert.equal(app.layout.gameDir, path.join(app.layout.home, '.local', 'share', 'com.quendry.orvel', '.minecraft'));
    const versions = await invoke(browser, 'get_local_versions');
    assert.equal(versions.ok, true, versions.message);
    assert.equal(versions.value.length, 1, JSON.stringify(versions.value));
    assert.ok(!versions.value.some((v) => v.name === 'official-1.20.1'), 'the game folder in use is ours');
    const config = await invoke(browser, 'get_config');
    assert.notEqual(config.value.username, 'Theirs', 'the settings are not read from ~/.minecraft');
    assert.ok(fs.existsSync(path.join(app.layout.dataDir, 'webview')), "the web view's storage is in the same folder");
    assert.deepEqual(snapshot(path.join(app.layout.home, '.minecraft')), officialBefore);
    assert.equal(fs.existsSync(path.join(app.layout.home, 'Library')), false, 'nothing under ~/Library');
  });

  test('get_app_version and get_config answer through the bridge', async () => {
    const version = await invoke(browser, 'get_app_version');
    assert.equal(version.ok, true, version.message);
    assert.match(version.value, /^\d+\.\d+\.\d+/);
    // The header's label is filled when the page's own get_app_version call answers.
    const label = await browser.$('[data-test="app-version"]');
    assert.ok(await label.isExisting(), 'the header has its version label (data-test="app-version")');
    await browser.waitUntil(async () => (await label.getText()).trim() !== '', {
      timeout: 30_000,
      timeoutMsg: 'the page never showed its version',
    });
    assert.equal((await label.getText()).trim(), version.value, 'the page shows the same version');

    const config = await invoke(browser, 'get_config');
    assert.equal(config.ok, true, config.message);
    for (const key of ['username', 'max_memory', 'use_rosetta']) assert.ok(key in config.value, `get_config has ${key}`);
  });

  test('replies keep the key order of their records, call after call', async () => {
    // Two rounds: an engine that builds objects in no fixed order shows it between calls.
    for (let round = 1; round <= 2; round++) {
      const config = await invoke(browser, 'get_config');
      assert.equal(config.ok, true, config.message);
      const keys = Object.keys(config.value);
      assert.deepEqual(keys, CONFIG_ORDER.filter((k) => keys.includes(k)), `round ${round}: get_config`);
      for (const key of ['username', 'max_memory', 'use_rosetta', 'language', 'sidebar_visible']) assert.ok(keys.includes(key), key);

      const crash = await invoke(browser, 'parse_crash_report');
      assert.equal(crash.ok, true, crash.message);
      assert.deepEqual(Object.keys(crash.value), CRASH_ORDER, `round ${round}: parse_crash_report`);

      const versions = await invoke(browser, 'get_local_versions');
      assert.equal(versions.ok, true, versions.message);
      assert.equal(versions.value.length, 1, JSON.stringify(versions.value));
      for (const entry of versions.value) assert.deepEqual(Object.keys(entry), ['name', 'loader'], `round ${round}: a listed version`);

      const offline = await invoke(browser, 'get_offline_uuid', { username: 'abc' });
      assert.deepEqual(Object.keys(offline.value), ['uuid', 'skinIndex', 'skinName', 'slim'], `round ${round}: get_offline_uuid`);
    }
  });

  test('each icon address answers a picture', async () => {
    const answers = await browser.executeAsync((paths, done) => {
      Promise.all(
        paths.map(async (path) => {
          const response = await fetch(path);
          const type = response.headers.get('content-type');
          // Decoded as the pages draw it: a page answered in the icon's place shows nothing.
          const width = await new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve(img.naturalWidth);
            img.onerror = () => resolve(0);
            img.src = path;
          });
          return { path, status: response.status, type, width };
        }),
      ).then(done, (err) => done([{ error: String(err) }]));
    }, [...ICONS, '/icons/no-such-icon.png']);
    const missing = answers.pop();
    assert.match(missing.type ?? '', /^text\/html/, 'an address with no file answers the page (so the check tells them apart)');
    for (const a of answers) {
      assert.equal(a.type, 'image/png', `${a.path}: ${JSON.stringify(a)}`);
      assert.ok(a.width > 0, `${a.path} decodes as a picture`);
    }

    // Laid out once over the page, to be looked at.
    await browser.execute((paths) => {
      const sheet = document.createElement('div');
      sheet.id = 'e2e-icon-sheet';
      sheet.style.cssText = 'position:fixed;inset:0;z-index:9999;background:#f5f5f7;display:flex;flex-wrap:wrap;gap:8px;padding:16px;align-content:flex-start';
      for (const path of paths) {
        const img = document.createElement('img');
        img.src = path;
        img.style.cssText = 'width:64px;height:64px;image-rendering:pixelated';
        sheet.append(img);
      }
      document.body.append(sheet);
    }, ICONS);
    await browser.waitUntil(() => browser.execute(() => [...document.querySelectorAll('#e2e-icon-sheet img')].every((i) => i.complete)), {
      timeout: 10_000,
    });
    await screenshot(browser, 'icons');
    await browser.execute(() => document.getElementById('e2e-icon-sheet').remove());
  });

  test('the settings page saves a player name into orvel_config.json', async () => {
    const USERNAME = '[data-test="config-username"]';
    const settingsEntry = await browser.$('[data-test="nav-settings"]');
    assert.ok(await settingsEntry.isExisting(), 'the sidebar has its settings entry (data-test="nav-settings")');
    await settingsEntry.click();
    await browser.waitUntil(() => browser.execute(() => document.querySelector('[data-test="settings-page"]')?.dataset.loaded === 'true'), {
      timeout: 30_000,
      interval: 100,
      timeoutMsg: 'the settings view never finished reading the settings',
    });
    assert.ok(await browser.$(USERNAME).isExisting(), 'the settings page has its player name field (data-test="config-username")');
    // Typed through the page's input event, as a keyboard would leave the field.
    await browser.execute((sel) => {
      const input = document.querySelector(sel);
      input.value = 'FormPlayer';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, USERNAME);
    await (await browser.$('[data-test="username-save"]')).click();
    await browser.waitUntil(() => browser.execute(() => !!document.querySelector('.toast-success')), {
      timeout: 30_000,
      timeoutMsg: 'the page never said the name was saved',
    });
    const file = JSON.parse(fs.readFileSync(app.layout.configFile, 'utf8'));
    assert.equal(file.username, 'FormPlayer');
    await screenshot(browser, 'settings-saved');
  });

  test('save_config writes the file and moves the key into the keyring', async () => {
    const read = await invoke(browser, 'get_config');
    assert.equal(read.ok, true, read.message);
    const secret = `sk-e2e-${Date.now()}`;
    const config = { ...read.value, username: 'BridgePlayer', max_memory: 3072, ai_api_key: secret };
    const saved = await invoke(browser, 'save_config', { config });
    assert.equal(saved.ok, true, saved.message);

    const text = fs.readFileSync(app.layout.configFile, 'utf8');
    const file = JSON.parse(text);
    assert.equal(file.username, 'BridgePlayer');
    assert.equal(file.max_memory, 3072);
    assert.ok(!text.includes(secret), 'the key never lands in the settings file');
    assert.equal((fs.statSync(app.layout.configFile).mode & 0o777).toString(8), '600');

    assert.equal(keyringLookup('ai_api_key'), secret, 'the key is in the keyring');
    const again = await invoke(browser, 'get_config');
    assert.equal(again.value.ai_api_key, secret, 'get_config reads it back from the keyring');
  });

  test('an unknown command is rejected by name', async () => {
    const answer = await invoke(browser, 'no_such_command', {});
    assert.deepEqual(answer, { ok: false, message: 'Command no_such_command not found' });
  });

  test('an event reaches the listener before the reply of the command that sent it', async () => {
    // download_game sends its first progress event before it looks at its request; a version name
    // of ".." then fails at once, with no folder made and no network touched.
    const order = await browser.executeAsync((done) => {
      const seen = [];
      const original = window.__orvelEvents;
      window.__orvelEvents = {
        dispatch(name, payload) {
          seen.push({ kind: 'event', name, payload });
          return original.dispatch(name, payload);
        },
      };
      const config = { version: '..', displayName: '..', loader: 'none', loaderVersion: '', installFabricApi: false };
      Promise.resolve(window.webkit.messageHandlers.orvel.postMessage({ cmd: 'download_game', args: { config } }))
        .then(
          (value) => seen.push({ kind: 'reply', ok: true, value }),
          (reason) => seen.push({ kind: 'reply', ok: false, message: typeof reason === 'string' ? reason : reason?.message }),
        )
        .finally(() => {
          window.__orvelEvents = original;
          done(seen);
        });
    });
    const reply = order.find((e) => e.kind === 'reply');
    const firstEvent = order.findIndex((e) => e.kind === 'event' && e.name === 'download-progress');
    const replyAt = order.findIndex((e) => e.kind === 'reply');
    assert.ok(firstEvent >= 0, `a download-progress event arrived: ${JSON.stringify(order)}`);
    assert.ok(firstEvent < replyAt, `the event came before the reply: ${JSON.stringify(order)}`);
    assert.equal(order[firstEvent].payload.stage, '获取版本信息');
    assert.deepEqual(reply, { kind: 'reply', ok: false, message: '未找到版本: ..' });
  });

  test('the page raised no CSP violation', async () => {
    const violations = await cspViolations(browser);
    assert.deepEqual(violations, [], `violations: ${violations.join('; ')}`);
    if (!loadTimeCsp) console.log('# note: no ReportingObserver here, so only violations after load were watched');
    await screenshot(browser, 'final');
  });
});
