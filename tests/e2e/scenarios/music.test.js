// The music pages in the real window, the way a player uses them: a folder of real encoded tones is
// imported (the folder dialog's answer is given to the page), a song plays in the player bar with its
// duration known and its time advancing, seeks, moves to the next song, keeps playing on another page,
// a song the machine cannot decode shows the page's error, and songs and a playlist are removed.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { cspViolations, invoke, rawRequest, screenshot, solidPng, startLauncher, toneWav, watchCsp } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';

// A sine tone of `seconds`, encoded by GStreamer (the same stack the window plays with).
function encodedTone(file, encoder, seconds, hz) {
  const chain = { ogg: ['vorbisenc', '!', 'oggmux'], mp3: ['lamemp3enc', '!', 'id3v2mux'], flac: ['flacenc'] }[encoder];
  execFileSync('gst-launch-1.0', [
    '-q', 'audiotestsrc', `num-buffers=${seconds * 10}`, 'samplesperbuffer=4410', `freq=${hz}`, '!',
    'audio/x-raw,rate=44100,channels=1', '!', 'audioconvert', '!', ...chain, '!', 'filesink', `location=${file}`,
  ]);
}

describe('music', () => {
  let app;
  let browser;
  let album;
  let library;

  before(async () => {
    app = await startLauncher('music', {
      prepare: (layout) => {
        album = path.join(layout.home, 'Music', 'Road Trip');
        fs.mkdirSync(path.join(album, 'CD 2'), { recursive: true });
        encodedTone(path.join(album, '01 Morning.ogg'), 'ogg', 6, 440);
        encodedTone(path.join(album, '02 Noon.mp3'), 'mp3', 6, 550);
        encodedTone(path.join(album, 'CD 2', '03 Dusk.flac'), 'flac', 4, 660);
        fs.writeFileSync(path.join(album, '04 Night.wav'), toneWav(3));
        fs.writeFileSync(path.join(album, 'cover.jpg'), solidPng(4, 4));
        // Bytes no decoder takes, under a name the library accepts.
        fs.writeFileSync(path.join(layout.home, 'Music', 'Broken.mp3'), Buffer.alloc(20000, 0x5a));
        library = path.join(layout.xdgData, 'com.quendry.orvel', 'music_library');
      },
      // The page in simplified Chinese, whatever this machine's language.
      env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home), LANGUAGE: 'zh_CN', LC_ALL: 'zh_CN.UTF-8' }),
    });
    browser = app.browser;
    await watchCsp(browser);
    // The shell's native file dialog is not part of the page: the page gets the dialog's answer, as the
    // shell sends it (JSON text).
    await browser.execute(() => {
      const handler = window.webkit.messageHandlers.orvelWindow;
      const original = handler.postMessage.bind(handler);
      // The handler object is held here: the web view may otherwise drop it and hand out a fresh one
      // without the replacement.
      window.__e2eDialog = { answer: null, asked: [], handler };
      handler.postMessage = (message) => {
        if (message?.cmd !== 'open_dialog') return original(message);
        window.__e2eDialog.asked.push(message.args);
        return Promise.resolve(JSON.stringify(window.__e2eDialog.answer));
      };
    });
  });

  after(async () => {
    if (app) await app.close();
  });

  const answerDialog = (answer) => browser.execute((a) => (window.__e2eDialog.answer = a), answer);
  const songNames = () =>
    browser.execute(() => [...document.querySelectorAll('[data-test="music-song"]')].map((r) => r.dataset.name));
  const player = () =>
    browser.execute(() => {
      const audio = document.querySelector('[data-test="player-audio"]');
      const bar = document.querySelector('[data-test="player-bar"]');
      return {
        shown: bar.classList.contains('shown'),
        playing: bar.dataset.playing === 'true',
        failed: bar.dataset.failed === 'true',
        title: document.querySelector('[data-test="player-title"]')?.textContent ?? null,
        time: document.querySelector('[data-test="player-time"]')?.textContent ?? null,
        durationText: document.querySelector('[data-test="player-duration"]')?.textContent ?? null,
        src: audio.currentSrc,
        duration: audio.duration,
        currentTime: audio.currentTime,
        paused: audio.paused,
        mediaError: audio.error ? `${audio.error.code} ${audio.error.message}` : null,
      };
    });
  const waitPlayer = async (check, what) => {
    let last;
    await browser.waitUntil(async () => check((last = await player())), {
      timeout: 45_000,
      interval: 100,
      timeoutMsg: `${what}: ${JSON.stringify(last)}`,
    });
    return last;
  };
  const click = async (selector) => (await browser.$(selector)).click();
  const songButton = async (name, kind) =>
    (await browser.$(`[data-test="music-song"][data-name="${name}"] [data-test="${kind}"]`)).click();

  test('a folder of tones becomes a playlist', async () => {
    await click('[data-test="nav-music"]');
    await (await browser.$('[data-test="music-no-playlists"]')).waitForDisplayed({ timeout: 20_000 });
    await screenshot(browser, 'music-empty');

    await answerDialog(album);
    await click('[data-test="music-import-folder"]');
    await browser.waitUntil(async () => (await songNames()).length === 4, {
      timeout: 30_000,
      timeoutMsg: 'the imported songs were not listed',
    });
    assert.deepEqual(await songNames(), ['01 Morning.ogg', '02 Noon.mp3', '03 Dusk.flac', '04 Night.wav']);
    const message = await (await browser.$('[data-test="music-import-message"]')).getText();
    assert.equal(message, '导入完成：4 首（跳过 1 个非音频文件）');
    assert.deepEqual(fs.readdirSync(path.join(library, 'Road Trip')).sort(), await songNames());
    const asked = await browser.execute(() => window.__e2eDialog.asked);
    assert.equal(asked[0].directory, true);
    await screenshot(browser, 'music-library');
  });

  test('a song plays in the bar with its duration known and its time advancing, and seeks', async () => {
    await songButton('01 Morning.ogg', 'music-play');
    let state = await waitPlayer((s) => s.currentTime > 0.5 || s.mediaError, 'the song never played');
    assert.equal(state.mediaError, null);
    assert.equal(state.title, '01 Morning.ogg');
    assert.match(state.src, /\/stream\/Road%20Trip\/01%20Morning\.ogg$/);
    assert.ok(Math.abs(state.duration - 6) < 0.2, `duration of the tone: ${state.duration}`);
    assert.equal(state.durationText, '0:06');
    assert.ok(state.playing && !state.paused);

    // The seek slider, moved the way a drag moves it.
    await browser.execute(() => {
      const slider = document.querySelector('[data-test="player-seek"]');
      slider.value = '4';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    state = await waitPlayer((s) => s.currentTime >= 4 || s.mediaError, 'the seek did not take');
    assert.equal(state.mediaError, null);
    assert.ok(state.currentTime < 6, `after the seek: ${state.currentTime}`);
    await screenshot(browser, 'music-playing');
  });

  test('next plays the following song, and the bar keeps playing on another page', async () => {
    await click('[data-test="player-next"]');
    let state = await waitPlayer((s) => (s.title === '02 Noon.mp3' && s.currentTime > 0.5) || s.mediaError, 'next did not play');
    assert.equal(state.mediaError, null);
    // An MP3 without a length header: its duration is the decoder's estimate, which the bar follows.
    assert.ok(state.duration > 4 && state.duration < 7, `duration: ${state.duration}`);
    state = await waitPlayer((s) => s.durationText === '0:05' || s.durationText === '0:06', 'the bar never showed the length');

    await click('[data-test="nav-settings"]');
    const before = (await player()).currentTime;
    state = await waitPlayer((s) => s.currentTime > before + 0.5 || s.title !== '02 Noon.mp3', 'playback stopped on the settings page');
    assert.ok(state.shown);
    await screenshot(browser, 'music-bar-on-settings');

    // Pause and play again from the bar.
    await click('[data-test="player-toggle"]');
    state = await waitPlayer((s) => s.paused, 'pause did not take');
    assert.equal(state.playing, false);
    await click('[data-test="player-toggle"]');
    await waitPlayer((s) => !s.paused && s.playing, 'play did not take');

    // Back on the music page (made afresh), the playing song's row is marked again.
    await click('[data-test="nav-music"]');
    await browser.waitUntil(async () => (await songNames()).length === 4, { timeout: 20_000 });
    const marked = await browser.execute(() => document.querySelector('[data-test="music-song"].active')?.dataset.name);
    assert.equal(marked, (await player()).title);
  });

  test('a song this machine cannot decode shows the error instead of a frozen bar', async () => {
    await click('[data-test="music-playlist"][data-name="Road Trip"]');
    await answerDialog([path.join(app.layout.home, 'Music', 'Broken.mp3')]);
    await click('[data-test="music-import-files"]');
    await browser.waitUntil(async () => (await songNames()).includes('Broken.mp3'), {
      timeout: 30_000,
      timeoutMsg: `not imported: ${JSON.stringify(await browser.execute(() => ({
        dialog: { answer: window.__e2eDialog.answer, asked: window.__e2eDialog.asked },
        message: document.querySelector('[data-test="music-import-message"]')?.textContent,
        text: document.querySelector('[data-test="music-view"]')?.innerText,
      })))}`,
    });
    await songButton('Broken.mp3', 'music-play');
    const state = await waitPlayer((s) => s.failed, 'no failure was reported');
    assert.equal(state.playing, false);
    assert.equal(state.title, 'Broken.mp3');
    assert.ok(await (await browser.$('[data-test="player-play-icon"]')).isExisting());
    const toast = await browser.execute(() => document.body.innerText);
    assert.match(toast, /无法播放「Broken\.mp3」/);
    await screenshot(browser, 'music-cannot-play');
  });

  test('removing songs: another one, then the one playing, which stops the bar', async () => {
    await songButton('01 Morning.ogg', 'music-play');
    await waitPlayer((s) => s.title === '01 Morning.ogg' && s.currentTime > 0.2, 'the first song never played');
    assert.equal((await player()).failed, false);

    await songButton('04 Night.wav', 'music-remove-song');
    await click('[data-test="confirm-ok"]');
    await browser.waitUntil(async () => !(await songNames()).includes('04 Night.wav'), { timeout: 20_000 });
    assert.equal(fs.existsSync(path.join(library, 'Road Trip', '04 Night.wav')), false);
    assert.equal((await player()).title, '01 Morning.ogg');

    await songButton('01 Morning.ogg', 'music-remove-song');
    await click('[data-test="confirm-ok"]');
    await browser.waitUntil(async () => !(await songNames()).includes('01 Morning.ogg'), { timeout: 20_000 });
    const state = await player();
    assert.equal(state.shown, false);
    assert.equal(state.paused, true);
  });

  test('the stream answers ranges and refuses paths outside the library', async () => {
    const base = new URL(await browser.execute(() => window.__ORVEL_MEDIA_BASE__));
    const song = fs.readFileSync(path.join(library, 'Road Trip', '02 Noon.mp3'));
    const get = (target, headers = {}) =>
      rawRequest({ port: Number(base.port), path: `${base.pathname}/stream/${target}`, headers: { Host: base.host, ...headers } });
    const part = await get('Road%20Trip/02%20Noon.mp3', { Range: 'bytes=100-199' });
    assert.equal(part.status, 206);
    assert.equal(part.headers['content-type'], 'audio/mpeg');
    assert.ok(part.body.equals(song.subarray(100, 200)));
    assert.equal((await get('Road%20Trip/02%20Noon.mp3', { Range: `bytes=${song.length}-` })).status, 416);
    assert.equal((await get('Road%20Trip/..%2F..%2F..%2F..%2F.bashrc')).status, 404);
    assert.equal((await get('Road%20Trip')).status, 404);
  });

  test('the music pages raised no CSP violation', async () => {
    const violations = await cspViolations(browser);
    assert.deepEqual(violations, [], `violations: ${violations.join('; ')}`);
  });

  // After the CSP check: the page is loaded afresh in the new language.
  test('the page and the bar in Japanese', async () => {
    const current = await invoke(browser, 'get_config');
    assert.equal((await invoke(browser, 'save_config', { config: { ...current.value, language: 'ja' } })).ok, true);
    await browser.refresh();
    await (await browser.$('[data-test="nav-music"]')).waitForDisplayed({ timeout: 30_000 });
    await click('[data-test="nav-music"]');
    await browser.waitUntil(async () => (await songNames()).length > 0, { timeout: 20_000 });
    await songButton('02 Noon.mp3', 'music-play');
    await waitPlayer((s) => s.currentTime > 0.2 || s.mediaError, 'the song never played');
    const texts = await browser.execute(() => ({
      count: document.querySelector('[data-test="music-song-count"]').textContent.trim(),
      next: document.querySelector('[data-test="player-next"]').title,
      page: document.querySelector('[data-test="music-view"]').innerText,
    }));
    assert.equal(texts.count, `${(await songNames()).length} 曲`);
    assert.equal(texts.next, '次の曲');
    assert.match(texts.page, /プレイリスト/);
    assert.doesNotMatch(texts.page, /歌单|导入/, 'no Chinese text left on the page');
    await screenshot(browser, 'music-ja');
  });

  test('deleting the playlist removes its folder', async () => {
    await click('[data-test="music-playlist"][data-name="Road Trip"] [data-test="music-delete-playlist"]');
    await click('[data-test="confirm-ok"]');
    await (await browser.$('[data-test="music-no-playlists"]')).waitForDisplayed({ timeout: 20_000 });
    assert.equal(fs.existsSync(path.join(library, 'Road Trip')), false);
    assert.ok(fs.existsSync(path.join(album, '01 Morning.ogg')), 'the imported originals stay');
    await screenshot(browser, 'music-deleted');
  });

});
