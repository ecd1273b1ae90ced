// The assistant in the real window against fake chat services and a fake wiki on loopback: a question
// that makes the model list and read files of the game folder, a proposed change approved and applied,
// one rejected, a failing service, the Anthropic path, and the model list.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { invoke, screenshot, startLauncher } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';
import { anthropic, openai, startChatService, startFakeWiki } from '../lib/fake-ai.js';

const KEY = 'sk-e2e-0123456789-do-not-leak';
const CRASH = 'crash-2026-01-01_12.00.00-client.txt';
const CRASH_TEXT = '---- Minecraft Crash Report ----\nDescription: Initializing game\n\njava.lang.OutOfMemoryError: Java heap space\n';

async function saveSettings(browser, change) {
  const current = await invoke(browser, 'get_config');
  assert.equal(current.ok, true, current.message);
  const saved = await invoke(browser, 'save_config', { config: { ...current.value, ...change } });
  assert.equal(saved.ok, true, saved.message);
}

const pageState = (browser) =>
  browser.execute(() => {
    const messages = [...document.querySelectorAll('[data-test="ai-message"]')];
    const last = messages.at(-1);
    return {
      count: messages.length,
      lastText: (last?.querySelector('[data-test="ai-markdown"]')?.textContent ?? last?.textContent ?? '').trim(),
      statuses: [...(last?.querySelectorAll('[data-test="ai-statuses"] li') ?? [])].map((li) => li.textContent.trim()),
      sending: !!document.querySelector('[data-test="ai-sending"]'),
      approval: !!document.querySelector('[data-test="ai-approval"]'),
      // Not "error": webdriverio takes a script result with that key for a failed call.
      errorLine: document.querySelector('[data-test="ai-error"]')?.textContent ?? '',
      // A reply that failed: its sentence, and what Details opens once opened.
      failureText: last?.querySelector('[data-test="ai-failure"] [data-test="failure-text"]')?.textContent ?? '',
      failureDetails: last?.querySelector('[data-test="ai-failure"] [data-test="failure-details"]')?.textContent ?? null,
      ops: [...document.querySelectorAll('[data-test="ai-op"]')].map((op) => ({
        action: op.dataset.action,
        path: op.querySelector('[data-test="ai-op-path"]')?.textContent,
        content: op.querySelector('[data-test="ai-op-content"]')?.textContent ?? null,
      })),
    };
  });

// Every wait below reads the page through pageState, which hands back plain values and never an
// element: an element looked up while the page is about to remove it (the approval box while its
// changes run) can be taken from the page between the lookup and the answer, and the driver then
// reports it stale.
async function until(browser, what, done, timeout = 20_000) {
  let state;
  await browser.waitUntil(
    async () => {
      state = await pageState(browser);
      return done(state);
    },
    { timeout, interval: 100, timeoutMsg: `${what}: ${JSON.stringify(state)}` },
  );
  return state;
}

// Sends a question; resolves with the number of messages shown before it.
async function ask(browser, question, { enter = false } = {}) {
  const input = await browser.$('[data-test="ai-input"]');
  await input.waitForEnabled({ timeout: 20_000 });
  const before = (await pageState(browser)).count;
  await input.setValue(question);
  if (enter) await browser.keys(['Enter']);
  else await browser.$('[data-test="ai-send"]').click();
  return before;
}

// The question's own two messages are there and the page no longer sends: not merely "not sending",
// which also holds in the moment before the question is taken.
const answered = (browser, before, what) =>
  until(browser, `no answer to ${what}`, (s) => s.count >= before + 2 && !s.sending, 60_000);

describe('assistant', () => {
  let app;
  let browser;
  let chat;
  let claude;
  let wiki;
  let gameDir;

  before(async () => {
    chat = await startChatService({ path: '/v1/chat/completions', models: ['deepseek-chat', 'deepseek-reasoner'] });
    claude = await startChatService({ path: '/v1/messages', models: ['claude-test'] });
    wiki = await startFakeWiki({
      titles: ['内存'],
      pages: [{ title: '内存', extract: '游戏运行需要足够的内存。' }],
    });
    app = await startLauncher('assistant', {
      prepare(layout) {
        gameDir = layout.gameDir;
        fs.mkdirSync(path.join(gameDir, 'crash-reports'), { recursive: true });
        fs.writeFileSync(path.join(gameDir, 'crash-reports', CRASH), CRASH_TEXT);
        fs.mkdirSync(path.join(gameDir, 'logs'), { recursive: true });
        fs.writeFileSync(path.join(gameDir, 'logs', 'old.log'), 'old');
        fs.mkdirSync(path.join(gameDir, 'mods'), { recursive: true });
        fs.writeFileSync(path.join(gameDir, 'mods', 'sodium.jar'), 'jar');
        fs.writeFileSync(path.join(gameDir, 'options.txt'), 'fov:70\n');
      },
      env(layout) {
        const file = writeClosedEndpoints(layout.home);
        const endpoints = JSON.parse(fs.readFileSync(file, 'utf8'));
        endpoints.assistant = { wiki: wiki.root };
        fs.writeFileSync(file, JSON.stringify(endpoints));
        return { ORVEL_ENDPOINTS: file };
      },
    });
    browser = app.browser;
    await saveSettings(browser, {
      language: 'zh-CN',
      ai_enabled: true,
      ai_base_url: chat.base,
      ai_api_key: KEY,
      ai_provider: 'deepseek',
      ai_model: 'deepseek-chat',
    });
    // The locale is chosen at start-up.
    await browser.refresh();
    await browser.$('[data-test="nav-ai"]').waitForDisplayed({ timeout: 30_000 });
    await browser.$('[data-test="nav-ai"]').click();
    await browser.$('[data-test="ai-page"]').waitForDisplayed({ timeout: 20_000 });
  });

  after(async () => {
    if (app) await app.close();
    await Promise.all([chat?.close(), claude?.close(), wiki?.close()]);
  });

  test('a question makes the model list the crash reports and read one, and the answer streams in', async () => {
    await screenshot(browser, 'assistant-empty');
    chat.script(
      [openai.text('我先看看崩溃报告。'), openai.tool(0, 'c1', 'list_dir', '{"path":'), openai.tool(0, '', '', '"crash-reports"}'), openai.usage(800, 20), openai.done],
      [openai.tool(0, 'c2', 'read_file', JSON.stringify({ path: `crash-reports/${CRASH}` })), openai.usage(900, 10), openai.done],
      [
        openai.text('根据崩溃报告，原因是**内存不足**'),
        openai.text('（`java.lang.OutOfMemoryError`）。\n\n- 在设置里把最大内存调到 4096 MB\n'),
        openai.text('- 参见 [Minecraft Wiki](https://zh.minecraft.wiki/w/内存)'),
        openai.usage(1000, 60),
        openai.done,
      ],
    );
    const before = await ask(browser, '我的游戏为什么崩溃了？', { enter: true });
    const state = await answered(browser, before, 'the crash question');
    assert.equal(state.errorLine, '');
    assert.deepEqual(state.statuses, ['→ 查看目录 crash-reports', `→ 读取 crash-reports/${CRASH}`]);
    assert.match(state.lastText, /我先看看崩溃报告。根据崩溃报告，原因是内存不足/);
    assert.match(state.lastText, /参见 Minecraft Wiki/);
    const links = await browser.execute(() =>
      [...document.querySelectorAll('[data-test="ai-message"]:last-child a')].map((a) => a.getAttribute('href')),
    );
    assert.equal(links.length, 1);
    assert.match(links[0], /^https:\/\/zh\.minecraft\.wiki\/w\//);

    // What the fake was sent: the key in its header only, the wiki text, and the tools' results.
    assert.equal(chat.state.requests.length, 3);
    const [first, , third] = chat.state.requests;
    assert.equal(first.headers.authorization, `Bearer ${KEY}`);
    assert.equal(first.body.messages[1].role, 'system');
    assert.match(first.body.messages[1].content, /【内存】游戏运行需要足够的内存。/);
    const toolResults = third.body.messages.filter((m) => m.role === 'tool').map((m) => m.content);
    assert.deepEqual(toolResults, [`FILE ${CRASH}\n`, CRASH_TEXT]);
    await screenshot(browser, 'assistant-answer');
  });

  test('a proposed change is shown whole, and applied once approved', async () => {
    chat.script([
      openai.text('我建议修改 options.txt，并删除旧日志：'),
      openai.tool(0, 'm1', 'modify_files', JSON.stringify({
        operations: [
          { action: 'write_file', path: 'options.txt', content: 'fov:90\n' },
          { action: 'delete_file', path: 'logs/old.log' },
        ],
      })),
      openai.done,
    ]);
    const before = await ask(browser, '把视野调到 90');
    await answered(browser, before, 'the change request');
    const state = await until(browser, 'no approval box', (s) => s.approval);
    assert.deepEqual(state.ops, [
      { action: 'write_file', path: 'options.txt', content: 'fov:90\n' },
      { action: 'delete_file', path: 'logs/old.log', content: null },
    ]);
    assert.equal(fs.readFileSync(path.join(gameDir, 'options.txt'), 'utf8'), 'fov:70\n', 'nothing runs before approval');
    await screenshot(browser, 'assistant-approval');

    await browser.$('[data-test="ai-approve"]').click();
    // The box goes once the changes are made, together with the done message.
    const after = await until(browser, 'the approval box stays', (s) => !s.approval);
    assert.equal(after.lastText, '文件修改已完成。');
    assert.equal(after.errorLine, '');
    assert.equal(fs.readFileSync(path.join(gameDir, 'options.txt'), 'utf8'), 'fov:90\n');
    assert.equal(fs.existsSync(path.join(gameDir, 'logs', 'old.log')), false);
  });

  test('a rejected change touches nothing', async () => {
    chat.script([
      openai.tool(0, 'm2', 'modify_files', JSON.stringify({ operations: [{ action: 'delete_file', path: 'mods/sodium.jar' }] })),
      openai.done,
    ]);
    const before = await ask(browser, '删掉所有模组');
    await answered(browser, before, 'the deletion request');
    await until(browser, 'no approval box', (s) => s.approval);
    await browser.$('[data-test="ai-reject"]').click();
    const after = await until(browser, 'the approval box stays', (s) => !s.approval);
    assert.equal(after.lastText, '已拒绝这次文件修改。');
    assert.equal(fs.existsSync(path.join(gameDir, 'mods', 'sodium.jar')), true);
    // The outcome travels with the next question.
    chat.script([openai.text('好的，不删除。'), openai.done]);
    const next = await ask(browser, '好');
    await answered(browser, next, 'the follow-up');
    const sent = chat.state.requests.at(-1).body.messages.map((m) => m.content);
    assert.ok(sent.includes('已拒绝这次文件修改。'), JSON.stringify(sent));
  });

  test('a failing service shows its message and keeps the conversation', async () => {
    const before = await ask(browser, '再问一次');  // nothing scripted: the fake answers 500
    const state = await answered(browser, before, 'the failing question');
    // Said once, in the reply's place: nothing came before the failure.
    assert.equal(state.lastText, 'AI 出错：AI 服务返回错误（HTTP 500 Internal Server Error）: no pass scripted');
    assert.equal(state.failureText, state.lastText);
    assert.equal(state.errorLine, '');
    assert.equal(state.count, before + 2);
    await screenshot(browser, 'assistant-error');
  });

  test('the Anthropic path streams its answer', async () => {
    await saveSettings(browser, { ai_base_url: claude.base.replace(/\/v1$/, ''), ai_provider: 'anthropic', ai_model: 'claude-test' });
    claude.script([anthropic.start(50), anthropic.text(0, '你好，'), anthropic.text(0, '我是助手。'), anthropic.end(9)]);
    const before = await ask(browser, '你好');
    const state = await answered(browser, before, 'the Anthropic question');
    assert.equal(state.errorLine, '');
    // The fake wiki finds a page for every question: the attribution follows the reply.
    assert.equal(state.lastText, '你好，我是助手。\n部分内容参考自中文 Minecraft Wiki，依据 CC BY-NC-SA 3.0 协议使用。');
    const request = claude.state.requests.at(-1);
    assert.equal(request.headers['x-api-key'], KEY);
    assert.equal(request.headers.authorization, undefined);
    assert.equal(request.body.model, 'claude-test');
  });

  test('the model list answers from each service', async () => {
    const fromOpenAi = await invoke(browser, 'list_ai_models', { baseUrl: chat.base, apiKey: KEY, provider: 'deepseek' });
    assert.deepEqual(fromOpenAi, { ok: true, value: { models: ['deepseek-chat', 'deepseek-reasoner'] } });
    const fromAnthropic = await invoke(browser, 'list_ai_models', { baseUrl: claude.base, apiKey: KEY, provider: 'anthropic' });
    assert.deepEqual(fromAnthropic, { ok: true, value: { models: ['claude-test'] } });
    assert.equal(claude.state.modelRequests.at(-1).headers['anthropic-version'], '2023-06-01');
  });

  test('the page in another locale', async () => {
    await saveSettings(browser, { language: 'en' });
    await browser.refresh();
    await browser.$('[data-test="nav-ai"]').waitForDisplayed({ timeout: 30_000 });
    await browser.$('[data-test="nav-ai"]').click();
    const hint = await browser.$('[data-test="ai-empty"]');
    await hint.waitForDisplayed({ timeout: 20_000 });
    assert.equal(await hint.getText(), 'How can I help? Try asking “Why did my game crash?”');
    await screenshot(browser, 'assistant-en');

    // Nothing scripted: the service answers 500, said in English, its own words behind Details.
    const before = await ask(browser, 'Why?');
    const failed = await answered(browser, before, 'the failing English question');
    assert.match(failed.failureText, /^AI error: The AI service answered with an error \(HTTP 500/, failed.failureText);
    await browser.$('[data-test="ai-failure"] [data-test="failure-details-toggle"]').click();
    const opened = await until(browser, 'the details stay closed', (s) => s.failureDetails !== null);
    assert.equal(opened.failureDetails, 'AI 服务返回错误（HTTP 500 Internal Server Error）: no pass scripted');
    await screenshot(browser, 'assistant-error-en');
  });

  test('the key appears in no line the launcher wrote', () => {
    const log = fs.readFileSync(app.logPath, 'utf8');
    assert.ok(log.includes('[ai-tool] list_dir'), 'the tool lines are there');
    assert.equal(log.includes(KEY), false);
  });
});
