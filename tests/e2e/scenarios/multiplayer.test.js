// The multiplayer page in the real window, with the room tool played by the stand-in that the tests
// build, which behaves as the tool's Linux build does: the release archive fetched from a loopback
// mirror and checked, the tool started in its launcher mode with our private folder as its temporary
// folder, a room hosted while its state moves on, its code seen and copied to the real clipboard, the
// room left and the tool stopped (its process gone); a room's network process ends with the room, also
// when the page disconnects while the room is open; a tool already running is reused, and a stale lock
// whose port another program holds is passed over. The real tool is not fetched here.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { invoke, screenshot, startLauncher, textOf } from '../lib/harness.js';
import { roomFakesMissing, startRoomServices, writeRoomEndpoints } from '../lib/rooms-fakes.js';

const en = (await import('../../../frontend/src/locales/en.js')).default;

const ROOM_CODE = 'U/7K3M-Q9WD-XT2P-HC4N';

// The launcher's private folder for the tool, given to it as TMPDIR.
const privateDir = (layout) => path.join(layout.dataDir, 'terracotta-tmp');

// The stand-in's runs: their log folders in the tool's folder, named after their process ids.
function daemonRuns(layout) {
  const folder = path.join(privateDir(layout), 'terracotta');
  if (!fs.existsSync(folder)) return [];
  return fs
    .readdirSync(folder, { withFileTypes: true })
    .filter((e) => e.isDirectory() && /-\d+$/.test(e.name))
    .map((e) => ({ folder: path.join(folder, e.name), pid: Number(e.name.slice(e.name.lastIndexOf('-') + 1)) }));
}

// The network processes a run of the stand-in started for its rooms (they outlive it by design), as
// its run folder records them; only those still running as that sleeper.
function networkProcesses(folder) {
  const file = path.join(folder, 'network.txt');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map(Number);
}

function runsAsNetworkProcess(pid) {
  try {
    return running(pid) && fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1') === 'sleep\u0000300\u0000';
  } catch {
    return false;
  }
}

// Running and not yet reaped.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
    return stat[stat.lastIndexOf(')') + 2] !== 'Z';
  } catch {
    return false;
  }
}

function clipboard() {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { encoding: 'utf8', timeout: 5000 });
  } catch {
    return null;
  }
}

// The tool's own run folders in the shared temporary folder: there must be none for our runs.
const sharedRuns = (pid) => {
  const shared = path.join('/tmp', 'terracotta');
  return fs.existsSync(shared) ? fs.readdirSync(shared).filter((name) => name.endsWith(`-${pid}`)) : [];
};

function environ(pid) {
  const vars = {};
  for (const entry of fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')) {
    const at = entry.indexOf('=');
    if (at > 0) vars[entry.slice(0, at)] = entry.slice(at + 1);
  }
  return vars;
}

async function until(check, what, timeout = 10_000) {
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    const value = check();
    if (value) return value;
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The page afresh, not started (a stop called directly leaves the page showing the old port).
async function openPage(browser) {
  await browser.refresh();
  await browser.$('[data-test="nav-terracotta"]').waitForExist({ timeout: 30_000 });
  await browser.$('[data-test="nav-terracotta"]').click();
  await browser.$('[data-test="terracotta-start"]').waitForExist({ timeout: 30_000 });
}

const state = (browser) =>
  browser.execute(() => document.querySelector('[data-test="terracotta-status"]')?.dataset.state ?? null);

describe('multiplayer', () => {
  let services;
  let app;
  let browser;
  let layout;

  before(async () => {
    const missing = roomFakesMissing();
    assert.equal(missing, false, missing);
    services = await startRoomServices();
    app = await startLauncher('multiplayer', {
      env: (layout) => ({ ORVEL_ENDPOINTS: writeRoomEndpoints(layout.home, services), LANGUAGE: 'en', LC_ALL: 'en_US.UTF-8' }),
    });
    browser = app.browser;
    layout = app.layout;
  });

  after(async () => {
    // A daemon a failed step left running outlives the launcher by design: it is ended here, and so is
    // every network process of its rooms.
    if (layout) {
      for (const { pid, folder } of daemonRuns(layout)) {
        if (running(pid)) process.kill(pid, 'SIGKILL');
        for (const network of networkProcesses(folder)) if (runsAsNetworkProcess(network)) process.kill(network, 'SIGKILL');
      }
    }
    if (app) await app.close();
    if (services) await services.close();
  });

  test('start, host a room, copy its code, leave and stop', async () => {
    await browser.$('[data-test="nav-terracotta"]').click();
    await browser.$('[data-test="terracotta-start"]').waitForExist({ timeout: 30_000 });
    await screenshot(browser, 'multiplayer-not-started');

    await browser.$('[data-test="terracotta-start"]').click();
    await browser.waitUntil(async () => (await state(browser)) === 'waiting', {
      timeout: 60_000,
      interval: 200,
      timeoutMsg: 'the daemon did not start',
    });
    assert.ok(services.requests.includes(services.archivePath), `the archive was fetched: ${services.requests}`);
    const executable = path.join(app.layout.gameDir, 'terracotta', 'terracotta');
    const runs = daemonRuns(layout);
    assert.equal(runs.length, 1, 'one daemon runs');
    const [{ pid, folder }] = runs;
    assert.ok(running(pid));
    assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), fs.realpathSync(executable), 'it is the checked executable');
    const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(1, -1);
    assert.deepEqual(args, ['--hmcl', path.join(privateDir(layout), 'port.json')], 'started in its launcher mode');
    // Its temporary folder is ours, private, and its files are there, none in the shared one.
    assert.equal(environ(pid).TMPDIR, privateDir(layout));
    assert.equal(fs.statSync(privateDir(layout)).mode & 0o777, 0o700);
    assert.deepEqual(sharedRuns(pid), []);
    // The port the page talks to is the one the daemon's own run announced in its log.
    const log = fs.readFileSync(path.join(folder, 'application.log'), 'utf8');
    const launched = /Rocket has launched from http:\/\/127\.0\.0\.1:(\d+)/.exec(log);
    assert.ok(launched, log);
    const status = await invoke(browser, 'terracotta_status', { port: Number(launched[1]) });
    assert.equal(status.ok, true, status.message);
    // The node check ran when the page opened: the loopback relay answers.
    const relay = await browser.$('[data-test="node-row"]');
    await relay.waitForExist({ timeout: 30_000 });
    assert.equal(await relay.getAttribute('data-ok'), 'ok');
    await screenshot(browser, 'multiplayer-ready');

    // A malformed room code is the page's own refusal: its sentence, nothing behind Details.
    await browser.$('[data-test="terracotta-join-code"]').setValue('U/7K3M');
    await browser.$('[data-test="terracotta-join"]').click();
    const refused = '[data-test="terracotta-error"]';
    await browser.$(`${refused} [data-test="failure-text"]`).waitForExist({ timeout: 10_000 });
    assert.equal(await textOf(browser, `${refused} [data-test="failure-text"]`), en.terracotta.badCode);
    assert.equal(await textOf(browser, `${refused} [data-test="failure-details-toggle"]`), '(missing)');
    await screenshot(browser, 'multiplayer-bad-code');
    await browser.$('[data-test="terracotta-join-code"]').clearValue();

    // The stand-in moves on one state per state request: the page's polls show each step.
    await browser.$('[data-test="terracotta-host"]').click();
    const seen = [];
    await browser.waitUntil(
      async () => {
        const now = await state(browser);
        if (now && seen.at(-1) !== now) seen.push(now);
        return now === 'host-ok';
      },
      { timeout: 30_000, interval: 100, timeoutMsg: `the room did not open: ${seen}` },
    );
    assert.deepEqual(seen.slice(-3), ['host-scanning', 'host-starting', 'host-ok']);
    const code = await browser.$('[data-test="terracotta-room-code"]');
    assert.equal(await code.getText(), ROOM_CODE);
    const [network] = networkProcesses(folder);
    assert.ok(runsAsNetworkProcess(network), 'the room runs its network process');
    await screenshot(browser, 'multiplayer-room');

    await code.click();
    await browser.waitUntil(async () => clipboard() === ROOM_CODE, {
      timeout: 10_000,
      interval: 200,
      timeoutMsg: `the clipboard holds ${JSON.stringify(clipboard())}`,
    });

    await browser.$('[data-test="terracotta-exit-room"]').click();
    await browser.waitUntil(async () => (await state(browser)) === 'waiting', { timeout: 10_000, interval: 100 });
    assert.equal(await browser.$('[data-test="terracotta-room"]').isExisting(), false);
    assert.equal(runsAsNetworkProcess(network), false, 'leaving the room ends its network process');

    await browser.$('[data-test="terracotta-disconnect"]').click();
    await browser.$('[data-test="terracotta-start"]').waitForExist({ timeout: 20_000 });
    assert.equal(running(pid), false, 'the daemon process is gone');
    assert.ok(fs.existsSync(path.join(folder, 'stopped.txt')), 'it was asked to stop before anything harsher');
    await screenshot(browser, 'multiplayer-stopped');
  });

  // Disconnecting while a room is open: the tool leaves the room before it is ended, so neither it nor
  // the room's network process (which outlives the tool's own end) is left running.
  test('the page in Chinese, started again, a room hosted and disconnected', async () => {
    const current = await invoke(browser, 'get_config');
    assert.equal(current.ok, true, current.message);
    assert.equal((await invoke(browser, 'save_config', { config: { ...current.value, language: 'zh-CN' } })).ok, true);
    await browser.refresh();
    await browser.$('[data-test="nav-terracotta"]').waitForExist({ timeout: 30_000 });
    await browser.$('[data-test="nav-terracotta"]').click();
    await browser.$('[data-test="terracotta-start"]').click();
    await browser.waitUntil(async () => (await state(browser)) === 'waiting', { timeout: 30_000, interval: 200 });
    assert.equal(await browser.$('[data-test="terracotta-host"]').getText(), '创建房间');
    await browser.$('[data-test="node-row"]').waitForExist({ timeout: 30_000 });
    await screenshot(browser, 'multiplayer-zh-CN');
    const live = daemonRuns(layout).filter((r) => running(r.pid));
    assert.equal(live.length, 1, 'the executable is in place: a start needs no second download');
    assert.equal(services.requests.filter((u) => u === services.archivePath).length, 1);

    await browser.$('[data-test="terracotta-host"]').click();
    await browser.waitUntil(async () => (await state(browser)) === 'host-ok', { timeout: 30_000, interval: 100 });
    assert.equal(await browser.$('[data-test="terracotta-room-code"]').getText(), ROOM_CODE);
    const [network] = networkProcesses(live[0].folder);
    assert.ok(runsAsNetworkProcess(network), 'the room runs its network process');
    await screenshot(browser, 'multiplayer-room-zh-CN');

    await browser.$('[data-test="terracotta-disconnect"]').click();
    await browser.$('[data-test="terracotta-start"]').waitForExist({ timeout: 20_000 });
    assert.equal(running(live[0].pid), false, 'the tool is gone');
    assert.equal(runsAsNetworkProcess(network), false, 'its room\'s network process is gone');
    const asked = fs.readFileSync(path.join(live[0].folder, 'requests.txt'), 'utf8').trim().split('\n');
    assert.equal(asked.at(-1), '/state/ide', 'the tool left its room before it was ended');
    assert.ok(fs.existsSync(path.join(live[0].folder, 'stopped.txt')));
  });

  // Another launcher's tool is still running: the page's start takes it over instead of starting a
  // second one, and disconnecting ends it.
  test('a tool already running is reused', async () => {
    const executable = path.join(layout.gameDir, 'terracotta', 'terracotta');
    const portFile = path.join(privateDir(layout), 'other-launcher-port.json');
    const other = spawn(executable, ['--hmcl', portFile], {
      env: { ...process.env, TMPDIR: privateDir(layout) },
      detached: true,
      stdio: 'ignore',
    });
    other.unref();
    const { port } = JSON.parse(await until(() => fs.existsSync(portFile) && fs.readFileSync(portFile, 'utf8'), 'its port file'));
    const [{ folder }] = daemonRuns(layout).filter((r) => r.pid === other.pid);

    await openPage(browser);
    await browser.$('[data-test="terracotta-start"]').click();
    await browser.waitUntil(async () => (await state(browser)) === 'waiting', { timeout: 30_000, interval: 200 });
    assert.equal((await invoke(browser, 'terracotta_status', { port })).ok, true, 'the page talks to that tool');
    assert.deepEqual(daemonRuns(layout).filter((r) => running(r.pid)).map((r) => r.pid), [other.pid], 'no second tool');

    await browser.$('[data-test="terracotta-disconnect"]').click();
    await browser.$('[data-test="terracotta-start"]').waitForExist({ timeout: 20_000 });
    await until(() => !running(other.pid), 'the reused tool to end');
    assert.ok(fs.existsSync(path.join(folder, 'stopped.txt')), 'it was asked to stop');
  });

  // A lock file left by a tool that is gone names a port that another program holds by now, which
  // answers a state much as the tool would but knows no "meta": it is not taken for the tool, a new tool
  // starts and takes the lock over, and that program is asked nothing more.
  test('a stale lock is passed over', async () => {
    const asked = [];
    const other = http.createServer((req, res) => {
      asked.push(req.url);
      if (req.url === '/state') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end('{"state":"host-ok"}');
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    const stale = await new Promise((resolve) => other.listen(0, '127.0.0.1', () => resolve(other.address().port)));
    try {
      const lock = path.join(privateDir(layout), 'terracotta', 'terracotta.lock');
      fs.writeFileSync(lock, Buffer.from([stale >> 8, stale & 0xff]));

      await browser.$('[data-test="terracotta-start"]').click();
      await browser.waitUntil(async () => (await state(browser)) === 'waiting', { timeout: 30_000, interval: 200 });
      const live = daemonRuns(layout).filter((r) => running(r.pid));
      assert.equal(live.length, 1, 'a new tool runs');
      const held = fs.readFileSync(lock);
      const port = held[0] * 256 + held[1];
      assert.notEqual(port, stale);
      assert.equal((await invoke(browser, 'terracotta_status', { port })).ok, true);
      assert.deepEqual(asked, ['/meta'], 'the other program is only asked whether it is the tool');
      assert.deepEqual(sharedRuns(live[0].pid), []);
      assert.deepEqual(await invoke(browser, 'terracotta_stop'), { ok: true, value: null });
      assert.equal(running(live[0].pid), false);
    } finally {
      await new Promise((resolve) => other.close(resolve));
    }
  });

  test('a port the launcher did not start or find is refused', async () => {
    const answer = await invoke(browser, 'terracotta_status', { port: 9 });
    assert.deepEqual(answer, { ok: false, message: '陶瓦联机未在端口 9 运行，请先启动联机' });
  });
});
