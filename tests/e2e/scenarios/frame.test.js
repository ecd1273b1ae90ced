// The interface frame in the real window: the start-up locale from the setting and from the system,
// one screenshot per locale, a sidebar entry hidden by saving sidebar_visible, a modpack dropped
// through the shell reaching the frame, local storage across a restart, a Touch Bar press reaching
// the page, and the close button closing the window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { dropFiles, invoke, recordEvents, screenshot, startLauncher, waitForEvents } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';

const LOCALES = ['zh-CN', 'zh-TW', 'zh-HK', 'en', 'ja', 'fr', 'ko'];
const closedEndpoints = (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home) });

// Waits until the frame has mounted and read the settings (its sidebar is drawn).
async function frameReady(browser) {
  await browser.waitUntil(
    () => browser.execute(() => document.querySelectorAll('.menu-entry').length > 0 && !!document.querySelector('#app-version')?.textContent),
    { timeout: 30_000, interval: 100, timeoutMsg: 'the frame did not draw its sidebar' },
  );
  // Two frames, so that a screenshot shows what the page now holds.
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

const frameState = (browser) =>
  browser.execute(() => ({
    lang: document.documentElement.lang,
    view: document.querySelector('[data-test="content"]')?.dataset.view,
    nav: [...document.querySelectorAll('.menu-entry')].map((e) => e.dataset.test),
    homeLabel: document.querySelector('[data-test="nav-home"] .menu-label')?.textContent,
    accent: document.querySelector('.app-root')?.style.getPropertyValue('--accent-color'),
  }));

async function saveSettings(browser, change) {
  const current = await invoke(browser, 'get_config');
  assert.equal(current.ok, true, current.message);
  const saved = await invoke(browser, 'save_config', { config: { ...current.value, ...change } });
  assert.equal(saved.ok, true, saved.message);
}

describe('frame', () => {
  let app;
  let browser;

  before(async () => {
    // The system asks for English here, so every locale below comes from the setting.
    app = await startLauncher('frame', { env: (layout) => ({ ...closedEndpoints(layout), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }) });
    browser = app.browser;
    await frameReady(browser);
  });

  after(async () => {
    if (app) await app.close();
  });

  test('the start-up locale follows the language setting; one screenshot per locale', async () => {
    const labels = new Set();
    for (const code of LOCALES) {
      await saveSettings(browser, { language: code });
      await browser.refresh();
      await frameReady(browser);
      const state = await frameState(browser);
      assert.equal(state.lang, code);
      assert.ok(state.homeLabel && state.homeLabel !== 'app.navHome', `${code}: the home entry has a text`);
      labels.add(`${code}:${state.homeLabel}`);
      await screenshot(browser, `frame-${code}`);
    }
    await saveSettings(browser, { language: 'auto' });
    await browser.refresh();
    await frameReady(browser);
    assert.equal((await frameState(browser)).lang, 'en', 'auto follows the system language');
  });

  test('saving sidebar_visible from the settings view hides the entry, settings stays', async () => {
    await browser.$('[data-test="nav-settings"]').click();
    await browser.waitUntil(() => browser.execute(() => document.querySelector('[data-test="settings-page"]')?.dataset.loaded === 'true'), {
      timeout: 20_000,
      timeoutMsg: 'the settings page did not read the settings',
    });
    // The switch saves as soon as it is pressed.
    const on = await browser.execute(() => document.querySelector('[data-test="sidebar-music"] input').checked);
    assert.equal(on, true, 'the music entry starts shown');
    await browser.$('[data-test="sidebar-music"]').click();
    await browser.waitUntil(async () => !(await frameState(browser)).nav.includes('nav-music'), {
      timeout: 20_000,
      timeoutMsg: 'the music entry is still shown',
    });
    const state = await frameState(browser);
    assert.ok(state.nav.includes('nav-settings'));
    const config = await invoke(browser, 'get_config');
    assert.equal(config.value.sidebar_visible.music, false);
    await screenshot(browser, 'frame-settings');
  });

  test('a .mrpack dropped through the shell reaches the frame; a dropped jar or web address does not', async () => {
    await recordEvents(browser, 'drag-drop');
    const dialogPath = () => browser.execute(() => document.querySelector('#modpack-dialog')?.dataset.path ?? null);
    const position = { x: 300, y: 200 };
    // Each drop: the shell reports the drag entering, then the drop with the local paths.
    let count = 0;
    const drop = async (paths, uris, expected) => {
      assert.deepEqual(await dropFiles(browser, paths, { uris, ...position }), { ok: true, value: null });
      count += 2;
      const events = await waitForEvents(browser, 'drag-drop', count);
      assert.deepEqual(events.slice(count - 2), [
        { type: 'enter', paths: [], position },
        { type: 'drop', paths: expected, position },
      ]);
    };

    await drop(['/tmp/mod.jar', '/tmp/pack.mrpack'], [], ['/tmp/mod.jar', '/tmp/pack.mrpack']);
    assert.equal(await dialogPath(), null, 'the first dropped file is no modpack');
    await drop([], ['https://example.com/pack.mrpack'], []);
    assert.equal(await dialogPath(), null, 'a web address is no file');

    await drop(['/tmp/Pack One.MRPACK'], [], ['/tmp/Pack One.MRPACK']);
    await browser.waitUntil(async () => (await dialogPath()) === '/tmp/Pack One.MRPACK', {
      timeout: 20_000,
      timeoutMsg: 'the modpack dialog did not open for the dropped pack',
    });
    await screenshot(browser, 'frame-modpack-drop');
    await browser.$('[data-test="modpack-close"]').click();
  });

  test('the Touch Bar commands answer null', async () => {
    const items = await invoke(browser, 'touchbar_update_active_items', { active: ['home', 'music'] });
    assert.deepEqual(items, { ok: true, value: null });
    const progress = await invoke(browser, 'touchbar_set_progress', { progress: 42 });
    assert.deepEqual(progress, { ok: true, value: null });
  });

  test('local storage and the theme survive a restart', async () => {
    await browser.execute(() => localStorage.setItem('orvel-theme', '#feca57'));
    await app.close({ keepHome: true });
    const home = app.layout.home;
    app = null;
    app = await startLauncher('frame-restart', { home, env: closedEndpoints });
    browser = app.browser;
    await frameReady(browser);
    const kept = await browser.execute(() => localStorage.getItem('orvel-theme'));
    assert.equal(kept, '#feca57');
    await browser.waitUntil(async () => (await frameState(browser)).accent === '#0278ff', {
      timeout: 20_000,
      timeoutMsg: 'the stored theme colour is not applied',
    });
    const config = await invoke(browser, 'get_config');
    assert.equal(config.value.theme_color, '#feca57', 'the theme is copied into the settings record');
    await screenshot(browser, 'frame-theme');
  });
});

describe('frame in a second session', () => {
  let app;
  let browser;

  before(async () => {
    app = await startLauncher('frame-system', {
      env: (layout) => ({
        ...closedEndpoints(layout),
        // The system language: Korean.
        LANGUAGE: 'ko',
        LC_ALL: 'ko_KR.UTF-8',
        // The window's Touch Bar settings button is pressed as soon as the bar is shown.
        ORVEL_TOUCHBAR_TEST_PRESS: 'settings',
      }),
    });
    browser = app.browser;
    await frameReady(browser);
  });

  after(async () => {
    if (app) await app.close();
  });

  test('with the setting "auto" the locale follows the system language', async () => {
    assert.equal((await frameState(browser)).lang, 'ko');
  });

  test('a Touch Bar press reaches the page as touchbar-action', async () => {
    await browser.waitUntil(async () => (await frameState(browser)).view === 'settings', {
      timeout: 20_000,
      timeoutMsg: 'the pressed settings button did not switch the view',
    });
  });

  test('the close button closes the window', async () => {
    // Clicked from a script that has already answered: the window is gone before a WebDriver click
    // could report back.
    await browser.execute(() => {
      setTimeout(() => document.querySelector('#window-close').click(), 100);
    });
    await browser.waitUntil(
      async () => {
        try {
          return (await browser.getWindowHandles()).length === 0;
        } catch {
          return true; // the session's window is gone
        }
      },
      { timeout: 20_000, interval: 200, timeoutMsg: 'the window is still open after the close button' },
    );
  });
});
