// A failure as a player reads it: one sentence in the page's language with the back end's own words
// behind "Details" (on the Chinese page the back end's own prefix, then the plain cause), and Retry
// where offered.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import FailureNote from '../src/components/FailureNote.vue';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { contentErrorText } from '../src/i18n/content-errors.js';
import { accountErrorText } from '../src/i18n/account-errors.js';

const OFFLINE = '获取版本列表失败：https://piston-meta.test/mc/game/version_manifest.json：Couldn\'t resolve host name: '
  + 'Could not resolve host: piston-meta.test；https://mirror.test/mc/game/version_manifest.json：Couldn\'t resolve host name: '
  + 'Could not resolve host: mirror.test';

let wrapper = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  applyLocale('zh-CN');
});

const note = (props) => {
  wrapper = mount(FailureNote, { props, global: { plugins: [i18n] } });
  return wrapper;
};

describe('a failure', () => {
  it.each([
    ['en', 'Could not load the game’s version list from its download servers: none of its servers could be reached (is the computer online?)'],
    ['ja', 'ダウンロードサーバーからゲームのバージョン一覧を読み込めませんでした：どのサーバーにも接続できません（インターネットに接続されていますか？）'],
    ['zh-CN', '获取版本列表失败：所有服务器都无法连接（请检查网络连接）'],
  ])('reads as one sentence in %s, the addresses and the library’s words behind Details', async (code, sentence) => {
    applyLocale(code);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const w = note({ message: OFFLINE, read: contentErrorText });
    expect(w.get('[data-test="failure-text"]').text()).toBe(sentence);
    expect(w.text()).not.toMatch(/https?:|Couldn't|Could not resolve|mirror\.test|；/);
    expect(w.find('[data-test="failure-details"]').exists()).toBe(false);
    await w.get('[data-test="failure-details-toggle"]').trigger('click');
    expect(w.get('[data-test="failure-details"]').text()).toBe(OFFLINE);
    await w.get('[data-test="failure-details-toggle"]').trigger('click');
    expect(w.find('[data-test="failure-details"]').exists()).toBe(false);
    // The words as they came are in the console for whoever looks.
    expect(warn).toHaveBeenCalledWith('请求失败:', OFFLINE);
    warn.mockRestore();
  });

  it.each([
    ['a whole sentence of the back end', '版本 1.8.9 需要 Java 8，未找到合适的 Java：请安装 Java 8 后重试，或在设置中指定 Java 路径'],
    ['a prefix with a cause of its own', 'Modrinth 搜索失败: 未找到结果'],
  ])('on the Chinese page is the back end’s own text where it holds no library’s words: %s', (_, message) => {
    const w = note({ message, read: contentErrorText });
    expect(w.get('[data-test="failure-text"]').text()).toBe(message);
    expect(w.find('[data-test="failure-details-toggle"]').exists()).toBe(false);
  });

  it.each([
    ['a sign-in', accountErrorText, '请求设备代码失败: Couldn\'t connect to server: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server',
      '请求设备代码失败: 无法连接到服务器'],
    ['a search', contentErrorText, 'Modrinth 搜索请求失败: Couldn\'t connect to server: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server',
      'Modrinth 搜索请求失败: 无法连接到服务器'],
    ['a refused setting', contentErrorText, '命令 save_config 的参数 `config` 无效: 设置字段 `max_memory` 的值无效: 应为0 到 4294967295 的整数，实际为文本 "lots"',
      '无法保存设置: 设置“游戏内存”的值无效: 应为0 到 4294967295 的整数，实际为文本 "lots"'],
    ['a file check', contentErrorText, '文件 SHA1 校验失败（预期 aa，实际 bb）[https://x.test/a.jar]，坏文件保留在 /g/a.jar.bad',
      '文件 SHA1 校验失败（预期 aa，实际 bb），坏文件保留在 /g/a.jar.bad'],
    ['a task card’s install', contentErrorText, '安装游戏版本失败: 所有源均无法下载: http://127.0.0.1:9/data/c.jar：Couldn\'t connect to server',
      '安装游戏版本失败: 所有源均无法下载: 无法连接到服务器'],
    ['a prefix no table knows', contentErrorText, '读取版本目录失败: Permission denied', '读取版本目录失败: 没有权限'],
  ])('on the Chinese page keeps the back end’s prefix and reads the cause of %s, the rest behind Details', async (_, read, message, sentence) => {
    const w = note({ message, read });
    expect(w.get('[data-test="failure-text"]').text()).toBe(sentence);
    expect(sentence).not.toMatch(/127\.0\.0\.1|port|https?:|save_config|max_memory|`|Couldn't|Permission/);
    await w.get('[data-test="failure-details-toggle"]').trigger('click');
    expect(w.get('[data-test="failure-details"]').text()).toBe(message);
  });

  it('framed by the page’s own text, with Retry', async () => {
    applyLocale('fr');
    const w = note({
      message: '请求设备代码失败: Couldn\'t connect to server: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server',
      read: accountErrorText,
      frame: 'home.launchFailed',
      retry: true,
    });
    expect(w.get('[data-test="failure-text"]').text()).toBe(i18n.global.t('home.launchFailed', {
      msg: 'Impossible de joindre le service de connexion Microsoft\u00a0: impossible de se connecter au serveur',
    }));
    await w.get('[data-test="failure-retry"]').trigger('click');
    expect(w.emitted('retry')).toHaveLength(1);
  });

  it.each([
    ['a time-out', '检查更新请求失败: Timeout was reached', 'Could not reach the update service: the server did not answer in time'],
    ['a certificate', '检查更新请求失败: SSL peer certificate or SSH remote key was not OK: SSL certificate problem: self-signed certificate',
      'Could not reach the update service: the server’s certificate could not be verified'],
    ['a refusal', 'Modrinth 搜索请求失败: Failed to connect to api.test port 443: Connection refused', 'Could not reach Modrinth: the server refused the connection'],
    ['a status', '下载失败: 服务器返回错误: HTTP 429 Too Many Requests',
      'Download failed: The server answered with an error: the server is getting too many requests; try again later (HTTP 429)'],
    ['a settings value refused', '命令 save_config 的参数 `config` 无效: 设置字段 `max_memory` 的值无效: 应为 0 到 4294967295 的整数，实际为文本 "abc"',
      'Could not save the settings: the setting “Game memory” must be a whole number from 0 to 4294967295, not the text "abc"'],
    ['a request the back end could not run', '命令 launch_game 执行失败: 未知错误', 'The launcher could not carry out the request: an unknown error'],
    ['a network out of reach', '检查更新请求失败: Failed to connect to 10.0.0.1 port 443: Network is unreachable',
      'Could not reach the update service: the network could not be reached (is the computer online?)'],
    ['every source refused', '获取版本列表失败：https://a.test/m.json：Failed to connect to a.test port 443: Connection refused；'
      + 'https://b.test/m.json：Couldn\'t connect to server', 'Could not load the game’s version list from its download servers: none of its servers could be reached (is the computer online?)'],
    ['one source refused, another answered', '获取版本列表失败：https://a.test/m.json：Failed to connect to a.test port 443: Connection refused；'
      + 'https://b.test/m.json：HTTP 404 Not Found', 'Could not load the game’s version list from its download servers: the server refused the connection; the server has no such item (HTTP 404)'],
    ['a mirror’s note', '获取版本详情失败: 官方源版本详情请求失败: Timeout was reached (https://a.test/v.json)；镜像 https://b.test 版本详情请求失败: HTTP 503',
      null],
    ['a cause alone, as a sentence', 'Connection reset by peer', 'The connection broke off during the transfer'],
  ])('names the plain cause of %s', (_, message, sentence) => {
    applyLocale('en');
    const shown = contentErrorText((key, values) => i18n.global.t(key, values), message);
    if (sentence !== null) expect(shown).toBe(sentence);
    expect(shown).not.toMatch(/a mirror:|\(is the computer online\?\).*\(is the computer online\?\)|https?:|launch_game/);
  });
});
