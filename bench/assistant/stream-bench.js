// One streamed assistant answer of 5,000 chunks from a local fake service, asked in the real window
// the way a player asks, against `curl -N` reading the same stream. Prints, as medians over the runs:
// the time from the fake's last byte to the last ai-stream event in the page, the whole turn (send
// pressed to the reply shown) against curl's, their ratio and the added time per chunk.
//
// Started by bench/assistant/run.sh through the end-to-end runner (display, D-Bus session, keyring,
// the driver's environment).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';

import { invoke, screenshot, startLauncher } from '../../tests/e2e/lib/harness.js';
import { writeClosedEndpoints } from '../../tests/e2e/lib/endpoints.js';

const CHUNKS = Number(process.env.ORVEL_BENCH_CHUNKS ?? 5000);
const RUNS = Number(process.env.ORVEL_BENCH_RUNS ?? 5);
const now = () => performance.timeOrigin + performance.now();

const piece = (i) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: `词${i} ` } }] })}\n\n`;
const pieces = [...Array.from({ length: CHUNKS }, (_, i) => piece(i)), 'data: [DONE]\n\n'];

// The fake writes every chunk as a write of its own, each once the one before has left.
const lastByte = [];
const server = http.createServer(async (req, res) => {
  req.resume();
  await new Promise((resolve) => req.on('end', resolve));
  res.writeHead(200, { 'Content-Type': 'text/event-stream' });
  res.flushHeaders();
  for (const p of pieces) await new Promise((resolve) => res.write(p, resolve));
  lastByte.push(now());
  res.end();
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/v1`;

function curlTurn() {
  return new Promise((resolve, reject) => {
    const started = now();
    const curl = spawn('curl', ['-N', '-s', '-o', '/dev/null', '-X', 'POST', '-H', 'Content-Type: application/json', '-d', '{}', `${base}/chat/completions`]);
    curl.on('error', reject);
    curl.on('exit', (code) => (code === 0 ? resolve(now() - started) : reject(new Error(`curl exited with ${code}`))));
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => os.loadavg().map((l) => l.toFixed(2)).join(' ');

const loadBefore = load();
const app = await startLauncher('assistant-bench', { env: (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home) }) });
const { browser } = app;
const results = { lag: [], turn: [], curl: [] };
try {
  const current = await invoke(browser, 'get_config');
  await invoke(browser, 'save_config', {
    config: { ...current.value, ai_enabled: true, ai_base_url: base, ai_api_key: 'sk-bench-0123456789', ai_provider: 'openai' },
  });
  await browser.$('[data-test="nav-ai"]').click();
  await browser.$('[data-test="ai-input"]').waitForEnabled({ timeout: 30_000 });

  // Run 0 warms the page up (its first Markdown rendering, the script engine's compiled code) and
  // is not counted.
  for (let run = 0; run <= RUNS; run++) {
    // Asked through the page: its own listener and Markdown rendering are part of the turn.
    const page = await browser.executeAsync((chunks, done) => {
      const at = () => performance.timeOrigin + performance.now();
      let count = 0;
      let last = 0;
      const stop = window.__orvelEvents.listen('ai-stream', (payload) => {
        if (payload?.kind !== 'content') return;
        count += 1;
        last = at();
      });
      const input = document.querySelector('[data-test="ai-input"]');
      input.value = `第 ${Date.now()} 次`;
      input.dispatchEvent(new Event('input'));
      const started = at();
      requestAnimationFrame(() => {
        document.querySelector('[data-test="ai-send"]').click();
        const poll = () => {
          if (document.querySelector('[data-test="ai-sending"]') || count < chunks) {
            setTimeout(poll, 1);
            return;
          }
          const shown = at();
          stop();
          const messages = document.querySelectorAll('[data-test="ai-message"]');
          done({ started, shown, last, count, text: messages[messages.length - 1]?.textContent.length ?? 0 });
        };
        poll();
      });
    }, CHUNKS);
    if (page.count !== CHUNKS) throw new Error(`the page saw ${page.count} of ${CHUNKS} deltas`);
    const lag = page.last - lastByte.at(-1);
    const curl = await curlTurn();
    if (run === 0) continue;
    results.lag.push(lag);
    results.turn.push(page.shown - page.started);
    results.curl.push(curl);
  }
  await screenshot(browser, 'assistant-bench');
} finally {
  await app.close();
  server.close();
}

const lag = median(results.lag);
const turn = median(results.turn);
const curl = median(results.curl);
const perChunk = (turn - curl) / CHUNKS;
console.log(`assistant stream benchmark: ${CHUNKS} chunks, ${RUNS} runs after a warm-up (medians), ${os.cpus().length} cores`);
console.log(`load average before ${loadBefore}, after ${load()}`);
console.log(`last byte of the fake -> last ai-stream event in the page   ${lag.toFixed(1)} ms`);
console.log(`whole turn in the window                                 ${turn.toFixed(1)} ms`);
console.log(`curl -N reading the same stream                          ${curl.toFixed(1)} ms`);
console.log(`ratio window / curl                                      ${(turn / curl).toFixed(2)}`);
console.log(`added time per chunk                                     ${(perChunk * 1000).toFixed(1)} us (target: under 1000 us)`);
console.log(`every run: lag ${results.lag.map((v) => v.toFixed(1)).join(' ')} ms; turn ${results.turn.map((v) => v.toFixed(0)).join(' ')} ms; curl ${results.curl.map((v) => v.toFixed(0)).join(' ')} ms`);
fs.writeFileSync(process.env.ORVEL_BENCH_OUT ?? '/dev/null', JSON.stringify({ CHUNKS, RUNS, results }, null, 2));
