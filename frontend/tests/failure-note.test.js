// A failure as a player reads it: one sentence in the page's language with the back end's own words
// behind "Details", the Chinese page showing the back end's text as it came, and Retry where offered.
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
    ['en', 'Could not load the game’s version list from its download servers: the server’s name could not be found (is the computer online?)'],
    ['ja', 'ダウンロードサーバーからゲームのバージョン一覧を読み込めませんでした：サーバー名が見つかりません（インターネットに接続されていますか？）'],
  ])('reads as one sentence in %s, the addresses and the library’s words behind Details', async (code, sentence) => {
    applyLocale(code);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const w = note({ message: OFFLINE, read: contentErrorText });
    expect(w.get('[data-test="failure-text"]').text()).toBe(sentence);
    expect(w.text()).not.toMatch(/https?:|Couldn't|；/);
    expect(w.find('[data-test="failure-details"]').exists()).toBe(false);
    await w.get('[data-test="failure-details-toggle"]').trigger('click');
    expect(w.get('[data-test="failure-details"]').text()).toBe(OFFLINE);
    await w.get('[data-test="failure-details-toggle"]').trigger('click');
    expect(w.find('[data-test="failure-details"]').exists()).toBe(false);
    // The words as they came are in the console for whoever looks.
    expect(warn).toHaveBeenCalledWith('请求失败:', OFFLINE);
    warn.mockRestore();
  });

  it('on the Chinese page is the back end’s own text, with nothing more to show', () => {
    const w = note({ message: OFFLINE, read: contentErrorText });
    expect(w.get('[data-test="failure-text"]').text()).toBe(OFFLINE);
    expect(w.find('[data-test="failure-details-toggle"]').exists()).toBe(false);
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
      msg: 'Impossible de joindre le service de connexion Microsoft\u00a0: impossible de se connecter au serveur (l’ordinateur est-il connecté\u00a0?)',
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
    ['a request the back end could not run', '命令 launch_game 执行失败: 未知错误', 'The launcher could not carry out the request (launch_game): an unknown error'],
  ])('names the plain cause of %s', (_, message, sentence) => {
    applyLocale('en');
    expect(contentErrorText((key, values) => i18n.global.t(key, values), message)).toBe(sentence);
  });
});
