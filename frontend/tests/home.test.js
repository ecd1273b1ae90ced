// The home page against a fake back end: the stored sign-in and the mode, the device-code sign-in and
// its polling, the player name and face, and a launch followed through its stages.
import { afterEach, describe, expect, it, vi } from 'vitest';
import HomeView from '../src/views/home/HomeView.vue';
import { greetingKey } from '../src/views/home/home-rules.js';
import { POLL_PAUSE_MS, resetAuth, useAuth } from '../src/views/home/useAuth.js';
import { DEFAULT_FACE_URL } from '../src/assets/default-face.js';
import { toasts } from '../src/components/toast.js';
import { i18n } from '../src/i18n/index.js';
import { dispatch } from '../src/api/bridge.js';
import { installFakeShell, removeFakeShell } from './support/fake-shell.js';
import { flush, pageTestHooks } from './support/page-test.js';

const t = (key, values) => i18n.global.t(key, values);
const mountPage = pageTestHooks();
afterEach(() => {
  resetAuth();
  delete window.__ORVEL_PAGE_ADDRESSES__;
  i18n.global.locale.value = 'zh-CN';
});

const SIGNED_IN = { ms_username: 'Alex', ms_uuid: '8c1b0f3e9d2a4c6b8e7f6a5b4c3d2e1f' };
const PENDING = { success: false, uuid: null, username: null, access_token: null, error: null, user_code: null, verification_uri: null, message: '等待用户授权...' };
const STARTED = { ...PENDING, user_code: 'FAKE-1', verification_uri: 'https://www.microsoft.com/link', message: '请在浏览器中输入代码' };
const DONE = { ...PENDING, success: true, uuid: SIGNED_IN.ms_uuid, username: 'Alex', message: '登录成功' };

function backend({ record = {}, versions = ['1.21.1', 'fabric-1.21.1'], polls = [DONE], start = STARTED, launch, clipboard, injects = [], running = false } = {}) {
  const state = { record: { username: 'Player', max_memory: 2048, use_rosetta: false, ...record }, saves: [], launches: [], polls: [...polls] };
  const shell = installFakeShell(
    {
      get_config: () => structuredClone(state.record),
      save_config: ({ config }) => {
        state.saves.push(config.username);
        state.record = structuredClone(config);
      },
      get_local_versions: () => versions.map((name) => ({ name, loader: 'vanilla' })),
      get_offline_uuid: ({ username }) => ({ uuid: 'x', skinIndex: username.length % 18, skinName: `skin-${username}`, slim: false }),
      start_device_auth: () => (typeof start === 'function' ? start() : start),
      poll_device_auth: () => {
        const next = state.polls.length > 1 ? state.polls.shift() : state.polls[0];
        if (typeof next === 'string') throw next;
        return next;
      },
      logout: () => null,
      open_url: () => null,
      launch_game: (args) => {
        state.launches.push(args);
        if (launch) throw launch;
        return null;
      },
      parse_crash_report: () => ({ error_type: 'generic' }),
      plugin_page_injects: ({ page }) => (page === 'home' ? injects : []),
      is_game_running: () => running,
    },
    { write_clipboard: clipboard ?? (() => null) },
  );
  return { state, shell };
}

async function mountHome(props = {}) {
  const page = mountPage(HomeView, props);
  await flush();
  return page;
}

const sent = (shell, cmd) => shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
const has = (page, test) => page.find(`[data-test="${test}"]`).exists();
const text = (page, test) => page.get(`[data-test="${test}"]`).text();

describe('home page', () => {
  it.each([
    [5, 'home.morning'], [11, 'home.morning'], [12, 'home.afternoon'], [17, 'home.afternoon'], [18, 'home.evening'], [4, 'home.evening'],
  ])('greets at %i o’clock with %s', (hour, key) => expect(greetingKey(hour)).toBe(key));

  it('with a stored sign-in opens online with the profile name and face', async () => {
    window.__ORVEL_PAGE_ADDRESSES__ = { avatar_service: 'http://127.0.0.1:9/avatar/' };
    backend({ record: SIGNED_IN });
    const page = await mountHome();
    expect(page.get('[data-test="mode-online"]').classes()).toContain('active');
    expect(text(page, 'player-name-text')).toBe('Alex');
    expect(text(page, 'greeting')).toContain('Alex');
    expect(page.get('[data-test="player-face"]').attributes('src')).toBe(`http://127.0.0.1:9/avatar/face/128/${SIGNED_IN.ms_uuid}`);
    expect(has(page, 'logout')).toBe(true);
  });

  it('with only half a sign-in stored opens offline', async () => {
    backend({ record: { ms_username: 'Alex' } });
    const page = await mountHome();
    expect(page.get('[data-test="mode-offline"]').classes()).toContain('active');
    expect(has(page, 'player-name')).toBe(true);
  });

  it('preselects an installed initial version, else the first; with none the start stays off', async () => {
    backend();
    let page = await mountHome({ initialVersion: 'fabric-1.21.1' });
    expect(text(page, 'start-sub')).toBe(t('home.versionLabel', { v: 'fabric-1.21.1' }));
    page.unmount();
    page = await mountHome({ initialVersion: 'gone' });
    expect(text(page, 'start-sub')).toBe(t('home.versionLabel', { v: '1.21.1' }));
    page.unmount();
    removeFakeShell();
    backend({ versions: [] });
    page = await mountHome();
    expect(page.get('[data-test="start-game"]').attributes('disabled')).toBeDefined();
    expect(text(page, 'start-sub')).toBe(t('home.versionLabel', { v: t('home.notSelected') }));
  });

  it('saves the name on every keystroke and looks its face up once typing pauses', async () => {
    const { state, shell } = backend();
    const page = await mountHome();
    expect(sent(shell, 'get_offline_uuid')).toEqual([{ username: 'Player' }]);
    const input = page.get('[data-test="player-name"]');
    for (const name of ['S', 'St', 'Ste']) {
      await input.setValue(name);
      await vi.advanceTimersByTimeAsync(250);
    }
    expect(state.saves).toEqual(['S', 'St', 'Ste']);
    expect(sent(shell, 'get_offline_uuid')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60);
    await flush();
    expect(sent(shell, 'get_offline_uuid').at(-1)).toEqual({ username: 'Ste' });
    expect(page.get('[data-test="player-face"]').attributes('src')).toBe('./icons/skins/3.png');
    expect(page.get('[data-test="player-face"]').attributes('alt')).toBe('skin-Ste');

    await input.setValue('   ');
    await vi.advanceTimersByTimeAsync(300);
    await flush();
    expect(page.get('[data-test="player-face"]').attributes('src')).toBe(DEFAULT_FACE_URL);
    await page.get('[data-test="start-game"]').trigger('click');
    expect(toasts.map((x) => x.message)).toEqual([t('home.enterName')]);
    expect(sent(shell, 'launch_game')).toEqual([]);
  });

  it('plugins override the greeting and the start button, later overrides winning', async () => {
    backend({
      injects: [
        { pluginId: 'a', pluginName: 'A', overrides: { greeting: 'Hi from A', start_btn: 'Go!' }, controls: [] },
        { pluginId: 'b', pluginName: 'B', overrides: { start_btn: 'Play now', start_sub: 'Modded' }, controls: [] },
      ],
    });
    const page = await mountHome();
    expect(text(page, 'greeting')).toBe('Hi from A');
    expect(page.get('[data-test="start-game"] .start-label').text()).toBe('Play now');
    expect(text(page, 'start-sub')).toBe('Modded');
  });

  it('a stored player name is saved back once and its face looked up 300 ms later', async () => {
    const { state, shell } = backend({ record: { username: 'Steve' } });
    await mountHome();
    expect(state.saves).toEqual(['Steve']);
    expect(sent(shell, 'get_offline_uuid')).toEqual([{ username: 'Player' }]);
    await vi.advanceTimersByTimeAsync(300);
    await flush();
    expect(sent(shell, 'get_offline_uuid').at(-1)).toEqual({ username: 'Steve' });
  });
});

describe('home page sign-in', () => {
  it('shows the code, waits 5 s after each pending poll, and signs in', async () => {
    window.__ORVEL_PAGE_ADDRESSES__ = { avatar_service: 'http://127.0.0.1:9/avatar' };
    i18n.global.locale.value = 'en';
    const { shell } = backend({ polls: [PENDING, PENDING, DONE] });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(text(page, 'device-code')).toBe('FAKE-1');
    // The back end's pending text in the page's language.
    expect(text(page, 'device-code-message')).toBe('Waiting for you to confirm the sign-in in your browser...');
    expect(text(page, 'verify-url')).toBe(t('home.verifyUrl', { url: 'https://www.microsoft.com/link' }));
    expect(sent(shell, 'poll_device_auth')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(4900);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(100);
    await flush();
    expect(sent(shell, 'poll_device_auth')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(5000);
    await flush();
    expect(sent(shell, 'poll_device_auth')).toHaveLength(3);
    expect(text(page, 'player-name-text')).toBe('Alex');
    expect(page.get('[data-test="player-face"]').attributes('src')).toContain('/face/128/');
    await vi.advanceTimersByTimeAsync(20000);
    expect(sent(shell, 'poll_device_auth'), 'the loop ends with the sign-in').toHaveLength(3);
  });

  it('a status text the page does not know is shown as the back end wrote it', async () => {
    backend({ polls: [{ ...PENDING, message: 'Still waiting (custom)' }] });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(text(page, 'device-code-message')).toBe('Still waiting (custom)');
  });

  it('an error ends the loop and offers a retry; switching modes while polling starts no second sign-in', async () => {
    const { shell, state } = backend({ polls: [PENDING] });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    await page.get('[data-test="mode-offline"]').trigger('click');
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(sent(shell, 'start_device_auth')).toHaveLength(1);

    state.polls = ['用户取消了授权'];
    await vi.advanceTimersByTimeAsync(5000);
    await flush();
    expect(text(page, 'auth-error')).toContain('用户取消了授权');
    await vi.advanceTimersByTimeAsync(20000);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(2);
    state.polls = [DONE];
    await page.get('[data-test="auth-error"] [data-test="failure-retry"]').trigger('click');
    await flush();
    expect(sent(shell, 'start_device_auth')).toHaveLength(2);
    expect(text(page, 'player-name-text')).toBe('Alex');
  });

  it.each([
    ['en', '设备代码无效，请重新登录', 'The sign-in code is not valid; sign in again'],
    ['ja', '用户取消了授权', 'サインインが拒否されました'],
    ['en', '获取 token 失败: {"error":"server_error"}', 'The Microsoft sign-in service refused the sign-in'],
  ])('a sign-in that ends in an error shows it in %s', async (code, error, shown) => {
    i18n.global.locale.value = code;
    backend({ polls: [error] });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(page.get('[data-test="auth-error"] [data-test="failure-text"]').text()).toBe(shown);
  });

  it('a failed start shows its message', async () => {
    backend({ start: () => { throw '请求设备代码失败: Could not resolve host'; } });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(text(page, 'auth-error')).toContain('请求设备代码失败: 找不到服务器地址（请检查网络连接）');
    // The note's Retry starts it again; no second button beside it does the same.
    expect(has(page, 'auth-error') && page.find('[data-test="auth-error"] [data-test="failure-retry"]').exists()).toBe(true);
    expect(has(page, 'sign-in-microsoft')).toBe(false);
  });

  // Sign-out is offered only once signed in, so a sign-out during a poll comes through the window's
  // holder, as any other part of the window would sign out.
  it('a poll in flight when the player signs out still applies, and no poll follows it', async () => {
    const held = {};
    const { shell } = backend();
    shell.handlers.poll_device_auth = () => new Promise((resolve) => { held.poll = resolve; });
    shell.handlers.logout = () => new Promise((resolve) => { held.logout = resolve; });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(sent(shell, 'poll_device_auth')).toHaveLength(1);
    expect(held.poll).toBeTypeOf('function');

    const signOut = useAuth().handleLogout();
    await flush();
    expect(sent(shell, 'logout')).toHaveLength(1);
    // The poll answers while the sign-out is still on its way, then the sign-out answers.
    held.poll(DONE);
    await flush();
    held.logout(null);
    await signOut;
    await flush();
    expect(text(page, 'player-name-text')).toBe('Alex');
    expect(useAuth().authStep.value).toBe('complete');
    await vi.advanceTimersByTimeAsync(20000);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(1);
  });

  it('a pending answer to a poll in flight at sign-out ends the polling', async () => {
    let release;
    const { shell } = backend();
    shell.handlers.poll_device_auth = () => new Promise((resolve) => { release = () => resolve(PENDING); });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    useAuth().handleLogout();
    await flush();
    release();
    await flush();
    await vi.advanceTimersByTimeAsync(20000);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(1);
    expect(has(page, 'sign-in-microsoft')).toBe(true);
  });

  it.each([
    ['pending', PENDING],
    ['saying nothing', { ...PENDING, message: null }],
    ['saying nothing at all', {}],
  ])('after an answer %s the next poll waits its 5 s', async (_, answer) => {
    const { shell } = backend({ polls: [answer] });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(sent(shell, 'poll_device_auth')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(POLL_PAUSE_MS - 20);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(20);
    await flush();
    expect(sent(shell, 'poll_device_auth')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(POLL_PAUSE_MS - 20);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(2);
    expect(has(page, 'device-code')).toBe(true);
  });

  it('leaving the page and coming back shows the same sign-in, polled by one loop', async () => {
    const { shell, state } = backend({ polls: [PENDING] });
    let page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    page.unmount();
    await vi.advanceTimersByTimeAsync(2000);

    page = await mountHome();
    expect(page.get('[data-test="mode-online"]').classes()).toContain('active');
    expect(text(page, 'device-code')).toBe('FAKE-1');
    await page.get('[data-test="mode-offline"]').trigger('click');
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    expect(sent(shell, 'start_device_auth')).toHaveLength(1);
    // One poll every 5 s, however many pages were opened.
    await vi.advanceTimersByTimeAsync(2 * POLL_PAUSE_MS + 2000);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(3);

    state.polls = [DONE];
    await vi.advanceTimersByTimeAsync(POLL_PAUSE_MS);
    await flush();
    expect(text(page, 'player-name-text')).toBe('Alex');
    expect(has(page, 'auth-error')).toBe(false);
  });

  it('a new start while a poll is on its way waits for its answer before asking for a code', async () => {
    let release;
    const { shell } = backend({ record: SIGNED_IN });
    const page = await mountHome();
    await page.get('[data-test="logout"]').trigger('click');
    await flush();
    shell.handlers.poll_device_auth = () => new Promise((resolve) => { release = resolve; });
    await page.get('[data-test="sign-in-microsoft"]').trigger('click');
    await flush();
    useAuth().handleLogout();
    await flush();
    useAuth().startLogin();
    await flush();
    expect(sent(shell, 'start_device_auth')).toHaveLength(1);
    release(PENDING);
    await flush();
    expect(sent(shell, 'start_device_auth')).toHaveLength(2);
    expect(sent(shell, 'poll_device_auth')).toHaveLength(2);
  });

  it('copies the code, and says so when the clipboard refuses', async () => {
    let refuse = false;
    const { shell } = backend({ polls: [PENDING], clipboard: () => { if (refuse) throw 'no clipboard'; return null; } });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    await page.get('[data-test="copy-code"]').trigger('click');
    await flush();
    expect(shell.shellCalls.at(-1)).toEqual({ cmd: 'write_clipboard', args: { text: 'FAKE-1' } });
    expect(text(page, 'device-code-message')).toBe(t('home.codeCopied'));
    refuse = true;
    await page.get('[data-test="copy-code"]').trigger('click');
    await flush();
    expect(toasts.at(-1)).toMatchObject({ type: 'error', message: t('home.copyFailed', { code: 'FAKE-1' }) });
  });

  it.each([
    ['an https address is opened', 'https://www.microsoft.com/link', 'https://www.microsoft.com/link'],
    ['any other is replaced by the device-login page', 'http://evil.example/link', 'https://www.microsoft.com/devicelogin'],
    ['none: the device-login page', '', 'https://www.microsoft.com/devicelogin'],
  ])('open: %s', async (_, uri, opened) => {
    const { shell } = backend({ polls: [PENDING], start: { ...STARTED, verification_uri: uri } });
    const page = await mountHome();
    await page.get('[data-test="mode-online"]').trigger('click');
    await flush();
    await page.get('[data-test="open-web"]').trigger('click');
    await flush();
    expect(sent(shell, 'open_url')).toEqual([{ url: opened }]);
  });
});

describe('home page launch', () => {
  async function launchFrom(options) {
    const backendState = backend(options);
    const page = await mountHome();
    await page.get('[data-test="start-game"]').trigger('click');
    await flush();
    return { ...backendState, page };
  }
  const phases = (page) => page.emitted('launch-state').map(([e]) => e);

  it('launches the selected version with the displayed name and follows its stages', async () => {
    const { state, page } = await launchFrom({ record: { ...SIGNED_IN, username: 'Typed' } });
    expect(state.launches).toEqual([{ version: '1.21.1', username: 'Alex' }]);
    expect(page.get('[data-test="start-game"]').attributes('disabled')).toBeDefined();
    expect(page.get('[data-test="start-game"]').text()).toContain(t('home.launching'));
    dispatch('launch-status', { stage: '正在启动 Minecraft...' });
    dispatch('launch-status', { stage: '游戏已启动', pid: 42 });
    await flush();
    expect(phases(page)).toEqual([
      { phase: 'start', version: '1.21.1', stage: t('home.launching') },
      { phase: 'update', stage: '正在启动 Minecraft...' },
      { phase: 'update', stage: '游戏已启动' },
      { phase: 'success', stage: '游戏已启动' },
    ]);
    // The game runs: Start stays off and says so until the game has ended.
    expect(page.get('[data-test="start-game"]').attributes('disabled')).toBeDefined();
    expect(page.get('[data-test="start-game"]').text()).toContain(t('home.gameRunning'));
    dispatch('launch-status', { stage: '游戏已退出', exit_code: 0 });
    await flush();
    expect(page.get('[data-test="start-game"]').attributes('disabled')).toBeUndefined();
    expect(page.get('[data-test="start-game"]').text()).toContain(t('home.startGame'));
    expect(has(page, 'crash-dialog')).toBe(false);
  });

  it.each([
    ['exit code 0 is a success', { stage: '游戏已退出', exit_code: 0 }, 'success', false],
    ['no exit code counts as 0', { stage: '游戏已退出' }, 'success', false],
    ['another exit code opens the crash dialog', { stage: '游戏已退出', exit_code: 1 }, 'fail', true],
    ['a failed game opens it too', { stage: '游戏异常退出', error: 'x' }, 'fail', true],
  ])('%s', async (_, payload, phase, crash) => {
    backend();
    const page = await mountHome();
    dispatch('launch-status', payload);
    await flush();
    expect(phases(page)).toEqual([phase === 'fail' ? { phase, stage: payload.stage, error: payload.stage } : { phase, stage: payload.stage }]);
    expect(has(page, 'crash-dialog')).toBe(crash);
  });

  it('a refused launch is shown and reported', async () => {
    const { page } = await launchFrom({ launch: '启动游戏失败: 请先安装 Java' });
    expect(toasts.at(-1)).toMatchObject({ type: 'error', message: t('home.launchFailed', { msg: '启动游戏失败: 请先安装 Java' }) });
    expect(phases(page).at(-1)).toEqual({ phase: 'fail', error: '启动游戏失败: 请先安装 Java' });
    expect(page.get('[data-test="start-game"]').attributes('disabled')).toBeUndefined();
  });
});

describe('home page and a game that runs', () => {
  it('opened while a game of the launcher runs: Start is off and says so until the game ends', async () => {
    const { state } = backend({ running: true });
    const page = await mountHome();
    const start = () => page.get('[data-test="start-game"]');
    expect(start().attributes('disabled')).toBeDefined();
    expect(start().text()).toContain(t('home.gameRunning'));
    expect(text(page, 'start-sub')).toBe(t('home.gameRunningHint'));
    await start().trigger('click');
    expect(state.launches).toEqual([]);
    dispatch('launch-status', { stage: '游戏异常退出', error: 'boom' });
    await flush();
    expect(start().attributes('disabled')).toBeUndefined();
    expect(start().text()).toContain(t('home.startGame'));
  });

  it('with no version installed the drop-down says so and leads to the download page', async () => {
    backend({ versions: [] });
    const page = await mountHome();
    await page.get('[data-test="version-select"] .app-select-button').trigger('click');
    expect(text(page, 'no-versions')).toBe(t('home.noVersions'));
    await page.get('[data-test="go-download"]').trigger('click');
    expect(page.emitted('open-download')).toHaveLength(1);
    expect(page.find('[data-test="select-empty"]').exists()).toBe(false);
  });
});
