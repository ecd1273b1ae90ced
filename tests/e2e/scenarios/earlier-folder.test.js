// An earlier build's folder that cannot be moved, in the real window: start-up keeps it whole and the
// page tells the player once where it is, why, and where its contents belong; a later start does not
// tell again, and the start after the player has made room moves it in.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

import { removeHome, screenshot, startLauncher } from '../lib/harness.js';

describe('earlier folder', () => {
  let app;
  let home;

  after(async () => {
    if (app) await app.close({ keepHome: true });
    if (home) removeHome(home);
  });

  const earlier = (layout) => path.join(layout.home, 'Library', 'Application Support', 'Orvel');
  const noticeShown = (browser, text) =>
    browser.execute((t) => [...document.querySelectorAll('.toast')].some((e) => e.textContent.includes(t)), text);

  async function start(prepare) {
    app = await startLauncher('earlier-folder', { prepare, home });
    home = app.layout.home;
    await app.browser.waitUntil(() => app.browser.execute(() => document.querySelectorAll('.menu-entry').length > 0), {
      timeout: 30_000,
      timeoutMsg: 'the frame did not draw its sidebar',
    });
    return app.browser;
  }

  test('a folder that cannot be moved is told once, and moved once there is room', async () => {
    let browser = await start((layout) => {
      const old = earlier(layout);
      fs.mkdirSync(path.join(old, '.minecraft', 'saves', 'World'), { recursive: true });
      fs.writeFileSync(path.join(old, '.minecraft', 'saves', 'World', 'level.dat'), 'world');
      fs.mkdirSync(path.join(old, 'updates'), { recursive: true });
      fs.writeFileSync(path.join(old, 'updates', 'last-apply.log'), 'the earlier build');
      // A name on both sides: the move cannot finish without replacing this build's file.
      fs.mkdirSync(path.join(layout.dataDir, 'updates'), { recursive: true });
      fs.writeFileSync(path.join(layout.dataDir, 'updates', 'last-apply.log'), 'this build');
      fs.mkdirSync(layout.gameDir, { recursive: true });
      fs.writeFileSync(layout.configFile, JSON.stringify({ username: 'Player', max_memory: 2048, use_rosetta: false, language: 'en' }));
    });
    const { layout } = app;
    const old = earlier(layout);
    const notice = `The folder of the earlier version could not be moved and is still at ${old} (a file of that name exists already: `
      + `${path.join(layout.dataDir, 'updates', 'last-apply.log')}). Move what it holds into ${layout.dataDir} by hand`;
    await browser.waitUntil(() => noticeShown(browser, notice), { timeout: 30_000, interval: 200, timeoutMsg: 'no notice of the unmoved folder' });
    await screenshot(browser, 'earlier-folder-notice');
    assert.equal(fs.readFileSync(path.join(old, '.minecraft', 'saves', 'World', 'level.dat'), 'utf8'), 'world');

    // The next start tries again and fails the same way, and says nothing more.
    await app.close({ keepHome: true });
    app = null;
    browser = await start();
    await delay(4000);
    assert.equal(await noticeShown(browser, 'could not be moved'), false, 'told a second time');
    assert.ok(fs.existsSync(path.join(old, 'updates', 'last-apply.log')));

    // The player makes room: the next start moves everything in.
    await app.close({ keepHome: true });
    app = null;
    fs.rmSync(path.join(layout.dataDir, 'updates', 'last-apply.log'));
    browser = await start();
    assert.equal(fs.existsSync(old), false, 'the earlier folder is still there');
    assert.equal(fs.readFileSync(path.join(layout.gameDir, 'saves', 'World', 'level.dat'), 'utf8'), 'world');
    assert.equal(fs.readFileSync(path.join(layout.dataDir, 'updates', 'last-apply.log'), 'utf8'), 'the earlier build');
    await delay(1000);
    assert.equal(await noticeShown(browser, 'could not be moved'), false);
  });
});
