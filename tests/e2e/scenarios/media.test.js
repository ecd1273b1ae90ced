// Local media through the loopback media server: a WAV file of the data folder plays in an <audio>
// element, ranges answer 206, requests without the token, with another Host or outside the scope are
// refused, and an imported background picture shows until it is removed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { cspViolations, invoke, rawRequest, screenshot, solidPng, startLauncher, toneWav, watchCsp } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';

describe('media', () => {
  let app;
  let browser;
  let base;
  let tone;
  let wav;
  let outside;
  let picture;
  let pluginIcon;

  before(async () => {
    wav = toneWav(1.5);
    app = await startLauncher('media', {
      prepare: (layout) => {
        fs.mkdirSync(layout.dataDir, { recursive: true });
        tone = path.join(layout.dataDir, 'e2e tone.wav');
        fs.writeFileSync(tone, wav);
        outside = path.join(layout.home, 'not-in-scope.wav');
        fs.writeFileSync(outside, wav);
        fs.mkdirSync(path.join(layout.home, 'Pictures'), { recursive: true });
        picture = path.join(layout.home, 'Pictures', 'My Background.PNG');
        fs.writeFileSync(picture, solidPng(4, 3));
        pluginIcon = path.join(layout.xdgData, 'com.quendry.orvel', 'plugins', 'demo', 'icon.png');
        fs.mkdirSync(path.dirname(pluginIcon), { recursive: true });
        fs.writeFileSync(pluginIcon, solidPng(2, 2, [200, 40, 40]));
      },
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home) }),
    });
    browser = app.browser;
    await watchCsp(browser);
    base = await browser.execute(() => window.__ORVEL_MEDIA_BASE__);
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32,}$/);
  });

  after(async () => {
    if (app) await app.close();
  });

  const assetPath = (file) => `${new URL(base).pathname}/asset/${encodeURIComponent(file)}`;
  const port = () => Number(new URL(base).port);
  const host = () => new URL(base).host;

  test('a WAV file of the data folder loads and plays in an <audio> element', async () => {
    await browser.execute((base, file) => {
      const state = { events: [], playRejected: null };
      window.__e2eAudio = state;
      const audio = document.createElement('audio');
      audio.id = 'e2e-audio';
      audio.controls = true;
      audio.preload = 'auto';
      for (const name of ['loadedmetadata', 'playing', 'ended', 'error']) {
        audio.addEventListener(name, () => state.events.push(name));
      }
      // Playback with sound needs a user gesture; the WebDriver click below is one.
      const button = document.createElement('button');
      button.id = 'e2e-play';
      button.textContent = 'play';
      button.addEventListener('click', () => {
        audio.play().catch((err) => {
          state.playRejected = String(err && err.message ? err.message : err);
        });
      });
      // The address the page builds for a local file of the asset scope.
      audio.src = `${base}/asset/${encodeURIComponent(file)}`;
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;left:16px;bottom:16px;z-index:99999;background:#fff;padding:8px';
      box.append(audio, button);
      document.body.appendChild(box);
    }, base, tone);

    const audioState = () =>
      browser.execute(() => {
        const a = document.getElementById('e2e-audio');
        return {
          ...window.__e2eAudio,
          duration: a.duration,
          currentTime: a.currentTime,
          mediaError: a.error ? `${a.error.code} ${a.error.message}` : null,
        };
      });
    await browser.waitUntil(async () => {
      const s = await audioState();
      return s.events.includes('loadedmetadata') || s.events.includes('error');
    }, { timeout: 45_000, interval: 100, timeoutMsg: 'the audio element never loaded its metadata' });
    let state = await audioState();
    assert.ok(state.events.includes('loadedmetadata'), `metadata loaded: ${JSON.stringify(state)}`);
    assert.ok(Math.abs(state.duration - 1.5) < 0.1, `duration of the tone: ${JSON.stringify(state)}`);

    await (await browser.$('#e2e-play')).click();
    await browser.waitUntil(async () => {
      const s = await audioState();
      return s.currentTime > 0.2 || s.events.includes('ended') || s.events.includes('error') || s.playRejected;
    }, { timeout: 45_000, interval: 100, timeoutMsg: 'the tone never started playing' });
    state = await audioState();
    assert.equal(state.playRejected, null, JSON.stringify(state));
    assert.equal(state.mediaError, null, JSON.stringify(state));
    assert.ok(state.currentTime > 0.2 || state.events.includes('ended'), `the tone plays: ${JSON.stringify(state)}`);
    await screenshot(browser, 'media-audio');
  });

  test('a range request is answered 206 with the bytes asked for', async () => {
    const answer = await rawRequest({ port: port(), path: assetPath(tone), headers: { Host: host(), Range: 'bytes=0-99' } });
    assert.equal(answer.status, 206);
    assert.equal(answer.headers['content-range'], `bytes 0-99/${wav.length}`);
    assert.equal(answer.headers['content-type'], 'audio/wav');
    assert.ok(answer.body.equals(wav.subarray(0, 100)));

    const tail = await rawRequest({ port: port(), path: assetPath(tone), headers: { Host: host(), Range: 'bytes=-44' } });
    assert.equal(tail.status, 206);
    assert.ok(tail.body.equals(wav.subarray(wav.length - 44)));

    const past = await rawRequest({ port: port(), path: assetPath(tone), headers: { Host: host(), Range: `bytes=${wav.length}-` } });
    assert.equal(past.status, 416);
  });

  test('requests without the token, with another Host, or outside the scope are refused', async () => {
    const tokenless = `/asset/${encodeURIComponent(tone)}`;
    const noToken = await rawRequest({ port: port(), path: tokenless, headers: { Host: host() } });
    assert.equal(noToken.status, 404);
    assert.equal(noToken.body.length, 0);

    const otherToken = await rawRequest({ port: port(), path: `/${'0'.repeat(64)}${tokenless}`, headers: { Host: host() } });
    assert.equal(otherToken.status, 404);

    for (const other of [`localhost:${port()}`, `evil.example:${port()}`, '127.0.0.1']) {
      const answer = await rawRequest({ port: port(), path: assetPath(tone), headers: { Host: other } });
      assert.equal(answer.status, 403, `Host ${other}`);
      assert.equal(answer.body.length, 0);
    }

    const post = await rawRequest({ port: port(), path: assetPath(tone), method: 'POST', headers: { Host: host() } });
    assert.equal(post.status, 405);

    const beyond = await rawRequest({ port: port(), path: assetPath(outside), headers: { Host: host() } });
    assert.equal(beyond.status, 403);
    const folder = await rawRequest({ port: port(), path: assetPath(app.layout.dataDir), headers: { Host: host() } });
    assert.equal(folder.status, 404, 'no folder listing');
  });

  test('an imported background picture shows through its asset address', async () => {
    const imported = await invoke(browser, 'import_background_media', { sourcePath: picture });
    assert.equal(imported.ok, true, imported.message);
    assert.equal(imported.value, path.join(app.layout.dataDir, '.orvel_background.png'));
    const shown = await browser.executeAsync((base, file, done) => {
      const img = document.createElement('img');
      img.id = 'e2e-background';
      img.style.cssText = 'position:fixed;right:16px;bottom:16px;width:64px;height:48px;z-index:99999';
      img.addEventListener('load', () => done({ loaded: true, width: img.naturalWidth, height: img.naturalHeight }));
      img.addEventListener('error', () => done({ loaded: false }));
      img.src = `${base}/asset/${encodeURIComponent(file)}`;
      document.body.appendChild(img);
    }, base, imported.value);
    assert.deepEqual(shown, { loaded: true, width: 4, height: 3 });
    await screenshot(browser, 'media-background');

    const removed = await invoke(browser, 'remove_background_image', { path: imported.value });
    assert.equal(removed.ok, true, removed.message);
    const gone = await rawRequest({ port: port(), path: assetPath(imported.value), headers: { Host: host() } });
    assert.equal(gone.status, 404, 'the removed picture is no longer served');
  });

  test('a plugin icon of the plugins folder is in scope', async () => {
    const icon = await rawRequest({ port: port(), path: assetPath(pluginIcon), headers: { Host: host() } });
    assert.equal(icon.status, 200);
    assert.equal(icon.headers['content-type'], 'image/png');
    assert.ok(icon.body.equals(fs.readFileSync(pluginIcon)));
  });

  test('showing local media raised no CSP violation', async () => {
    const violations = await cspViolations(browser);
    assert.deepEqual(violations, [], `violations: ${violations.join('; ')}`);
  });
});
