// The settings page's text rules and what its fields show for a record.
import { describe, expect, it } from 'vitest';
import {
  fieldsFromConfig,
  fileNameFromUrl,
  folderOf,
  formatAppVersion,
  freshProgress,
  memoryValue,
  nextProgress,
  providerFromBaseUrl,
  savePathIn,
  withoutQuery,
} from '../src/views/settings/rules.js';

describe('formatAppVersion', () => {
  it.each([
    ['1.0.0-beta.3', 'v1.0 beta 3'],
    ['2.1.7', 'v2.1'],
    ['1.2.0-rc4', 'v1.2 rc 4'],
    ['1.0.0-beta', '1.0.0-beta'],
    ['1.0', '1.0'],
    ['dev build', 'dev build'],
  ])('%s shows as %s', (version, shown) => {
    expect(formatAppVersion(version)).toBe(shown);
  });
});

describe('providerFromBaseUrl', () => {
  it.each([
    ['https://dashscope.aliyuncs.com/compatible-mode/v1', 'qwen'],
    ['  https://api.deepseek.com//  ', 'deepseek'],
    ['https://api.openai.com/v1/', 'openai'],
    ['https://api.openai.com', 'custom'],
    ['', 'custom'],
  ])('%s is %s', (url, provider) => {
    expect(providerFromBaseUrl(url)).toBe(provider);
  });
});

describe('downloader paths', () => {
  it.each([
    ['encoded name with a space, then a query', 'https://example.com/files/My%20Pack.zip?token=1#x', 'My Pack.zip'],
    ['fragment before a query', 'https://example.com/a.jar#b?c', 'a.jar'],
    ['address ending in a slash', 'https://example.com/files/', 'download'],
    ['undecodable piece', 'https://example.com/%E0%A4%A', 'download'],
    ['spaces around', '  https://example.com/x.bin  ', 'x.bin'],
    ['nothing', '', 'download'],
  ])('file name: %s', (_name, url, fileName) => {
    expect(fileNameFromUrl(url)).toBe(fileName);
  });

  it.each([
    ['/home/me/Downloads', '/home/me/Downloads/a.zip'],
    ['/home/me/Downloads/', '/home/me/Downloads/a.zip'],
    ['C:\\Users\\me\\', 'C:\\Users\\me\\a.zip'],
  ])('a file in the folder %s', (folder, path) => {
    expect(savePathIn(folder, 'https://example.com/a.zip?x=1')).toBe(path);
  });

  it('a save path loses everything from its first "?" on', () => {
    expect(withoutQuery('/tmp/a.zip?x=1?y')).toBe('/tmp/a.zip');
    expect(withoutQuery('/tmp/a.zip')).toBe('/tmp/a.zip');
  });

  it.each([
    ['/home/me/a.zip', '/home/me'],
    ['/a.zip', '/'],
    ['C:\\dl\\a.zip', 'C:\\dl'],
    ['a.zip', 'a.zip'],
  ])('the folder of %s is %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });
});

describe('downloader progress', () => {
  const run = (payloads) => payloads.reduce(nextProgress, freshProgress());

  it('a ranged download: the total first, then each piece adds to the sum, which sets the percentage', () => {
    const state = run([
      { stage: '正在获取文件信息...', progress: 0 },
      { total: 4000, downloaded: 0 },
      { downloaded: 1000 },
      { downloaded: 1000, progress: 10 },
    ]);
    expect(state).toEqual({ stage: '正在获取文件信息...', percent: 50, total: 4000, received: 2000 });
  });

  it('a stream: stage and percentage as they come; a zero total is no total', () => {
    const state = run([{ stage: '单线程下载中...', progress: 5 }, { progress: 42, total: 0 }]);
    expect(state).toMatchObject({ stage: '单线程下载中...', percent: 42, total: 0 });
  });

  it('bytes before a total are counted but set no percentage', () => {
    const state = run([{ downloaded: 500, progress: 3 }, { total: 1000 }, { downloaded: 250 }]);
    expect(state).toMatchObject({ percent: 75, received: 750 });
  });
});

describe('fields from the record', () => {
  it('fills what the record lacks with the page defaults', () => {
    const f = fieldsFromConfig({ username: 'Alex', max_memory: 4096, use_rosetta: false });
    expect(f).toMatchObject({
      username: 'Alex', maxMemory: '4096', javaPath: '/usr/bin/java', gameDir: '', language: 'auto',
      autoUpdate: true, autoDownloadUpdate: true, autoRestartUpdate: false, javaArgs: '', sidebar: {},
      themeColor: '#ffffff', customBackground: '', aiEnabled: false, aiBaseUrl: '', aiModel: '', aiProvider: 'custom',
    });
  });

  it.each([
    ['a colour', '#1dd1a1', '#1dd1a1', ''],
    ['a background path', '/data/Orvel/custom_background.mp4', '#ffffff', '/data/Orvel/custom_background.mp4'],
    ['nothing', '', '#ffffff', ''],
  ])('theme_color holding %s', (_name, theme, colour, background) => {
    const f = fieldsFromConfig({ theme_color: theme });
    expect([f.themeColor, f.customBackground]).toEqual([colour, background]);
  });

  it.each([
    ['the stored provider', { ai_provider: 'openai', ai_base_url: 'https://api.deepseek.com' }, 'openai'],
    ['the preset of the address when none is stored', { ai_provider: '', ai_base_url: 'https://api.moonshot.cn/v1/' }, 'moonshot'],
    ['custom for an address of no preset', { ai_base_url: 'http://127.0.0.1:8080/v1' }, 'custom'],
  ])('the provider shown: %s', (_name, record, provider) => {
    expect(fieldsFromConfig(record).aiProvider).toBe(provider);
  });

  it('without a record: the first preset and the defaults', () => {
    expect(fieldsFromConfig(null)).toMatchObject({ aiProvider: 'deepseek', javaPath: '/usr/bin/java', autoUpdate: true });
  });

  it('only false hides or turns off; update switches read only their own kind', () => {
    const f = fieldsFromConfig({ auto_update: 'no', auto_restart_update: 1, sidebar_visible: { music: false } });
    expect([f.autoUpdate, f.autoRestartUpdate, f.sidebar]).toEqual([true, false, { music: false }]);
  });
});

describe('memoryValue', () => {
  it.each([
    ['4096', 4096],
    [' 3072 ', 3072],
    ['2048.5', '2048.5'],
    ['4G', '4G'],
    ['', ''],
  ])('%j travels as %j', (text, value) => {
    expect(memoryValue(text)).toBe(value);
  });
});
