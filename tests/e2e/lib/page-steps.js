// The steps the page scenarios share: pressing a control as a player does, waiting until a page has
// stopped changing, choosing the page's language inside one window session, and the boxes of elements.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { invoke } from './harness.js';

const PLUGIN_FIXTURES = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../plugins/fixtures');

// A plugin of the fixtures in the player's private plugin folder, as a player would have put it there.
export function installPlugin(layout, name) {
  const plugins = path.join(layout.xdgData, 'com.quendry.orvel', 'plugins');
  fs.mkdirSync(plugins, { recursive: true, mode: 0o700 });
  fs.chmodSync(plugins, 0o700);
  fs.cpSync(path.join(PLUGIN_FIXTURES, name), path.join(plugins, name), { recursive: true });
  for (const entry of ['', ...fs.readdirSync(path.join(plugins, name))]) {
    fs.chmodSync(path.join(plugins, name, entry), entry ? 0o644 : 0o755);
  }
}

export const exists = (browser, selector) => browser.execute((s) => !!document.querySelector(s), selector);

export async function click(browser, selector) {
  const el = await browser.$(selector);
  await el.waitForClickable({ timeout: 20_000, timeoutMsg: `${selector} is not there to press` });
  await el.click();
}

// Until the page's text has stopped changing: its lists answered or failed, its loading notes gone.
export async function settled(browser) {
  let last = null;
  let same = 0;
  await browser.waitUntil(async () => {
    const now = await browser.execute(() => document.body.innerText);
    same = now === last ? same + 1 : 0;
    last = now;
    return same >= 3;
  }, { timeout: 30_000, interval: 200, timeoutMsg: 'the page kept changing' });
}

// The page in another language without a new window: the setting saved, the page loaded again, and
// `ready` (a selector) drawn.
export async function chooseLocale(browser, code, ready) {
  const current = await invoke(browser, 'get_config');
  assert.equal(current.ok, true, current.message);
  const saved = await invoke(browser, 'save_config', { config: { ...current.value, language: code } });
  assert.equal(saved.ok, true, saved.message);
  await browser.refresh();
  await browser.waitUntil(() => exists(browser, ready), {
    timeout: 30_000,
    interval: 100,
    timeoutMsg: `${code}: the page did not draw ${ready} again`,
  });
}

export const box = (browser, selector) =>
  browser.execute((s) => {
    const r = document.querySelector(s)?.getBoundingClientRect();
    return r ? { left: r.left, top: r.top, right: r.right, bottom: r.bottom } : null;
  }, selector);
export const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
