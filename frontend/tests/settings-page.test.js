// The settings page against a fake back end: what it shows for the stored record, what each section
// saves (into a freshly read record, its own keys only), the theme and background, the AI provider and
// its model list, and the downloader with its progress.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ref } from 'vue';
import { mount } from '@vue/test-utils';
import SettingsView from '../src/views/settings/SettingsView.vue';
import { BACKGROUND } from '../src/frame/useBackground.js';
import { applyLocale, i18n } from '../src/i18n/index.js';
import { dispatch } from '../src/api/bridge.js';
import { toasts } from '../src/components/toast.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

let mounted = null;

beforeEach(() => {
  localStorage.clear();
  toasts.splice(0);
});
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

const STORED = {
  username: 'Player',
  java_path: null,
  max_memory: 2048,
  use_rosetta: false,
  game_dir: null,
  language: 'auto',
  ai_enabled: false,
  ai_base_url: 'https://api.deepseek.com',
  ai_api_key: '',
  ai_model: 'deepseek-chat',
  ai_provider: 'deepseek',
  auto_update: true,
  auto_download_update: true,
  auto_restart_update: false,
  java_args: '',
  sidebar_visible: { home: true, music: true, settings: true },
};

// What the back end's record checks call a value they refuse.
const described = (value) => {
  if (typeof value === 'string') return `文本 ${JSON.stringify(value)}`;
  return Number.isInteger(value) ? `整数 ${value}` : `小数 ${value}`;
};

// A back end holding one record. save_config refuses what the real one refuses for max_memory, in its
// words; `fail` makes a command fail with the given text.
function backend({ record = {}, fail = {}, answers = {}, shell = {} } = {}) {
  const state = { record: { ...structuredClone(STORED), ...record }, saves: [] };
  const failing = (cmd, fn) => (args) => {
    if (fail[cmd]) throw fail[cmd];
    return fn(args);
  };
  const handlers = {
    get_app_version: failing('get_app_version', () => '1.0.0-beta.3'),
    get_config: failing('get_config', () => structuredClone(state.record)),
    save_config: failing('save_config', ({ config }) => {
      const memory = config.max_memory;
      if (!Number.isInteger(memory) || memory < 0 || memory > 4294967295) {
        throw `命令 save_config 的参数 \`config\` 无效: 设置字段 \`max_memory\` 的值无效: 应为 0 到 4294967295 的整数，实际为${described(memory)}`;
      }
      state.saves.push(config);
      state.record = structuredClone(config);
      return null;
    }),
    get_java_paths: failing('get_java_paths', () => ['/usr/lib/jvm/java-21/bin/java', '/usr/lib/jvm/java-17/bin/java']),
    remove_background_image: () => null,
    import_background_media: failing('import_background_media', ({ sourcePath }) => `/data/Orvel/custom_background.${sourcePath.split('.').pop()}`),
    ...answers,
  };
  const fake = installFakeShell(handlers, shell);
  return { state, fake };
}

// The frame's background as the page reaches it: what the frame shows (`shown`: kind, muted, pause),
// and what the page told it, by name, in the order told.
let told = {};
function frameBackground({ bgMediaKind = 'none', bgMuted = true, bgPauseOnBlur = true, darkMode = false } = {}) {
  told = {};
  const tell = (name) => (value) => {
    (told[name] ??= []).push([value]);
  };
  return {
    darkMode: ref(darkMode),
    kind: ref(bgMediaKind),
    muted: ref(bgMuted),
    pauseOnBlur: ref(bgPauseOnBlur),
    setTheme: tell('theme-change'),
    setDarkMode: tell('dark-mode-change'),
    setBlur: tell('blur-change'),
    setMuted: tell('bg-muted-change'),
    setPauseOnBlur: tell('bg-pause-on-blur-change'),
  };
}
const toldFrame = (name) => told[name];

async function mountPage(shown = {}) {
  mounted = mount(SettingsView, {
    attachTo: document.body,
    global: { plugins: [i18n], provide: { [BACKGROUND]: frameBackground(shown) } },
  });
  await settle();
  return mounted;
}

const sent = (fake, cmd) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const shown = () => toasts.map((t) => [t.type, t.message]);
const input = (page, test) => page.get(`[data-test="${test}"]`);
const click = async (page, test) => {
  await input(page, test).trigger('click');
  await settle();
};
const toggle = async (page, test, on) => {
  await page.get(`[data-test="${test}"] input`).setValue(on);
  await settle();
};
// Chooses an option of an AppSelect by its label.
async function choose(page, test, label) {
  await input(page, test).get('.app-select-button').trigger('click');
  const option = input(page, test).findAll('.app-select-option').find((o) => o.text() === label);
  await option.trigger('click');
  await settle();
}

describe('game', () => {
  it('a record without java_path shows /usr/bin/java, and saving stores exactly that text', async () => {
    const { state } = backend();
    const page = await mountPage();
    expect(input(page, 'config-java-path').element.value).toBe('/usr/bin/java');
    await click(page, 'java-path-save');
    expect(state.record.java_path).toBe('/usr/bin/java');
    expect(shown()).toEqual([['success', 'Java 路径已保存']]);
  });

  it('a Java path is saved untrimmed; a detected Java is taken and saved at once', async () => {
    const { state } = backend();
    const page = await mountPage();
    await input(page, 'config-java-path').setValue('  /opt/jdk/bin/java ');
    await click(page, 'java-path-save');
    expect(state.record.java_path).toBe('  /opt/jdk/bin/java ');
    const detected = page.findAll('[data-test="detected-java"] button');
    expect(detected.map((b) => b.text())).toEqual(['/usr/lib/jvm/java-21/bin/java', '/usr/lib/jvm/java-17/bin/java']);
    await detected[1].trigger('click');
    await settle();
    expect(state.record.java_path).toBe('/usr/lib/jvm/java-17/bin/java');
    expect(input(page, 'config-java-path').element.value).toBe('/usr/lib/jvm/java-17/bin/java');
  });

  it('a game folder of only spaces stores null and empties the field; another is trimmed and shown as saved', async () => {
    const { state } = backend({ record: { game_dir: '/old' } });
    const page = await mountPage();
    await input(page, 'config-game-dir').setValue('   ');
    await click(page, 'game-dir-save');
    expect(state.record.game_dir).toBeNull();
    expect(input(page, 'config-game-dir').element.value).toBe('');
    await input(page, 'config-game-dir').setValue('  /games/mc ');
    await click(page, 'game-dir-save');
    expect(state.record.game_dir).toBe('/games/mc');
    expect(input(page, 'config-game-dir').element.value).toBe('/games/mc');
  });

  it('player name and memory are saved; a memory the back end refuses shows its message beside the field', async () => {
    const { state } = backend();
    const page = await mountPage();
    expect(input(page, 'config-max-memory').element.value).toBe('2048');
    await input(page, 'config-username').setValue('Steve ');
    await click(page, 'username-save');
    expect(state.record.username).toBe('Steve ');

    await input(page, 'config-max-memory').setValue('4096.5');
    await click(page, 'max-memory-save');
    expect(state.record.max_memory).toBe(2048);
    const refusal = '命令 save_config 的参数 `config` 无效: 设置字段 `max_memory` 的值无效: 应为 0 到 4294967295 的整数，实际为文本 "4096.5"';
    // The Chinese page too names the field by its label, without the request's name; the back end's
    // words wait behind Details in every language.
    expect(input(page, 'max-memory-error').get('[data-test="failure-text"]').text()).toBe(
      '无法保存设置: 设置“游戏内存”的值无效: 应为0 到 4294967295 的整数，实际为文本 "4096.5"');
    expect(input(page, 'config-max-memory').attributes('aria-invalid')).toBe('true');
    applyLocale('en');
    await settle();
    expect(input(page, 'max-memory-error').get('[data-test="failure-text"]').text()).toBe(
      'Could not save the settings: the setting “Game memory” must be a whole number from 0 to 4294967295, not the text "4096.5"');
    await click(page, 'failure-details-toggle');
    expect(input(page, 'failure-details').text()).toBe(refusal);

    await input(page, 'config-max-memory').setValue(' 4096 ');
    await click(page, 'max-memory-save');
    expect(state.record.max_memory).toBe(4096);
    expect(page.find('[data-test="max-memory-error"]').exists()).toBe(false);
    expect(input(page, 'config-max-memory').element.value).toBe('4096');
    expect(shown().map(([type]) => type)).toEqual(['success', 'success']);
  });

  it('Java arguments are saved trimmed', async () => {
    const { state } = backend();
    const page = await mountPage();
    await input(page, 'config-java-args').setValue('  -Xss2m\n');
    await click(page, 'java-args-save');
    expect(state.record.java_args).toBe('-Xss2m');
  });

  it('a failed save shows the back end text in the save-failed toast, and what was saved stays', async () => {
    const { state } = backend({ fail: { save_config: '写入设置失败: No space left on device' } });
    const page = await mountPage();
    await input(page, 'config-java-args').setValue('-Xmx1G');
    await click(page, 'java-args-save');
    expect(state.record.java_args).toBe('');
    expect(shown()).toEqual([['error', '保存失败: 写入设置失败: 磁盘空间不足']]);
  });
});

describe('saving', () => {
  it('each save reads the record afresh and sets only its own keys, so quick saves never undo each other', async () => {
    const { state } = backend();
    const page = await mountPage();
    // Something else changed the record after the page read it.
    state.record.theme_color = '#feca57';
    await input(page, 'config-java-args').setValue('-Xss2m');
    await input(page, 'config-game-dir').setValue('/games');
    input(page, 'java-args-save').trigger('click');
    input(page, 'game-dir-save').trigger('click');
    await settle(10);
    expect(state.saves).toHaveLength(2);
    expect(state.record).toMatchObject({ java_args: '-Xss2m', game_dir: '/games', theme_color: '#feca57' });
    expect(state.saves[0].game_dir).toBeNull();
  });

  it('without the record the page keeps its initial values and says so on the console', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    backend({ fail: { get_config: 'Command get_config not found' } });
    const page = await mountPage();
    expect(input(page, 'config-java-path').element.value).toBe('/usr/bin/java');
    expect(input(page, 'ai-provider').text()).toContain('DeepSeek');
    expect(error).toHaveBeenCalledWith('加载配置失败:', 'Command get_config not found');
  });
});

describe('other', () => {
  it('a language change is saved, then switches the window; a failed one changes nothing', async () => {
    const { state } = backend();
    const page = await mountPage();
    await choose(page, 'config-language', 'Français');
    expect(state.record.language).toBe('fr');
    expect(document.documentElement.lang).toBe('fr');
    expect(page.get('label[for="config-java-path"]').text()).toBe('Chemin de Java');

    const { fake } = backend({ record: { language: 'fr' }, fail: { save_config: '写入设置失败: 只读文件系统' } });
    await choose(page, 'config-language', 'English');
    expect(document.documentElement.lang).toBe('fr');
    expect(input(page, 'config-language').get('.app-select-label').text()).toBe('Français');
    expect(sent(fake, 'save_config')[0].config.language).toBe('en');
    expect(shown().at(-1)[0]).toBe('error');
  });

  it('any update switch writes all three; a failure is silent and the switch goes back', async () => {
    const { state } = backend();
    const page = await mountPage();
    await toggle(page, 'auto-restart-update', true);
    expect(state.saves[0]).toMatchObject({ auto_update: true, auto_download_update: true, auto_restart_update: true });

    backend({ fail: { save_config: 'x' } });
    await toggle(page, 'auto-update', false);
    expect(page.get('[data-test="auto-update"] input').element.checked).toBe(true);
    expect(shown()).toEqual([]);
  });

  it('turning the music entry off saves sidebar_visible with music false and tells the frame; settings stays on', async () => {
    const { state } = backend({ record: { sidebar_visible: { music: true, myPlugin: false } } });
    const page = await mountPage();
    await toggle(page, 'sidebar-music', false);
    expect(state.record.sidebar_visible).toEqual({ music: false, myPlugin: false });
    expect(page.emitted('sidebar-change')).toHaveLength(1);
    const settings = page.get('[data-test="sidebar-settings"] input');
    expect([settings.element.checked, settings.attributes('disabled')]).toEqual([true, '']);
  });
});

describe('theme', () => {
  it('a stored colour marks its swatch; choosing another tells the frame', async () => {
    backend({ record: { theme_color: '#1dd1a1' } });
    const page = await mountPage();
    expect(page.findAll('.settings-swatch.marked').map((s) => s.attributes('data-test'))).toEqual(['swatch-1dd1a1']);
    await click(page, 'swatch-e94560');
    expect(toldFrame('theme-change')).toEqual([['#e94560']]);
    expect(page.findAll('.settings-swatch.marked').map((s) => s.attributes('data-test'))).toEqual(['swatch-e94560']);
  });

  it('a stored video shows its preview, the blur slider and, for a video kind, the two video switches', async () => {
    window.__ORVEL_MEDIA_BASE__ = 'http://127.0.0.1:4000/tok';
    backend({ record: { theme_color: '/data/Orvel/custom_background.webm' } });
    const page = await mountPage({ bgMediaKind: 'video', bgMuted: true, bgPauseOnBlur: false });
    delete window.__ORVEL_MEDIA_BASE__;
    expect(input(page, 'bg-preview').attributes('data-kind')).toBe('video');
    expect(input(page, 'bg-preview').get('video').attributes('src')).toBe(
      'http://127.0.0.1:4000/tok/asset/%2Fdata%2FOrvel%2Fcustom_background.webm',
    );
    expect(page.findAll('.settings-swatch.marked')).toHaveLength(0);
    expect(page.get('[data-test="bg-pause"] input').element.checked).toBe(false);
    await input(page, 'bg-blur').setValue('7');
    expect(localStorage.getItem('orvel-bg-blur')).toBe('7');
    expect(toldFrame('blur-change')).toEqual([[7]]);
    await toggle(page, 'bg-muted', false);
    expect(toldFrame('bg-muted-change')).toEqual([[false]]);
  });

  it('a picture background shows no video switches; removing it goes back to white', async () => {
    const { fake } = backend({ record: { theme_color: '/data/Orvel/custom_background.png' } });
    const page = await mountPage({ bgMediaKind: 'image' });
    expect(input(page, 'bg-preview').find('img').exists()).toBe(true);
    expect(page.find('[data-test="bg-muted"]').exists()).toBe(false);
    await click(page, 'bg-remove');
    expect(sent(fake, 'remove_background_image')).toEqual([{ path: '/data/Orvel/custom_background.png' }]);
    expect(toldFrame('theme-change')).toEqual([['#ffffff']]);
    expect(page.find('[data-test="bg-upload"]').exists()).toBe(true);
  });

  it('a swatch chosen over a background removes it, even when that fails', async () => {
    const { fake } = backend({
      record: { theme_color: '/data/Orvel/custom_background.png' },
      answers: { remove_background_image: () => { throw '删除图片失败: Permission denied'; } },
    });
    const page = await mountPage({ bgMediaKind: 'image' });
    await click(page, 'swatch-54a0ff');
    expect(sent(fake, 'remove_background_image')).toHaveLength(1);
    expect(toldFrame('theme-change')).toEqual([['#54a0ff']]);
    expect(shown()).toEqual([]);
  });

  it('upload: the chosen file is imported and becomes the background; a cancelled dialog does nothing', async () => {
    const picked = ['/home/me/Pictures/sky.JPG'];
    const { fake } = backend({ shell: { open_dialog: () => picked.shift() ?? null } });
    const page = await mountPage();
    await click(page, 'bg-upload');
    const [dialog] = fake.shellCalls.filter((c) => c.cmd === 'open_dialog').map((c) => c.args);
    expect(dialog.multiple).toBe(false);
    expect(dialog.filters[0].extensions).toEqual(['png', 'jpg', 'jpeg', 'webp', 'bmp', 'avif', 'gif', 'mp4', 'm4v', 'mov', 'webm', 'ogv', 'mkv']);
    expect(sent(fake, 'import_background_media')).toEqual([{ sourcePath: '/home/me/Pictures/sky.JPG' }]);
    expect(toldFrame('theme-change')).toEqual([['/data/Orvel/custom_background.JPG']]);
    expect(input(page, 'bg-preview').exists()).toBe(true);

    await click(page, 'bg-remove');
    await click(page, 'bg-upload');
    expect(sent(fake, 'import_background_media')).toHaveLength(1);
  });

  it('a refused import shows the save-failed toast with its text and keeps the upload button', async () => {
    backend({ fail: { import_background_media: '不支持的背景文件类型: .txt' }, shell: { open_dialog: () => '/tmp/a.txt' } });
    const page = await mountPage();
    await click(page, 'bg-upload');
    expect(shown()).toEqual([['error', '保存失败: 不支持的背景文件类型: .txt']]);
    expect(input(page, 'bg-upload').attributes('disabled')).toBeUndefined();
  });
});

describe('AI assistant', () => {
  it('a preset fills address and model; an address changed by hand leaves the provider; save writes the form trimmed', async () => {
    const { state } = backend();
    const page = await mountPage();
    await choose(page, 'ai-provider', '通义千问 Qwen');
    expect(input(page, 'ai-base-url').element.value).toBe('https://dashscope.aliyuncs.com/compatible-mode/v1');
    expect(input(page, 'ai-model').element.value).toBe('qwen-plus');
    await input(page, 'ai-base-url').setValue(' https://proxy.example/v1 ');
    expect(input(page, 'ai-provider').get('.app-select-label').text()).toBe('通义千问 Qwen');
    await input(page, 'ai-api-key').setValue(' sk-1 ');
    await toggle(page, 'ai-enabled', true);
    expect(state.saves).toHaveLength(0);
    await click(page, 'ai-save');
    expect(state.record).toMatchObject({
      ai_enabled: true, ai_base_url: 'https://proxy.example/v1', ai_api_key: 'sk-1', ai_model: 'qwen-plus', ai_provider: 'qwen',
    });
    expect(shown().at(-1)).toEqual(['success', 'AI 设置已保存']);
    // The form shows what was stored, not the blanks typed around it.
    expect([input(page, 'ai-base-url').element.value, input(page, 'ai-api-key').element.value]).toEqual([
      'https://proxy.example/v1',
      'sk-1',
    ]);
  });

  it.each([
    ['an empty provider: the preset of the address', { ai_provider: '', ai_base_url: 'https://api.moonshot.cn/v1/' }, '月之暗面 Kimi'],
    ['a stored provider wins over the address', { ai_provider: 'anthropic', ai_base_url: 'https://api.moonshot.cn/v1' }, 'Anthropic'],
  ])('reopening with %s', async (_name, record, label) => {
    backend({ record });
    const page = await mountPage();
    expect(input(page, 'ai-provider').get('.app-select-label').text()).toBe(label);
  });

  it('the model list is asked with the unsaved form, trimmed; a model is picked without saving', async () => {
    const { fake, state } = backend({ answers: { list_ai_models: () => ({ models: ['deepseek-chat', 'deepseek-reasoner'] }) } });
    const page = await mountPage();
    await input(page, 'ai-base-url').setValue(' http://127.0.0.1:9/v1 ');
    await input(page, 'ai-api-key').setValue(' k ');
    await click(page, 'ai-fetch-models');
    expect(sent(fake, 'list_ai_models')).toEqual([{ baseUrl: 'http://127.0.0.1:9/v1', apiKey: 'k', provider: 'deepseek' }]);
    const buttons = page.findAll('[data-test="ai-models"] button');
    expect(buttons.map((b) => [b.text(), b.classes('selected')])).toEqual([['deepseek-chat', true], ['deepseek-reasoner', false]]);
    await buttons[1].trigger('click');
    expect(input(page, 'ai-model').element.value).toBe('deepseek-reasoner');
    expect(state.saves).toHaveLength(0);
    await choose(page, 'ai-provider', 'OpenAI');
    expect(page.find('[data-test="ai-models"]').exists()).toBe(false);
  });

  it.each([
    ['an empty list', () => ({ models: [] }), ['info', '没有获取到可用的模型']],
    ['an answer without models', () => ({}), ['info', '没有获取到可用的模型']],
    ['a failure', () => { throw '获取模型列表失败（HTTP 401）: invalid key'; }, ['error', '获取模型列表失败：获取模型列表失败（HTTP 401）: invalid key']],
  ])('%s shows its toast', async (_name, answer, toast) => {
    backend({ answers: { list_ai_models: answer } });
    const page = await mountPage();
    await click(page, 'ai-fetch-models');
    expect(shown()).toEqual([toast]);
    expect(input(page, 'ai-fetch-models').attributes('disabled')).toBeUndefined();
  });
});

describe('downloader', () => {
  it.each([
    ['no address', '  ', '/tmp/a.zip', '请先填写下载地址'],
    ['an address with no save path', 'https://example.com/a.zip', '', '请先选择文件的保存位置'],
  ])('%s: only the info toast, nothing starts', async (_name, url, path, text) => {
    const { fake } = backend();
    const page = await mountPage();
    await input(page, 'downloader-url').setValue(url);
    await input(page, 'downloader-save-path').setValue(path);
    await click(page, 'downloader-start');
    expect(shown()).toEqual([['info', text]]);
    expect(sent(fake, 'download_file')).toEqual([]);
  });

  it('browse puts the folder and the address file name in the save path', async () => {
    backend({ shell: { open_dialog: ({ directory }) => (directory ? '/home/me/Downloads' : null) } });
    const page = await mountPage();
    await input(page, 'downloader-url').setValue('https://example.com/files/My%20Mod.jar?x=1');
    await click(page, 'downloader-browse');
    expect(input(page, 'downloader-save-path').element.value).toBe('/home/me/Downloads/My Mod.jar');
  });

  it('downloads with progress from the events, then shows where the file is', async () => {
    let finish;
    const { fake } = backend({ answers: { download_file: () => new Promise((resolve) => { finish = resolve; }) } });
    const page = await mountPage();
    await input(page, 'downloader-url').setValue(' https://example.com/big.zip ');
    await input(page, 'downloader-save-path').setValue('/tmp/big.zip?token=1');
    await click(page, 'downloader-start');
    expect(input(page, 'downloader-save-path').element.value).toBe('/tmp/big.zip');
    expect(sent(fake, 'download_file')).toEqual([{ url: 'https://example.com/big.zip', savePath: '/tmp/big.zip' }]);
    expect(input(page, 'downloader-url').attributes('disabled')).toBeDefined();
    expect(input(page, 'downloader-start').text()).toBe('下载中...');

    dispatch('download-file-progress', { stage: '正在获取文件信息...', progress: 0 });
    dispatch('download-file-progress', { total: 4194304, downloaded: 0 });
    dispatch('download-file-progress', { downloaded: 2097152 });
    await settle();
    expect(input(page, 'downloader-stage').text()).toBe('正在获取文件信息...');
    expect(input(page, 'downloader-progress').attributes('data-percent')).toBe('50');
    expect(input(page, 'downloader-progress').text()).toBe('50%');

    finish('/tmp/big.zip');
    await settle();
    expect(page.find('[data-test="downloader-progress"]').exists()).toBe(false);
    expect(input(page, 'downloader-done').text()).toContain('/tmp/big.zip');
    expect(shown()).toEqual([['success', '下载完成：/tmp/big.zip']]);
    // The listener is gone with the download.
    dispatch('download-file-progress', { downloaded: 2097152 });
    await click(page, 'downloader-open-folder');
    expect(fake.shellCalls.filter((c) => c.cmd === 'open_path').map((c) => c.args)).toEqual([{ path: '/tmp' }]);
  });

  it('a failed download shows the failure toast without the back end text', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    backend({ fail: { download_file: '所有源均无法下载: https://example.com/a.zip' } });
    const page = await mountPage();
    await input(page, 'downloader-url').setValue('https://example.com/a.zip');
    await input(page, 'downloader-save-path').setValue('/tmp/a.zip');
    await click(page, 'downloader-start');
    expect(shown()).toEqual([['error', '下载失败']]);
    expect(page.find('[data-test="downloader-done"]').exists()).toBe(false);
    expect(input(page, 'downloader-start').attributes('disabled')).toBeUndefined();
  });
});

describe('CurseForge key', () => {
  // The back end as it keeps the key: in the keyring, never in what get_config answers, which only
  // says whether one is saved; a record that leaves the key out keeps the saved one, an empty text
  // removes it.
  function keyBackend({ saved = null, fail = {} } = {}) {
    const keyring = { key: saved };
    const made = backend({
      fail,
      answers: {
        get_config: () => {
          const { curseforge_api_key: _dropped, ...rest } = structuredClone(made.state.record);
          return { ...rest, curseforge_api_key_stored: keyring.key !== null };
        },
        save_config: ({ config }) => {
          if (fail.save_config) throw fail.save_config;
          made.state.saves.push(config);
          if (typeof config.curseforge_api_key === 'string') keyring.key = config.curseforge_api_key.trim() || null;
          const { curseforge_api_key: _key, curseforge_api_key_stored: _stored, ...rest } = config;
          made.state.record = structuredClone(rest);
          return null;
        },
      },
    });
    return { ...made, keyring };
  }
  const keyState = (page) => input(page, 'curseforge-key-state').text();

  it('a key is saved trimmed, then the field is emptied and never shows it', async () => {
    const { fake, keyring } = keyBackend();
    const page = await mountPage();
    expect(keyState(page)).toBe('尚未保存密钥');
    expect(page.find('[data-test="curseforge-key-remove"]').exists()).toBe(false);

    await input(page, 'curseforge-key-input').setValue('   ');
    await click(page, 'curseforge-key-save');
    expect(shown()).toEqual([['info', '请先填入 API Key']]);
    expect(sent(fake, 'save_config')).toEqual([]);

    await input(page, 'curseforge-key-input').setValue('  $2a$10$secretKey  ');
    await input(page, 'curseforge-key-input').trigger('keydown', { key: 'Enter' });
    await settle();
    expect(keyring.key).toBe('$2a$10$secretKey');
    expect(sent(fake, 'save_config').at(-1)).toMatchObject({ config: { curseforge_api_key: '$2a$10$secretKey', username: 'Player' } });
    expect(shown().at(-1)).toEqual(['success', 'CurseForge API Key 已保存']);
    expect(input(page, 'curseforge-key-input').element.value).toBe('');
    expect(input(page, 'curseforge-key-input').attributes('type')).toBe('password');
    expect(keyState(page)).toBe('已保存密钥');
    expect(page.html()).not.toContain('secretKey');
  });

  it('a saved key is kept by the other sections, can be replaced and removed', async () => {
    const { fake, keyring } = keyBackend({ saved: 'old-key' });
    const page = await mountPage();
    expect(keyState(page)).toBe('已保存密钥');
    expect(input(page, 'curseforge-key-input').element.value).toBe('');
    expect(input(page, 'curseforge-key-input').attributes('placeholder')).toBe('已保存，输入新的密钥以替换');

    await input(page, 'config-java-args').setValue('-Xss2m');
    await click(page, 'java-args-save');
    expect(sent(fake, 'save_config').at(-1).config).not.toHaveProperty('curseforge_api_key');
    expect(keyring.key).toBe('old-key');

    await input(page, 'curseforge-key-input').setValue('new-key');
    await click(page, 'curseforge-key-save');
    expect(keyring.key).toBe('new-key');

    await click(page, 'curseforge-key-remove');
    expect(keyring.key).toBe(null);
    expect(sent(fake, 'save_config').at(-1).config.curseforge_api_key).toBe('');
    expect(shown().at(-1)).toEqual(['success', 'CurseForge API Key 已移除']);
    expect(keyState(page)).toBe('尚未保存密钥');
  });

  it('a refused save shows the back end text and keeps what the page showed', async () => {
    keyBackend({ saved: 'old-key', fail: { save_config: '写入凭据失败: 钥匙串已锁定' } });
    const page = await mountPage();
    await input(page, 'curseforge-key-input').setValue('new-key');
    await click(page, 'curseforge-key-save');
    expect(shown()).toEqual([['error', '保存失败: 写入凭据失败: 钥匙串已锁定']]);
    expect(input(page, 'curseforge-key-input').element.value).toBe('new-key');
    expect(keyState(page)).toBe('已保存密钥');
  });

  it('speaks the page language', async () => {
    applyLocale('en');
    keyBackend();
    const page = await mountPage();
    expect(keyState(page)).toBe('No key saved');
    expect(input(page, 'curseforge-key').text()).toContain('CurseForge API key');
  });
});

describe('about', () => {
  it.each([
    ['the running version', { answers: { get_app_version: () => '1.2.0-rc.1' } }, 'v1.2 rc 1'],
    ['the version the page was built with when the back end does not answer', { fail: { get_app_version: 'x' } }, 'v1.0 beta 3'],
  ])('shows %s', async (_name, setup, text) => {
    backend(setup);
    const page = await mountPage();
    expect(input(page, 'settings-version').text()).toBe(text);
  });
});
