// The task panel's queue: one installation at a time, newest queued first; progress, rate and time
// left; the give-up after 20 seconds of silence (after which the next installation starts at once);
// modpack cards that complete only when their command answers; pause, cancel, retry and remove; and
// what the panel reports to the frame.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTaskQueue, WATCHDOG_MS } from '../../src/frame/task-queue.js';
import { speedText, remainingText } from '../../src/frame/tasks/task-text.js';

// A back end whose commands stay open until the test answers them.
function fakeCommands() {
  const calls = [];
  const pending = [];
  const command = (name) => (...args) =>
    new Promise((resolve, reject) => {
      calls.push({ name, args });
      pending.push({ name, args, resolve, reject });
    });
  return {
    calls,
    pending,
    commands: { downloadGame: command('downloadGame'), installModpack: command('installModpack'), cancelDownload: vi.fn(async () => null) },
    // Answers the oldest open command.
    async answer(value) {
      pending.shift().resolve(value ?? null);
      await flush();
    },
    async refuse(message) {
      pending.shift().reject(message);
      await flush();
    },
  };
}
const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

let back;
let tasks;
let queue;
let reports;

const last = (name) => reports.filter(([n]) => n === name).at(-1)?.[1];
const config = (name, extra = {}) => ({ version: name, displayName: name, loader: 'none', loaderVersion: '', installFabricApi: false, ...extra });
const byName = (name) => tasks.find((t) => t.displayName === name);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000_000);
  back = fakeCommands();
  tasks = [];
  reports = [];
  queue = createTaskQueue({ tasks, commands: back.commands, emit: (name, value) => reports.push([name, value]) });
});
afterEach(() => vi.useRealTimers());

describe('queueing', () => {
  it('runs one installation at a time; the one queued last starts next', async () => {
    queue.addDownloadTask(config('1.20.1'));
    queue.addDownloadTask(config('1.19.4'));
    queue.addDownloadTask(config('1.18.2'));
    expect(back.calls.map((c) => c.args[0].version)).toEqual(['1.20.1']);
    expect(tasks.map((t) => `${t.displayName}:${t.status}`)).toEqual(['1.18.2:queued', '1.19.4:queued', '1.20.1:downloading']);
    expect(last('tasks-update')).toBe(3);
    await back.answer();
    expect(byName('1.20.1').status).toBe('completed');
    expect(back.calls.map((c) => c.args[0].version)).toEqual(['1.20.1', '1.18.2']);
    expect(reports).toContainEqual(['download-complete', '1.20.1']);
  });

  it('ignores a second request of the same name while the first is open: queued, running, paused or being cancelled', async () => {
    queue.addDownloadTask(config('a'));
    queue.addDownloadTask(config('b'));
    expect(queue.addDownloadTask(config('b'))).toBeNull();
    queue.pause(byName('a').id);
    expect(queue.addDownloadTask(config('a'))).toBeNull();
    await queue.cancel(byName('a').id);
    expect(queue.addDownloadTask(config('a')), 'its command still runs').toBeNull();
    await back.refuse('下载已取消');
    expect(byName('a').status).toBe('cancelled');
    await back.refuse('网络错误');  // b failed
    expect(byName('b').status).toBe('error');
    // A finished card, cancelled or failed, no longer holds its name.
    expect(queue.addDownloadTask(config('a'))).not.toBeNull();
    expect(queue.addDownloadTask(config('b'))).not.toBeNull();
    expect(tasks.filter((t) => t.displayName === 'b')).toHaveLength(2);
  });

  it('counts queued, running, paused and cancelling tasks as open, and a finished cancelled card not', async () => {
    queue.addDownloadTask(config('a'));
    queue.addDownloadTask(config('b'));
    queue.pause(byName('a').id);
    expect(last('tasks-update')).toBe(2);
    await queue.cancel(byName('a').id);
    expect(last('tasks-update')).toBe(2);
    await back.refuse('下载已取消');
    expect(byName('a').status).toBe('cancelled');
    expect(last('tasks-update')).toBe(1);
    await back.answer();
    expect(last('tasks-update')).toBe(0);
  });

  it('sends the configuration and the modpack arguments', async () => {
    queue.addDownloadTask(config('1.20.1', { displayName: 'Fab', loader: 'fabric', loaderVersion: '0.15.11', installFabricApi: true }));
    expect(back.calls[0].args[0]).toEqual({ version: '1.20.1', displayName: 'Fab', loader: 'fabric', loaderVersion: '0.15.11', installFabricApi: true });
    await back.answer();
    queue.addModpackTask({ path: '/p.mrpack', displayName: 'Pack', version: '1.20.1', customVersionName: 'Mine' });
    expect(back.calls[1]).toEqual({ name: 'installModpack', args: ['/p.mrpack', 'Mine'] });
    expect(tasks[0].id).toMatch(/^pack-1000000-1\.20\.1$/);
  });
});

describe('progress', () => {
  it('gives the event to the running card, with a rate from bytes or from the percentage', async () => {
    queue.addDownloadTask(config('a'));
    const task = byName('a');
    vi.advanceTimersByTime(1000);
    queue.onProgress({ stage: '下载客户端', progress: 10, downloaded: 0, total: 10 * 1048576 });
    vi.advanceTimersByTime(1000);
    queue.onProgress({ stage: '下载客户端', progress: 20, downloaded: 2 * 1048576, total: 10 * 1048576 });
    expect(task.speed).toBe('2.00 MB/s');
    expect(task.remaining).toEqual({ key: 'downloadDetail.seconds', params: { n: 4 } });
    vi.advanceTimersByTime(2000);
    // Only a percentage now: the known total turns it into bytes.
    queue.onProgress({ stage: '下载资源文件', progress: 30 });
    expect(task.speed).toBe('512.0 KB/s');
    expect(task.remaining).toEqual({ key: 'downloadDetail.seconds', params: { n: 14 } });
    expect(task.stage).toBe('下载资源文件');
    expect(last('progress-update')).toBe(30);
  });

  it('shows no rate before a total is known, and none while paused', async () => {
    queue.addDownloadTask(config('a'));
    const task = byName('a');
    vi.advanceTimersByTime(500);
    queue.onProgress({ stage: 's', progress: 40 });
    expect(task.speed).toBe('0 MB/s');
    expect(task.remaining).toEqual({ key: 'downloadDetail.computing' });
    queue.pause(task.id);
    vi.advanceTimersByTime(500);
    queue.onProgress({ stage: 's', progress: 60, downloaded: 5, total: 10 });
    expect(task.progress).toBe(60);
    expect(task.speed).toBe('0 MB/s');
    // A paused card does not complete at 100.
    queue.onProgress({ stage: 's', progress: 100 });
    expect(task.status).toBe('paused');
  });

  it('completes a game card at 100 before its command answers; a modpack card only when it answers', async () => {
    queue.addDownloadTask(config('game'));
    queue.onProgress({ stage: '下载完成', progress: 100 });
    expect(byName('game').status).toBe('completed');
    queue.onProgress({ stage: 'late', progress: 100 });
    expect(byName('game').stage).toEqual({ key: 'downloadDetail.completed' });
    await back.answer();
    expect(reports.filter(([n]) => n === 'download-complete')).toHaveLength(1);

    queue.addModpackTask({ path: '/p.zip', displayName: 'Pack', version: '1.20.1', customVersionName: '' });
    const pack = byName('Pack');
    queue.onProgress({ stage: '下载完成', progress: 100 });
    queue.onProgress({ stage: '下载整合包模组 (1/3)', progress: 100 });
    expect(pack.status).toBe('downloading');
    expect(pack.stage).toBe('下载整合包模组 (1/3)');
    expect(pack.progress).toBe(99);
    await back.answer('1.20.1');
    expect(pack.status).toBe('completed');
    expect(pack.progress).toBe(100);
  });
});

describe('giving up', () => {
  it('gives up after 20 seconds without a word from the back end; any event, even at 0, shows it runs', async () => {
    queue.addDownloadTask(config('stuck'));
    vi.advanceTimersByTime(WATCHDOG_MS);
    const stuck = byName('stuck');
    expect(stuck.status).toBe('error');
    expect(stuck.stage).toEqual({ key: 'downloadDetail.startFailed' });
    expect(stuck.error).toEqual({ key: 'downloadDetail.noProgress' });
    expect(back.commands.cancelDownload).not.toHaveBeenCalled();
    await back.refuse('安装失败');  // the abandoned command ends badly: the card keeps the give-up
    expect(stuck.error).toEqual({ key: 'downloadDetail.noProgress' });

    // A modpack's lookups report a stage at 0, then the back end is silent for a long step: the command
    // runs, and a running command is not given up.
    queue.addModpackTask({ path: '/p.zip', displayName: 'Pack', version: '1.20.1', customVersionName: '' });
    vi.advanceTimersByTime(WATCHDOG_MS - 1000);
    queue.onProgress({ stage: '查询整合包文件', progress: 0 });
    vi.advanceTimersByTime(10 * WATCHDOG_MS);
    expect(byName('Pack').status).toBe('downloading');
    await back.answer('1.20.1');
    expect(byName('Pack').status).toBe('completed');
  });

  it('after a give-up the next installation starts at once; a late success of the abandoned one shows it', async () => {
    queue.addDownloadTask(config('first'));
    queue.addDownloadTask(config('second'));
    vi.advanceTimersByTime(WATCHDOG_MS);
    expect(byName('first').status).toBe('error');
    expect(byName('second').status).toBe('downloading');
    expect(back.calls.map((c) => c.args[0].version)).toEqual(['first', 'second']);
    expect(last('tasks-update')).toBe(1);
    await back.answer();  // the first one's command was at work after all
    expect(byName('first').status).toBe('completed');
    expect(byName('second').status).toBe('downloading');
    expect(reports).toContainEqual(['download-complete', 'first']);
  });

  it("an answer of a run that was given up and retried never moves the retried card", async () => {
    queue.addDownloadTask(config('a'));
    vi.advanceTimersByTime(WATCHDOG_MS);
    queue.retry(byName('a').id);
    expect(byName('a').status).toBe('downloading');
    await back.refuse('网络错误');  // the first run's late refusal
    expect(byName('a').status).toBe('downloading');
    expect(queue.isRunning(byName('a').id)).toBe(true);
    vi.advanceTimersByTime(WATCHDOG_MS - 1);
    expect(byName('a').status, "the retry's own 20 seconds").toBe('downloading');
    await back.answer();
    expect(byName('a').status).toBe('completed');
  });
});

describe('task actions', () => {
  it('cancelling a running installation asks the back end, and its refusal ends the card as cancelled', async () => {
    queue.addDownloadTask(config('a'));
    await queue.cancel(byName('a').id);
    expect(back.commands.cancelDownload).toHaveBeenCalledTimes(1);
    expect(byName('a').stage).toEqual({ key: 'downloadDetail.cancelling' });
    expect(last('tasks-update')).toBe(1); // open while its command runs
    await back.refuse('下载已取消');
    expect(byName('a').status).toBe('cancelled');
    expect(byName('a').error).toEqual({ key: 'downloadDetail.cancelByUser' });
    expect(last('tasks-update')).toBe(0);
  });

  it("a late answer of cancel_download never turns a finished card into cancelled", async () => {
    let answerCancel;
    back.commands.cancelDownload = vi.fn(() => new Promise((resolve) => { answerCancel = resolve; }));
    queue = createTaskQueue({ tasks, commands: back.commands, emit: (name, value) => reports.push([name, value]) });
    queue.addDownloadTask(config('a'));
    const cancelling = queue.cancel(byName('a').id);
    await back.answer();  // the installation ends before the back end answers the cancel
    expect(byName('a').status).toBe('completed');
    answerCancel(null);
    await cancelling;
    expect(byName('a').status).toBe('completed');
    expect(byName('a').stage).toEqual({ key: 'downloadDetail.completed' });
    expect(last('tasks-update')).toBe(0);
  });

  it('a cancel that came too late shows the installation as completed; a queued task is removed', async () => {
    queue.addDownloadTask(config('a'));
    queue.addDownloadTask(config('b'));
    await queue.cancel(byName('a').id);
    await back.answer();
    expect(byName('a').status).toBe('completed');
    await queue.cancel(byName('b').id);  // b started after a: running now
    await back.refuse('下载已取消');
    queue.addDownloadTask(config('c'));
    queue.addDownloadTask(config('d'));
    await queue.cancel(byName('d').id);
    expect(byName('d')).toBeUndefined();
  });

  it('retry queues a failed task in its place and starts it; remove drops it', async () => {
    queue.addDownloadTask(config('a'));
    await back.refuse('网络错误');
    queue.addDownloadTask(config('b'));
    await back.answer();
    const a = byName('a');
    expect(a.error).toBe('网络错误');
    queue.retry(a.id);
    expect(a.status).toBe('downloading');
    expect(a.error).toBeNull();
    expect(tasks.map((t) => t.displayName)).toEqual(['b', 'a']);
    await back.answer();
    queue.remove(a.id);
    expect(tasks.map((t) => t.displayName)).toEqual(['b']);
    expect(last('progress-update')).toBe(100);
  });
});

describe('the launch card', () => {
  it('replaces the last launch, never holds back the queue, and reports the launch as active', () => {
    queue.addLaunchTask('1.20.1');
    expect(last('launch-active')).toBe(true);
    queue.updateLaunchStage('正在启动 Minecraft...');
    expect(tasks[0].stage).toBe('正在启动 Minecraft...');
    queue.addDownloadTask(config('a'));
    expect(back.calls).toHaveLength(1);
    queue.completeLaunchTask();
    expect(last('launch-active')).toBe(false);
    queue.addLaunchTask('1.20.1');
    queue.failLaunchTask('');
    expect(tasks.filter((t) => t.kind === 'launch')).toHaveLength(1);
    expect(tasks.find((t) => t.kind === 'launch').error).toEqual({ key: 'downloadDetail.launchError' });
  });

  it('turns to the error when the game crashes after it started, and a late start never hides a failure', () => {
    queue.addLaunchTask('1.20.1');
    queue.completeLaunchTask();
    queue.failLaunchTask('游戏已退出');
    const card = () => tasks.find((t) => t.kind === 'launch');
    expect(card().status).toBe('error');
    expect(card().error).toBe('游戏已退出');
    queue.completeLaunchTask();
    expect(card().status).toBe('error');
  });
});

describe('task texts', () => {
  it.each([
    [512, '512 B/s'], [1536, '1.5 KB/s'], [1048576 * 2.5, '2.50 MB/s'],
  ])('speed %s', (rate, text) => expect(speedText(rate)).toBe(text));
  it.each([
    [59.4, { key: 'downloadDetail.seconds', params: { n: 59 } }],
    [90, { key: 'downloadDetail.minutes', params: { n: '1.5' } }],
    [5400, { key: 'downloadDetail.hours', params: { n: '1.5' } }],
  ])('time left %s', (seconds, text) => expect(remainingText(seconds)).toEqual(text));
});
