// The update dialog against a fake back end: when it opens, what it offers, the download with its
// progress and stages, the hand-over, and the failures it shows.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import UpdateModal from '../src/frame/UpdateModal.vue';
import { dispatch } from '../src/api/bridge.js';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

let mounted = null;

afterEach(() => {
  mounted?.unmount();
  mounted = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

const SHA = 'a'.repeat(64);

function answer(overrides = {}) {
  return {
    hasUpdate: true,
    current: 'v1.0 beta 3',
    latest: 'v1.0 beta 4',
    channel: 'beta',
    beta: null,
    stable: null,
    betaDownload: 'https://example.com/beta',
    stableDownload: 'https://example.com/stable',
    winDownload: null,
    macDownload: null,
    downloadUrl: 'https://example.com/page',
    updatePackage: { url: 'https://example.com/p.zip', sha256: SHA, size: 10 },
    capability: { supported: true, reason: null, installPath: '/opt/Orvel' },
    lastApplyError: null,
    failedApply: null,
    ...overrides,
  };
}

const PREPARED = { version: 'v1.0 beta 4', staged: '/s', stagedBytes: 5, target: '/opt/Orvel' };

// `prepare` may be a promise the test settles itself.
function backend({ check = answer(), config = {}, prepare = () => PREPARED, apply = () => null } = {}) {
  return installFakeShell({
    check_for_updates: () => (typeof check === 'function' ? check() : check),
    get_config: () => {
      if (config instanceof Error || typeof config === 'string') throw config;
      return { username: 'Player', auto_update: true, auto_download_update: true, auto_restart_update: false, ...config };
    },
    self_update_prepare: prepare,
    self_update_apply: apply,
    open_url: () => null,
  });
}

async function mountDialog() {
  mounted = mount(UpdateModal, { attachTo: document.body, global: { plugins: [i18n] } });
  return mounted;
}

async function check() {
  const checking = mounted.vm.check();
  await settle();
  await checking;
  await settle();
}

const phase = () => mounted.find('[data-test="update-dialog"]').attributes('data-phase');
const sent = (shell, cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const main = () => mounted.get('[data-test="update-main"]');

// A promise with its settle functions, for a preparation that is still running.
function pending() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('update dialog', () => {
  it.each([
    ['no update, even with a helper failure', () => answer({ hasUpdate: false, lastApplyError: 'FAIL: x' })],
    ['a failing check', () => {
      throw '检查更新请求失败: timeout';
    }],
  ])('stays closed: %s', async (_, checkAnswer) => {
    backend({ check: checkAnswer });
    await mountDialog();
    await check();
    expect(mounted.find('[data-test="update-dialog"]').exists()).toBe(false);
  });

  it('downloads at once, follows progress and stages, and waits at "ready" for the player', async () => {
    const run = pending();
    const shell = backend({ prepare: () => run.promise });
    await mountDialog();
    await check();
    expect(phase()).toBe('working');
    expect(sent(shell, 'self_update_prepare')).toEqual([{ url: 'https://example.com/p.zip', sha256: SHA, version: 'v1.0 beta 4' }]);
    expect(main().text()).toBe('正在下载更新...');
    expect(main().attributes('disabled')).toBeDefined();

    const shown = [];
    for (const progress of [10, 5, 40]) {
      dispatch('download-file-progress', { stage: `下载中 ${progress}`, progress });
      await settle(1);
      shown.push(mounted.get('[data-test="update-percent"]').text());
    }
    expect(shown).toEqual(['10%', '10%', '40%']);
    expect(mounted.get('[data-test="update-stage"]').text()).toBe('下载中 40');
    dispatch('self-update-stage', { stage: 'verifying', message: '正在校验文件完整性...' });
    await settle(1);
    expect(mounted.get('[data-test="update-stage"]').text()).toBe('正在校验文件完整性...');

    run.resolve(PREPARED);
    await settle();
    expect(phase()).toBe('ready');
    expect(mounted.get('[data-test="update-message"]').text()).toContain('更新已准备就绪');
    expect(sent(shell, 'self_update_apply')).toEqual([]);

    await main().trigger('click');
    await settle();
    expect(sent(shell, 'self_update_apply')).toEqual([{ version: 'v1.0 beta 4' }]);
    expect(phase()).toBe('applying');
  });

  it('restarts into the new version without a press when both settings say so', async () => {
    const shell = backend({ config: { auto_restart_update: true } });
    await mountDialog();
    await check();
    expect(sent(shell, 'self_update_apply')).toEqual([{ version: 'v1.0 beta 4' }]);
  });

  it('waits for a press when downloads are not automatic, and events outside a download change nothing', async () => {
    const shell = backend({ config: { auto_download_update: false } });
    await mountDialog();
    await check();
    expect(phase()).toBe('available');
    expect(main().text()).toBe('下载并安装');
    dispatch('download-file-progress', { stage: 'other download', progress: 70 });
    expect(sent(shell, 'self_update_prepare')).toEqual([]);
    await main().trigger('click');
    await settle();
    expect(sent(shell, 'self_update_prepare')).toHaveLength(1);
    expect(phase()).toBe('ready');
  });

  it('a package without a digest is sent without one', async () => {
    const shell = backend({ check: answer({ updatePackage: { url: 'https://example.com/p.zip', sha256: null, size: 0 } }) });
    await mountDialog();
    await check();
    expect(sent(shell, 'self_update_prepare')).toEqual([{ url: 'https://example.com/p.zip', version: 'v1.0 beta 4' }]);
  });

  it('a second check while preparing keeps "working" and starts no second download', async () => {
    const run = pending();
    const shell = backend({ prepare: () => run.promise });
    await mountDialog();
    await check();
    await check();
    expect(phase()).toBe('working');
    expect(sent(shell, 'self_update_prepare')).toHaveLength(1);
    run.resolve(PREPARED);
    await settle();
    // Closed and checked again: the preparation is found, nothing is fetched again.
    await mounted.get('[data-test="update-later"]').trigger('click');
    await check();
    expect(phase()).toBe('ready');
    expect(sent(shell, 'self_update_prepare')).toHaveLength(1);
  });

  it('shows a failed preparation unchanged and retries on the main button', async () => {
    let fail = true;
    const shell = backend({
      prepare: () => {
        if (fail) throw '文件校验失败（可能与服务端描述不一致），已删除，请重试';
        return PREPARED;
      },
    });
    await mountDialog();
    await check();
    expect(phase()).toBe('error');
    expect(mounted.get('[data-test="update-error"] [data-test="failure-text"]').text()).toBe('文件校验失败（可能与服务端描述不一致），已删除，请重试');
    expect(main().text()).toBe('重试');
    fail = false;
    await main().trigger('click');
    await settle();
    expect(phase()).toBe('ready');
    expect(sent(shell, 'self_update_prepare')).toHaveLength(2);
  });

  const FAILED = '写入新版本失败，已回滚';
  // A record an older launcher kept holds the helper's whole log line.
  const FAILED_LINE = `2024-05-01 10:00:00 FAIL: ${FAILED}`;
  const FAILED_APPLY = { version: 'v1.0 beta 4', error: FAILED };
  it.each([
    ['the helper\'s failure, once', { lastApplyError: FAILED }, false],
    ['the failure with the record of the failed version', { lastApplyError: FAILED, failedApply: FAILED_APPLY }, true],
    ['the record of the failed version at a later start', { failedApply: FAILED_APPLY }, true],
    ['an older record that holds the log line', { failedApply: { ...FAILED_APPLY, error: FAILED_LINE } }, true],
  ])('opens in the error phase with %s, installs nothing by itself, and retries the install on a press', async (_, failure, remembered) => {
    const shell = backend({ check: answer(failure), config: { auto_restart_update: true } });
    await mountDialog();
    await check();
    expect(phase()).toBe('error');
    expect(mounted.get('[data-test="update-error"] [data-test="failure-text"]').text()).toBe(FAILED);
    expect(mounted.find('[data-test="update-not-again"]').exists()).toBe(remembered);
    expect(main().text()).toBe('重试');
    expect(sent(shell, 'self_update_prepare')).toEqual([]);
    expect(sent(shell, 'self_update_apply')).toEqual([]);

    // The player's press downloads (what the failed run removed) and installs in one go.
    await main().trigger('click');
    await settle();
    expect(sent(shell, 'self_update_prepare')).toHaveLength(1);
    expect(sent(shell, 'self_update_apply')).toEqual([{ version: 'v1.0 beta 4' }]);
    expect(phase()).toBe('applying');
  });

  it('says in the active locale that a failed version is not installed on its own again', async () => {
    applyLocale('en');
    backend({ check: answer({ failedApply: FAILED_APPLY }) });
    await mountDialog();
    await check();
    expect(mounted.get('[data-test="update-error"] [data-test="failure-text"]').text())
      .toBe('The last update could not write the new version and put the old one back');
    expect(mounted.get('[data-test="update-not-again"]').text())
      .toBe('This version did not install last time and is not installed on its own again; click “Retry” to install it once more.');
  });

  it('an apply that fails shows its message', async () => {
    backend({ config: { auto_restart_update: true }, apply: () => {
      throw '安装位置发生变化，请重新下载';
    } });
    await mountDialog();
    await check();
    expect(phase()).toBe('error');
    expect(mounted.get('[data-test="update-error"] [data-test="failure-text"]').text()).toBe('安装位置发生变化，请重新下载');
  });

  it.each([
    ['answers', () => null],
    ['says an apply is under way', () => {
      throw '更新正在安装，请等待启动器重新启动';
    }],
  ])('when the apply %s, the dialog shows it installing, and a later check keeps it so', async (_, apply) => {
    let checkAnswer = answer();
    const shell = backend({ config: { auto_restart_update: true }, apply, check: () => checkAnswer });
    await mountDialog();
    await check();
    expect(sent(shell, 'self_update_apply')).toEqual([{ version: 'v1.0 beta 4' }]);
    const shown = () => ({
      phase: phase(),
      message: mounted.get('[data-test="update-message"]').text(),
      main: main().text(),
      disabled: main().attributes('disabled') !== undefined,
      error: mounted.find('[data-test="update-error"]').exists(),
    });
    const installing = { phase: 'applying', message: '更新正在安装，请等待启动器重新启动', main: '正在安装...', disabled: true, error: false };
    expect(shown()).toEqual(installing);

    // The helper's failure line of an earlier attempt, as a check while this one runs reports it.
    checkAnswer = answer({ lastApplyError: '2024-05-01 10:00:00 FAIL: 写入新版本失败，已回滚' });
    await check();
    expect(shown()).toEqual(installing);
    expect(sent(shell, 'self_update_prepare')).toHaveLength(1);
  });

  it('names the installing state in the active locale', async () => {
    applyLocale('en');
    backend({ config: { auto_restart_update: true }, apply: () => {
      throw '更新正在安装，请等待启动器重新启动';
    } });
    await mountDialog();
    await check();
    expect(mounted.get('[data-test="update-message"]').text())
      .toBe('The update is being installed. Please wait for the launcher to restart.');
    expect(main().text()).toBe('Installing...');
  });

  it.each([
    ['the package', answer({ capability: { supported: false, reason: '没有权限写入 /opt，请手动下载安装新版本', installPath: null } }),
      'https://example.com/p.zip'],
    ['the download page', answer({ updatePackage: null }), 'https://example.com/page'],
    ['the channel', answer({ updatePackage: null, downloadUrl: null, channel: 'stable' }), 'https://example.com/stable'],
    ['the maker', answer({ updatePackage: null, downloadUrl: null, betaDownload: null }), 'https://quendry.com/orvel'],
  ])('without self-update the main button opens %s', async (_, checkAnswer, address) => {
    const shell = backend({ check: checkAnswer });
    await mountDialog();
    await check();
    expect(mounted.get('[data-test="update-message"]').text()).toContain('当前环境不支持自动更新');
    expect(main().text()).toBe('前往下载页面');
    expect(sent(shell, 'self_update_prepare')).toEqual([]);
    await main().trigger('click');
    await settle();
    expect(mounted.find('[data-test="update-dialog"]').exists()).toBe(false);
    expect(sent(shell, 'open_url')).toEqual([{ url: address }]);
  });

  it('names why this installation cannot update itself, in the active locale', async () => {
    applyLocale('en');
    backend({ check: answer({ capability: { supported: false, reason: '当前是开发模式运行，不执行自动更新', installPath: null } }) });
    await mountDialog();
    await check();
    expect(mounted.get('h2').text()).toBe('New version available: v1.0 beta 4');
    expect(mounted.get('[data-test="update-reason"]').text()).toBe(
      'The launcher is running from a development build and does not update itself');
    expect(mounted.get('[data-test="update-current"]').text()).toBe('v1.0 beta 3');
  });

  it('a click outside closes it while the preparation goes on', async () => {
    const run = pending();
    const shell = backend({ prepare: () => run.promise });
    await mountDialog();
    await check();
    await mounted.get('[data-test="update-backdrop"]').trigger('click');
    expect(mounted.find('[data-test="update-dialog"]').exists()).toBe(false);
    run.resolve(PREPARED);
    await settle();
    expect(sent(shell, 'self_update_prepare')).toHaveLength(1);
  });
});
