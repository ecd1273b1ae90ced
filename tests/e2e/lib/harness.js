// Starts the real orvel-launcher through WebKitWebDriver with a temporary home, and offers the few
// helpers the scenarios share: calling a back-end command over the page's bridge, watching for CSP
// violations, screenshots, and plain HTTP requests to the loopback media server.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import { remote } from 'webdriverio';
import { encodePng } from '../../../frontend/scripts/png.js';

const BINARY = process.env.ORVEL_E2E_BINARY;
const SHOTS = process.env.ORVEL_E2E_SHOTS;
const LOGS = process.env.ORVEL_E2E_LOGS;

if (!BINARY || !SHOTS || !LOGS) {
  throw new Error('ORVEL_E2E_BINARY, ORVEL_E2E_SHOTS and ORVEL_E2E_LOGS must be set; start the scenarios through tests/e2e/run.sh');
}

// Generous: the machine may be busy with parallel builds and test suites.
const START_LIMIT_MS = 90_000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(port, child) {
  const deadline = Date.now() + START_LIMIT_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with status ${child.exitCode}`);
    const ready = await new Promise((resolve) => {
      const req = http.get({ host: '127.0.0.1', port, path: '/status', timeout: 2000 }, (res) => {
        res.resume();
        resolve(res.statusCode === 200);
      });
      req.on('error', () => resolve(false));
      req.on('timeout', () => {
        req.destroy();
        resolve(false);
      });
    });
    if (ready) return;
    await delay(100);
  }
  throw new Error('WebKitWebDriver did not answer /status in time');
}

// The folders the launcher derives from HOME and XDG_DATA_HOME (platform/app_folders.h): its one
// application folder is the data folder, and the default game folder is inside it.
export function homeLayout(home) {
  const xdgData = path.join(home, '.local', 'share');
  const dataDir = path.join(xdgData, 'com.quendry.orvel');
  return {
    home,
    dataDir,
    gameDir: path.join(dataDir, '.minecraft'),
    configFile: path.join(dataDir, '.minecraft', 'orvel_config.json'),
    xdgData,
  };
}

// The processes one launcher session started (the driver, the launcher, its web processes), found by
// a marker in their environment.
function processesMarked(marker) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readFileSync(`/proc/${entry}/environ`, 'latin1').includes(`ORVEL_E2E_SESSION=${marker}\0`)) {
        found.push({ pid: Number(entry), cmd: fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1').replace(/\0/g, ' ').trim() });
      }
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// Waits for the session's processes to end, then ends any left over, by process id.
async function reapSession(marker) {
  const deadline = Date.now() + 15_000;
  let left = processesMarked(marker);
  while (left.length > 0 && Date.now() < deadline) {
    await delay(100);
    left = processesMarked(marker);
  }
  for (const { pid, cmd } of left) {
    console.error(`# e2e: ${cmd} (${pid}) outlived its session; stopping it`);
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

// The launcher's web processes may still be writing their caches for a moment after it is gone.
export function removeHome(home) {
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
}

// Starts one launcher. `prepare(layout)` may write files into the temporary home before it starts;
// `env(layout)` gives extra environment variables for the launcher (for example ORVEL_ENDPOINTS).
// `home` reuses the HOME of an earlier launcher closed with `close({ keepHome: true })`. `binary`
// starts another copy of the executable (an installed one). The release notes the frame shows at a
// first start are closed as a player closes them, unless `releaseNotes` is "keep".
export async function startLauncher(name, { prepare, env, home: reuse, binary = BINARY, releaseNotes = 'dismiss' } = {}) {
  const home = reuse ?? fs.mkdtempSync(path.join(os.tmpdir(), `orvel-e2e-${name}-`));
  const layout = homeLayout(home);
  fs.mkdirSync(layout.xdgData, { recursive: true });
  if (prepare) await prepare(layout);

  const port = await freePort();
  const marker = `${process.pid}-${port}-${Date.now()}`;
  fs.mkdirSync(LOGS, { recursive: true });
  const logPath = path.join(LOGS, `${name}.log`);
  const log = fs.openSync(logPath, 'w');
  // WebKitWebDriver starts the launcher with its own environment, so HOME and the rest go here.
  // Under Xvfb there is no GPU: with compositing on, the web process and the window each draw through
  // Mesa's software GL (a pool of llvmpipe threads per process), and under load that renderer has
  // crashed the web process mid-scenario. Without compositing the page is painted on the CPU and no
  // GL context is drawn with at all. Only the driven window gets this; a player's window is
  // untouched. (Effects that need compositing, such as backdrop blur, are missing from screenshots.)
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      HOME: home,
      XDG_DATA_HOME: layout.xdgData,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      ORVEL_E2E_SESSION: marker,
      ...(env ? env(layout) : {}),
    },
    stdio: ['ignore', log, log],
  });
  fs.closeSync(log);

  let browser;
  try {
    await waitForDriver(port, driver);
    browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      connectionRetryTimeout: START_LIMIT_MS,
      connectionRetryCount: 1,
      capabilities: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
        'wdio:enforceWebDriverClassic': true,
      },
    });
    await browser.setTimeout({ script: 60_000 });
    await browser.waitUntil(
      () => browser.execute(() => document.readyState === 'complete' && typeof window.__orvelEvents === 'object'),
      {
        timeout: START_LIMIT_MS,
        interval: 200,
        timeoutMsg: 'the page did not load or never installed window.__orvelEvents (is the page built into this executable?)',
      },
    );
    if (releaseNotes !== 'keep') await closeReleaseNotes(browser);
  } catch (err) {
    driver.kill('SIGTERM');
    await reapSession(marker);
    err.message += ` (driver and launcher output: ${logPath})`;
    throw err;
  }

  return {
    browser,
    layout,
    logPath,
    async close({ keepHome = false } = {}) {
      try {
        await browser.deleteSession();
      } catch {
        // The window may already be gone; the driver is stopped below either way.
      }
      driver.kill('SIGTERM');
      await new Promise((resolve) => (driver.exitCode !== null ? resolve() : driver.once('exit', resolve)));
      await reapSession(marker);
      if (!keepHome) removeHome(home);
    },
  };
}

// Waits until the release-notes dialog has decided whether to show, and closes it when it shows.
export async function closeReleaseNotes(browser) {
  const state = () => browser.execute(() => document.querySelector('[data-test="whats-new"]')?.dataset.state ?? null);
  await browser.waitUntil(async () => ['open', 'closed'].includes(await state()), {
    timeout: START_LIMIT_MS,
    interval: 100,
    timeoutMsg: 'the release notes never finished their check',
  });
  if ((await state()) !== 'open') return;
  await (await browser.$('[data-test="whats-new-got-it"]')).click();
  await browser.waitUntil(async () => (await state()) === 'closed', { timeout: 10_000, interval: 100 });
}

// Calls a back-end command the way the page does and reports {ok, value} or {ok: false, message},
// where message is the rejection's text (a string, or the message of the Error WebKit rejects with).
// The shell answers with the JSON text of the answer; it travels back from the window as that text
// and is parsed here, as the page's client parses it, since WebDriver hands objects over in an order
// of its own. An answer that is no text is reported as a failure. (Not "error": webdriverio takes a
// script result with an `error` key for a failed WebDriver call.)
export async function invoke(browser, cmd, args = {}) {
  return post(browser, 'orvel', cmd, args);
}

// The same for the shell's window bridge (`orvelWindow`: close, dialogs, the automation drop, ...).
export async function invokeWindow(browser, cmd, args = {}) {
  return post(browser, 'orvelWindow', cmd, args);
}

// Makes the shell deliver a drop of these local files onto the view, through the steps a drop from
// the desktop takes (only a window started with --automation takes it). `uris` adds raw
// text/uri-list entries after the files, for what is no local file.
export async function dropFiles(browser, paths, { uris = [], x = 300, y = 200 } = {}) {
  const list = [...paths.map((p) => pathToFileURL(p).href), ...uris];
  return invokeWindow(browser, 'automation_drop', { uris: list, x, y });
}

// Makes the next open dialog of the window answer these paths (null: cancelled) in place of the
// player, through the shell (only a window started with --automation takes it).
export async function queueDialogAnswer(browser, paths) {
  return invokeWindow(browser, 'automation_dialog_answer', { paths });
}

async function post(browser, handler, cmd, args) {
  const answer = await browser.executeAsync(
    (handler, cmd, args, done) => {
      let reply;
      try {
        reply = window.webkit.messageHandlers[handler].postMessage({ cmd, args });
      } catch (err) {
        done({ ok: false, message: String(err && err.message ? err.message : err) });
        return;
      }
      Promise.resolve(reply).then(
        (text) => {
          if (typeof text !== 'string') done({ ok: false, message: `the reply is no JSON text but ${typeof text}` });
          else done({ ok: true, text });
        },
        (reason) => done({ ok: false, message: typeof reason === 'string' ? reason : String(reason && reason.message) }),
      );
    },
    handler,
    cmd,
    args,
  );
  return answer.ok ? { ok: true, value: JSON.parse(answer.text) } : answer;
}

// Starts recording the payloads of one event in the page, through the page's own event registry.
export async function recordEvents(browser, name) {
  await browser.execute((name) => {
    window.__e2eEvents ??= {};
    if (window.__e2eEvents[name]) return;
    window.__e2eEvents[name] = [];
    window.__orvelEvents.listen(name, (payload) => window.__e2eEvents[name].push(payload));
  }, name);
}

export async function recordedEvents(browser, name) {
  return browser.execute((name) => window.__e2eEvents?.[name] ?? [], name);
}

// Waits until at least `count` payloads of the event have been recorded, and returns them all.
export async function waitForEvents(browser, name, count, timeout = 30_000) {
  let seen = [];
  try {
    await browser.waitUntil(
      async () => {
        seen = await recordedEvents(browser, name);
        return seen.length >= count;
      },
      { timeout, interval: 100 },
    );
  } catch (err) {
    err.message = `fewer than ${count} ${name} events arrived: ${JSON.stringify(seen)} (${err.message})`;
    throw err;
  }
  return seen;
}

// Starts collecting content-security-policy violations: those raised from now on (the event) and,
// where the engine keeps them, those raised while the page loaded (a buffered ReportingObserver).
// Returns whether load-time reports are covered.
export async function watchCsp(browser) {
  return browser.execute(() => {
    window.__e2eCsp = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__e2eCsp.push(`${e.violatedDirective} blocked ${e.blockedURI} (${e.sourceFile}:${e.lineNumber})`);
    });
    if (typeof ReportingObserver !== 'function') return false;
    const observer = new ReportingObserver(
      (reports) => {
        for (const r of reports) window.__e2eCsp.push(`${r.body.effectiveDirective} blocked ${r.body.blockedURL}`);
      },
      { types: ['csp-violation'], buffered: true },
    );
    observer.observe();
    window.__e2eCspObserver = observer;
    return true;
  });
}

export async function cspViolations(browser) {
  return browser.execute(() => {
    if (window.__e2eCspObserver) {
      for (const r of window.__e2eCspObserver.takeRecords()) {
        window.__e2eCsp.push(`${r.body.effectiveDirective} blocked ${r.body.blockedURL}`);
      }
    }
    return [...new Set(window.__e2eCsp)];
  });
}

// The text an element of the page holds now (its textContent, trimmed), or "(missing)" without one.
export function textOf(browser, selector) {
  return browser.execute((s) => document.querySelector(s)?.textContent.trim() ?? '(missing)', selector);
}

export async function screenshot(browser, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  // Without compositing the driver's picture waits for the view's next paint, which a page that
  // holds still never makes. One pixel in a corner changes by an invisible shade on every frame until
  // the picture is taken, so a paint always follows the request (a single change could be painted
  // before the request arrives, and the picture would then wait for ever). Two animation frames
  // first, so the picture shows what the page now holds.
  await browser.executeAsync((done) => {
    let dot = document.getElementById('e2e-paint-nudge');
    if (!dot) {
      dot = document.createElement('div');
      dot.id = 'e2e-paint-nudge';
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
      document.documentElement.appendChild(dot);
    }
    let shade = 0;
    const nudge = () => {
      shade ^= 1;
      dot.style.background = shade ? 'rgba(0, 0, 0, 0.01)' : 'rgba(0, 0, 0, 0.02)';
      window.__e2ePaintNudge = requestAnimationFrame(nudge);
    };
    cancelAnimationFrame(window.__e2ePaintNudge);
    nudge();
    requestAnimationFrame(() => requestAnimationFrame(() => done()));
  });
  const file = path.join(SHOTS, `${name}.png`);
  try {
    await browser.saveScreenshot(file);
  } finally {
    await browser.execute(() => cancelAnimationFrame(window.__e2ePaintNudge));
  }
  return file;
}

// One plain HTTP request to the media server with the headers given as they are (Host included).
export function rawRequest({ port, path: target, method = 'GET', headers = {} }) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port, path: target, method, headers, setHost: false, agent: false, timeout: 30_000 },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      },
    );
    req.on('timeout', () => req.destroy(new Error(`no answer from ${target}`)));
    req.on('error', reject);
    req.end();
  });
}

// A short mono 16-bit PCM WAV: a sine tone of `seconds` at 8 kHz.
export function toneWav(seconds = 1, rate = 8000, hz = 440) {
  const samples = Math.round(seconds * rate);
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) {
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 12000), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8, 'ascii');
  header.write('fmt ', 12, 'ascii');
  header.writeUInt32LE(16, 16); // PCM header size
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28); // bytes per second
  header.writeUInt16LE(2, 32); // block align
  header.writeUInt16LE(16, 34); // bits per sample
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// A small opaque PNG of width x height in one colour.
export function solidPng(width = 4, height = 3, [r, g, b] = [40, 120, 200]) {
  const pixels = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) pixels.set([r, g, b, 255], i * 4);
  return encodePng(width, height, pixels);
}
