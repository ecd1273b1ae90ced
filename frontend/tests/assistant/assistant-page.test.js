// The assistant page against a fake shell: streamed replies and tool lines, failures, the wiki's
// attribution, and file changes that run only after approval.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import AiAssistantView from '../../src/views/assistant/AiAssistantView.vue';
import { applyLocale, i18n } from '../../src/i18n/index.js';
import { dispatch } from '../../src/api/bridge.js';
import { installFakeShell, removeFakeShell, settle } from '../support/fake-shell.js';
import { readNote } from '../support/failure-note.js';

const zh = i18n.global.getLocaleMessage('zh-CN').ai;
let page = null;

afterEach(() => {
  applyLocale('zh-CN');
  page?.unmount();
  page = null;
  removeFakeShell();
});

const result = (reply, extra = {}) => ({
  reply,
  usedWiki: false,
  usage: { promptTokens: 12, completionTokens: 3, totalTokens: 15 },
  toolCalls: [],
  ...extra,
});

// A back end whose ai_chat answers come from `answers` in order (a function may stream first).
function backend(answers, { execute = () => ({ results: [] }), config } = {}) {
  const queue = [...answers];
  return installFakeShell({
    ...(config ? { get_config: () => config } : {}),
    ai_chat: async (args) => {
      const next = queue.shift();
      return typeof next === 'function' ? next(args) : next;
    },
    ai_execute_file_ops: execute,
    open_url: () => null,
  });
}

async function mountPage() {
  page = mount(AiAssistantView, { attachTo: document.body, global: { plugins: [i18n] } });
  await settle();
  return page;
}

async function ask(question) {
  await page.get('[data-test="ai-input"]').setValue(question);
  await page.get('[data-test="ai-input"]').trigger('keydown', { key: 'Enter' });
  await settle();
}

const bubbles = () => page.findAll('[data-test="ai-message"]');
const lastReply = () => bubbles().at(-1);
const sent = (shell, cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('assistant page', () => {
  it.each([
    ['switched off', { ai_enabled: false, ai_api_key: 'sk' }, 'off', 'ai.offNotice'],
    ['on without a key', { ai_enabled: true, ai_api_key: '  ' }, 'noKey', 'ai.noKeyNotice'],
  ])('%s, says so before any question, with the way to its settings', async (_, config, reason, key) => {
    const shell = backend([], { config });
    await mountPage();
    expect(page.get('[data-test="ai-unavailable"]').attributes('data-reason')).toBe(reason);
    expect(page.get('[data-test="ai-unavailable"] p').text()).toBe(i18n.global.t(key));
    expect(page.get('[data-test="ai-input"]').attributes('disabled')).toBeDefined();
    expect(page.get('[data-test="ai-analyze-crash"]').attributes('disabled')).toBeDefined();
    await page.get('[data-test="ai-input"]').setValue('问');
    expect(page.get('[data-test="ai-send"]').attributes('disabled')).toBeDefined();
    expect(sent(shell, 'ai_chat')).toEqual([]);
    await page.get('[data-test="ai-open-settings"]').trigger('click');
    expect(page.emitted('open-settings')).toHaveLength(1);
  });

  it('switched on with a key invites the question as before', async () => {
    backend([result('好')], { config: { ai_enabled: true, ai_api_key: 'sk' } });
    await mountPage();
    expect(page.find('[data-test="ai-unavailable"]').exists()).toBe(false);
    await ask('问');
    expect(lastReply().get('[data-test="ai-markdown"]').text()).toBe('好');
  });

  it('streams the reply and a line per tool while the question is out, then shows the answer', async () => {
    let finish;
    backend([
      () => {
        dispatch('ai-stream', { kind: 'status', tool: 'list_dir', path: 'crash-reports' });
        dispatch('ai-stream', { kind: 'status', tool: 'read_file', path: 'logs/latest.log' });
        dispatch('ai-stream', { kind: 'status', tool: 'web_search', path: '钻石' });
        dispatch('ai-stream', { kind: 'reasoning', text: '不显示' });
        dispatch('ai-stream', { kind: 'content', text: '正在' });
        dispatch('ai-stream', { kind: 'content', text: '分析' });
        return new Promise((resolve) => (finish = resolve));
      },
    ]);
    await mountPage();
    expect(page.find('[data-test="ai-empty"]').text()).toBe(zh.emptyHint);
    await ask('游戏为什么崩溃');
    await vi.waitFor(() => expect(lastReply().find('[data-test="ai-markdown"]').text()).toBe('正在分析'));
    expect(lastReply().findAll('[data-test="ai-statuses"] li').map((li) => li.text())).toEqual([
      `→ ${zh.toolList} crash-reports`,
      `→ ${zh.toolRead} logs/latest.log`,
      '→ web_search 钻石',
    ]);
    expect(page.text()).not.toContain('不显示');
    expect(page.get('[data-test="ai-input"]').element.disabled).toBe(true);
    expect(page.find('[data-test="ai-sending"]').exists()).toBe(true);

    finish(result('**内存不足**，请调大内存。'));
    await settle();
    expect(lastReply().find('strong').text()).toBe('内存不足');
    expect(lastReply().find('[data-test="ai-usage"]').text()).toBe('↑12 ↓3 tokens');
    expect(page.find('[data-test="ai-sending"]').exists()).toBe(false);
    // Events after the answer belong to no question.
    dispatch('ai-stream', { kind: 'content', text: '迟到' });
    await settle();
    expect(page.text()).not.toContain('迟到');
  });

  it('sends the whole conversation but the reply being written, earlier outcomes included', async () => {
    const shell = backend([result('第一答'), result('第二答')]);
    await mountPage();
    await ask('第一问');
    await ask('  第二问  ');
    expect(sent(shell, 'ai_chat')).toEqual([
      { messages: [{ role: 'user', content: '第一问' }] },
      {
        messages: [
          { role: 'user', content: '第一问' },
          { role: 'assistant', content: '第一答' },
          { role: 'user', content: '第二问' },
        ],
      },
    ]);
  });

  it('sends nothing for a blank question, and the crash button asks its own question', async () => {
    const shell = backend([result('好的')]);
    await mountPage();
    await ask('   ');
    expect(sent(shell, 'ai_chat')).toEqual([]);
    expect(page.get('[data-test="ai-send"]').element.disabled).toBe(true);
    await page.get('[data-test="ai-analyze-crash"]').trigger('click');
    await settle();
    expect(sent(shell, 'ai_chat')).toEqual([{ messages: [{ role: 'user', content: zh.findCrashPrompt }] }]);
  });

  it.each([
    ['while composing', { isComposing: true }],
    ['on the key that ends a composition', { keyCode: 229 }],
  ])('Enter %s belongs to the input method and sends nothing', async (_, composing) => {
    const shell = backend([result('好的')]);
    await mountPage();
    const field = page.get('[data-test="ai-input"]');
    await field.setValue('你好');
    await field.trigger('keydown', { key: 'Enter', ...composing });
    await settle();
    expect(sent(shell, 'ai_chat')).toEqual([]);
    expect(field.element.value).toBe('你好');
    await field.trigger('keydown', { key: 'Enter' });
    await settle();
    expect(sent(shell, 'ai_chat')).toEqual([{ messages: [{ role: 'user', content: '你好' }] }]);
  });

  it.each([
    ['used the wiki', result('钻石在深层生成。', { usedWiki: true }), `钻石在深层生成。\n\n${zh.attribution}`],
    ['already names the wiki', result('见 Minecraft Wiki。', { usedWiki: true }), '见 Minecraft Wiki。'],
    ['did not use the wiki', result('你好'), '你好'],
  ])('a reply that %s', async (_, answer, expected) => {
    backend([answer]);
    await mountPage();
    await ask('问');
    // The attribution is a paragraph of its own.
    const paragraphs = lastReply().findAll('[data-test="ai-markdown"] p').map((p) => p.text());
    expect(paragraphs).toEqual(expected.split('\n\n'));
  });

  it('keeps streamed text of a failed question and shows the error line; without text the reply is the error, said once', async () => {
    backend([
      () => {
        dispatch('ai-stream', { kind: 'content', text: '说到一半' });
        throw 'AI 响应超时（长时间无输出）';
      },
      () => {
        throw 'AI 助手未开启，请先在设置中配置并启用';
      },
    ]);
    await mountPage();
    await ask('一');
    expect(lastReply().text()).toBe('说到一半');
    expect(page.get('[data-test="ai-error"]').text()).toBe('AI 出错：AI 响应超时（长时间无输出）');
    await ask('二');
    expect(lastReply().text()).toBe('AI 出错：AI 助手未开启，请先在设置中配置并启用');
    expect(page.find('[data-test="ai-error"]').exists()).toBe(false);
  });
});

describe('a failure as a sentence', () => {
  const serviceDown = '请求 AI 服务失败（请检查网络与 API 地址）: Couldn\'t connect to server: Failed to connect to 127.0.0.1 port 9 after 0 ms';
  it.each([
    ['zh-CN', 'AI 出错：请求 AI 服务失败（请检查网络与 API 地址）: '],
    ['en', 'AI error: '],
  ])('in %s, in the reply’s place or under the chat, the address only behind Details', async (locale, head) => {
    applyLocale(locale);
    backend([
      () => {
        throw serviceDown;
      },
      () => {
        dispatch('ai-stream', { kind: 'content', text: 'half' });
        throw serviceDown;
      },
    ]);
    await mountPage();
    await ask('one');
    const inReply = await readNote(lastReply(), 'ai-failure');
    await ask('two');
    const underChat = await readNote(page, 'ai-error');
    for (const note of [inReply, underChat]) {
      expect(note.text.startsWith(head)).toBe(true);
      expect(note.text).not.toMatch(/127\.0\.0\.1|port|Couldn/);
      expect(note.details).toBe(serviceDown);
      expect(note.retry).toBe(false);
    }
    expect(lastReply().get('[data-test="ai-markdown"]').text()).toBe('half');
  });
});

describe('approval', () => {
  const proposal = (operations) =>
    result('建议如下。', { toolCalls: [{ id: 'm', name: 'modify_files', arguments: { operations } }] });
  const ops = [
    { action: 'delete_file', path: 'mods/broken.jar' },
    { action: 'write_file', path: 'config/a.toml', content: 'a = 1\n' },
    { action: 'write_file', path: 'options.txt', content: 'fov:90' },
  ];

  it('shows every operation with its path and content, and runs them only on approval', async () => {
    const shell = backend([proposal([...ops, { path: 'no-action' }, { action: 'write_file' }])]);
    await mountPage();
    await ask('修一下');
    const rows = page.findAll('[data-test="ai-op"]');
    expect(rows.map((r) => r.get('[data-test="ai-op-path"]').text())).toEqual(['mods/broken.jar', 'config/a.toml', 'options.txt']);
    expect(rows.map((r) => r.find('.badge').text())).toEqual([zh.opDelete, zh.opWrite, zh.opWrite]);
    expect(rows.map((r) => r.find('[data-test="ai-op-content"]').exists() && r.get('[data-test="ai-op-content"]').text())).toEqual([
      false,
      'a = 1',
      'fov:90',
    ]);
    expect(sent(shell, 'ai_execute_file_ops')).toEqual([]);

    await page.get('[data-test="ai-approve"]').trigger('click');
    await settle();
    expect(sent(shell, 'ai_execute_file_ops')).toEqual([{ ops }]);
    expect(page.find('[data-test="ai-approval"]').exists()).toBe(false);
    expect(lastReply().text()).toBe(zh.execDone);
  });

  it('a failed run keeps the proposal to approve again; rejecting sends nothing', async () => {
    let fail = true;
    const shell = backend([proposal(ops), proposal(ops)], {
      execute: () => {
        if (fail) throw '写入失败 options.txt: Permission denied';
        return { results: [] };
      },
    });
    await mountPage();
    await ask('修');
    await page.get('[data-test="ai-approve"]').trigger('click');
    await settle();
    expect(await readNote(page, 'ai-error')).toEqual({
      text: 'AI 出错：写入失败 options.txt: 没有权限', details: '写入失败 options.txt: Permission denied', retry: false,
    });
    expect(page.find('[data-test="ai-approval"]').exists()).toBe(true);

    await page.get('[data-test="ai-reject"]').trigger('click');
    await settle();
    expect(page.find('[data-test="ai-approval"]').exists()).toBe(false);
    expect(lastReply().text()).toBe(zh.execRejected);
    expect(sent(shell, 'ai_execute_file_ops')).toHaveLength(1);
    fail = false;
  });

  it('a later question leaves the proposal waiting until a reply proposes others', async () => {
    backend([proposal(ops), result('随便聊聊'), proposal([{ action: 'delete_file', path: 'logs/old.log' }])]);
    await mountPage();
    const paths = () => page.findAll('[data-test="ai-op-path"]').map((p) => p.text());
    await ask('修');
    await ask('还有别的吗');
    expect(paths()).toEqual(['mods/broken.jar', 'config/a.toml', 'options.txt']);
    await ask('换个办法');
    expect(paths()).toEqual(['logs/old.log']);
  });

  it('no question goes out while an approved run is going, and no proposal is lost to its end', async () => {
    const later = [{ action: 'delete_file', path: 'logs/old.log' }];
    let finishRun;
    const shell = backend([proposal(ops), proposal(later)], {
      execute: () => new Promise((resolve) => { finishRun = () => resolve({ results: [] }); }),
    });
    await mountPage();
    await ask('修');
    await page.get('[data-test="ai-approve"]').trigger('click');
    await settle();
    expect(sent(shell, 'ai_execute_file_ops')).toEqual([{ ops }]);

    await ask('再删个日志');
    await page.get('[data-test="ai-analyze-crash"]').trigger('click');
    await settle();
    expect(sent(shell, 'ai_chat')).toHaveLength(1);
    expect(page.get('[data-test="ai-send"]').element.disabled).toBe(true);

    finishRun();
    await settle();
    expect(lastReply().text()).toBe(zh.execDone);
    expect(page.find('[data-test="ai-approval"]').exists()).toBe(false);
    // The question typed during the run is still there, and goes now.
    await page.get('[data-test="ai-send"]').trigger('click');
    await settle();
    expect(sent(shell, 'ai_chat')).toHaveLength(2);
    expect(page.findAll('[data-test="ai-op-path"]').map((p) => p.text())).toEqual(['logs/old.log']);
    expect(bubbles().filter((b) => b.text() === zh.execDone)).toHaveLength(1);
  });

  it('while a question is out the proposal can be neither approved nor rejected; its reply decides', async () => {
    const later = [{ action: 'delete_file', path: 'logs/old.log' }];
    let answer;
    const shell = backend([proposal(ops), () => new Promise((resolve) => { answer = resolve; })]);
    await mountPage();
    await ask('修');
    await ask('换个办法');
    for (const button of ['ai-approve', 'ai-reject']) {
      expect(page.get(`[data-test="${button}"]`).element.disabled).toBe(true);
      await page.get(`[data-test="${button}"]`).trigger('click');
    }
    await settle();
    expect(sent(shell, 'ai_execute_file_ops')).toEqual([]);
    expect(page.text()).not.toContain(zh.execRejected);

    answer(proposal(later));
    await settle();
    await page.get('[data-test="ai-approve"]').trigger('click');
    await settle();
    expect(sent(shell, 'ai_execute_file_ops')).toEqual([{ ops: later }]);
    expect(lastReply().text()).toBe(zh.execDone);
  });

  it('a proposal without a valid operation shows no box', async () => {
    backend([proposal([{ path: 'x' }, { action: 'delete_file', path: '' }])]);
    await mountPage();
    await ask('修');
    expect(page.find('[data-test="ai-approval"]').exists()).toBe(false);
  });
});

describe('reply markdown', () => {
  it('makes links only to http, https and mailto, opens them through the system opener, and shows no HTML or picture', async () => {
    const shell = backend([
      result(
        [
          '[wiki](https://zh.minecraft.wiki/w/钻石) [mail](MAILTO:a@b.c)',
          '[js](javascript:alert(1)) [file](file:///etc/passwd) [data](data:text/html,x) [rel](/settings)',
          '<b>bold</b> <img src=x onerror=alert(1)>',
          '![track](https://tracker.example/p.png)',
        ].join('\n\n'),
      ),
    ]);
    await mountPage();
    await ask('链接');
    const markdown = lastReply().get('[data-test="ai-markdown"]');
    expect(markdown.findAll('a').map((a) => a.attributes('href'))).toEqual(['https://zh.minecraft.wiki/w/%E9%92%BB%E7%9F%B3', 'MAILTO:a@b.c']);
    expect(markdown.text()).toContain('[js](javascript:alert(1))');
    expect(markdown.find('b').exists()).toBe(false);
    expect(markdown.text()).toContain('<b>bold</b>');
    expect(markdown.find('img').exists()).toBe(false);
    expect(markdown.text()).toContain('track');

    await markdown.get('a').trigger('click');
    await settle();
    expect(sent(shell, 'open_url')).toEqual([{ url: 'https://zh.minecraft.wiki/w/%E9%92%BB%E7%9F%B3' }]);
  });
});
