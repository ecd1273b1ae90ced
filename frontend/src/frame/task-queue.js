// The task panel's own queue of installations (game versions and modpacks) and the current launch.
// One installation command runs at a time, newest queued first; its `download-progress` events move
// its card, with a rate and the time left. An installation is given up (without cancelling it in the
// back end) only when the back end has said nothing of it within 20 seconds of its start: its first
// event, whatever its percentage (a modpack's lookups report stages at 0), shows that the command
// runs, and a running command is never given up, however long a later step is silent. After a
// give-up the next installation starts at once. Nothing of the queue is stored.
//
// Texts are kept as catalog keys where they are the page's own ({ key, params }) and as plain texts
// where the back end wrote them, so a card follows a change of language.
import { remainingText, speedText } from './tasks/task-text.js';

export const WATCHDOG_MS = 20_000;
const ZERO_SPEED = '0 MB/s';

const OPEN_STATUSES = new Set(['queued', 'downloading', 'paused']);
// A task is open while it is queued, running or paused, and a cancelled one while its command still
// runs (it is being cancelled). A finished cancelled card is no open work: the header would read
// "downloading" for it, and a new request of its name would be ignored until the card was removed.
const isOpen = (t) => OPEN_STATUSES.has(t.status) || (t.status === 'cancelled' && t.commandRunning);
const key = (name, params) => ({ key: `downloadDetail.${name}`, params });

// `tasks` is the list the panel shows (a reactive array in the page, a plain one in tests), newest
// first. `commands` holds downloadGame(config), installModpack(path, name) and cancelDownload();
// `emit(name, value)` reports progress-update, tasks-update, launch-active and download-complete.
export function createTaskQueue({ tasks, commands, emit, now = () => Date.now(), timers = globalThis, watchdogMs = WATCHDOG_MS }) {
  // Ids whose installation command is in flight and not given up.
  const running = new Set();

  const find = (id) => tasks.find((t) => t.id === id);

  function openCount() {
    return tasks.filter(isOpen).length;
  }
  function overallProgress() {
    if (tasks.length === 0) return 0;
    return Math.round(tasks.reduce((sum, t) => sum + (t.progress || 0), 0) / tasks.length);
  }
  function reportTasks() {
    emit('tasks-update', openCount());
    emit('launch-active', tasks.some((t) => t.kind === 'launch' && t.status === 'downloading'));
  }
  function reportProgress() {
    emit('progress-update', overallProgress());
  }
  function changed() {
    reportTasks();
  }

  function resetForQueue(task) {
    Object.assign(task, {
      status: 'queued',
      progress: 0,
      speed: ZERO_SPEED,
      remaining: key('computing'),
      stage: key('queuing'),
      error: null,
      totalSize: 0,
      downloaded: 0,
      lastProgress: 0,
      lastDownloaded: 0,
    });
  }

  function complete(task) {
    Object.assign(task, { status: 'completed', progress: 100, stage: key('completed'), speed: ZERO_SPEED, remaining: key('done') });
    running.delete(task.id);
    emit('download-complete', task.version);
  }

  function startNext() {
    if (running.size > 0) return;
    const next = tasks.find((t) => t.status === 'queued' && t.kind !== 'launch');
    if (next) run(next);
  }

  // Each run of a task has its own number, so that the answer of a run that was given up, or of one
  // before a retry, can never move the card of a later run.
  let runs = 0;
  const watchdogs = new Map();
  function watch(task) {
    timers.clearTimeout(watchdogs.get(task.id));
    watchdogs.set(task.id, timers.setTimeout(() => giveUp(task), watchdogMs));
  }
  function unwatch(task) {
    timers.clearTimeout(watchdogs.get(task.id));
    watchdogs.delete(task.id);
  }
  function giveUp(task) {
    watchdogs.delete(task.id);
    if (!running.has(task.id)) return;
    Object.assign(task, { status: 'error', stage: key('startFailed'), error: key('noProgress'), gaveUp: task.run });
    running.delete(task.id);
    changed();
    reportProgress();
    startNext();
  }

  async function run(task) {
    if (running.has(task.id)) return;
    running.add(task.id);
    runs += 1;
    const mine = runs;
    const started = now();
    Object.assign(task, { status: 'downloading', startTime: started, lastUpdateTime: started, stage: key('starting'), commandRunning: true, run: mine, gaveUp: 0 });
    changed();
    watch(task);
    const current = () => task.run === mine && find(task.id) === task;
    try {
      if (task.kind === 'modpack') await commands.installModpack(task.packPath, task.customVersionName ?? '');
      else await commands.downloadGame(configOf(task));
      // The installation really ended: a paused card, one whose cancel came too late, or one given up
      // while the back end was still at work, shows it.
      if (current() && task.status !== 'completed') complete(task);
    } catch (reason) {
      if (current() && task.gaveUp !== mine) {
        const message = typeof reason === 'string' ? reason : String(reason?.message ?? reason);
        if (message.includes('取消')) Object.assign(task, { status: 'cancelled', stage: key('cancelled'), error: key('cancelByUser') });
        else Object.assign(task, { status: 'error', stage: key('downloadFailed'), error: message });
      }
    } finally {
      // A later run of the same card (a retry after a give-up) keeps its own watchdog and place.
      if (task.run === mine) {
        unwatch(task);
        running.delete(task.id);
        task.commandRunning = false;
      }
      changed();
      reportProgress();
      startNext();
    }
  }

  function configOf(task) {
    return {
      version: task.version,
      displayName: task.displayName,
      loader: task.loader,
      loaderVersion: task.loaderVersion,
      installFabricApi: task.installFabricApi,
    };
  }

  function enqueue(fields) {
    if (tasks.some((t) => t.displayName === fields.displayName && t.kind !== 'launch' && isOpen(t))) return null;
    const created = now();
    const task = {
      loader: 'none', loaderVersion: '', installFabricApi: false, packPath: '', customVersionName: '',
      startTime: created, lastUpdateTime: created, commandRunning: false, run: 0, gaveUp: 0,
      ...fields,
    };
    resetForQueue(task);
    tasks.unshift(task);
    changed();
    // The list holds the task now; work on the list's own (reactive) entry.
    startNext();
    return tasks[0].id;
  }

  function addDownloadTask(config) {
    const created = now();
    return enqueue({
      id: `dl-${created}-${config.version}`,
      kind: 'game',
      version: config.version,
      displayName: config.displayName,
      loader: config.loader ?? 'none',
      loaderVersion: config.loaderVersion ?? '',
      installFabricApi: config.installFabricApi === true,
    });
  }

  function addModpackTask({ path, displayName, version, customVersionName }) {
    const created = now();
    return enqueue({
      id: `pack-${created}-${version}`,
      kind: 'modpack',
      version,
      displayName,
      packPath: path,
      customVersionName: customVersionName ?? '',
    });
  }

  // The first running installation from the top takes the event; with none it is dropped.
  function onProgress(payload) {
    const task = tasks.find((t) => running.has(t.id) && (t.status === 'downloading' || t.status === 'paused'));
    if (!task) return;
    // The back end is at work on it: it is never given up now.
    unwatch(task);
    const p = Number(payload?.progress) || 0;
    if (typeof payload?.total === 'number' && payload.total > 0) {
      task.totalSize = payload.total;
      if (typeof payload.downloaded === 'number') task.downloaded = payload.downloaded;
    }
    const at = now();
    const dProgress = p - (task.lastProgress || 0);
    const dTime = at - task.lastUpdateTime;
    const dBytes = task.downloaded - (task.lastDownloaded || 0);
    // A modpack's card completes when its command answers, not at the nested installation's 100.
    task.progress = Math.min(p, task.kind === 'modpack' ? 99 : 100);
    task.stage = typeof payload?.stage === 'string' ? payload.stage : '';
    task.lastProgress = p;
    task.lastUpdateTime = at;
    if (task.status !== 'paused' && task.totalSize > 0 && dTime > 0) {
      let rate = 0;
      let left = null;
      if (dBytes > 0) {
        rate = (dBytes / dTime) * 1000;
        left = Math.max(0, task.totalSize - task.downloaded) / rate;
      } else if (dProgress > 0) {
        rate = ((task.totalSize * dProgress) / 100 / dTime) * 1000;
        if (rate > 0) left = (task.totalSize * (100 - task.progress)) / 100 / rate;
      }
      if (rate > 0) {
        task.speed = speedText(rate);
        if (left !== null) task.remaining = remainingText(left);
      }
    }
    task.lastDownloaded = task.downloaded;
    if (task.kind === 'game' && task.progress >= 100 && task.status === 'downloading') complete(task);
    changed();
    reportProgress();
  }

  function pause(id) {
    const task = find(id);
    if (!task) return;
    if (task.status === 'downloading') Object.assign(task, { status: 'paused', speed: ZERO_SPEED });
    else if (task.status === 'paused') task.status = 'downloading';
    else return;
    changed();
    reportProgress();
  }

  async function cancel(id) {
    const task = find(id);
    if (!task) return;
    // A paused card's installation still runs: cancelling it asks the back end as for a running one.
    if ((task.status === 'downloading' || task.status === 'paused') && running.has(id)) {
      const mine = task.run;
      try {
        await commands.cancelDownload();
      } catch (err) {
        console.error('取消下载失败:', err);
      }
      // The installation may have ended while the back end answered: a finished card stays finished.
      if (task.run !== mine || !running.has(id) || (task.status !== 'downloading' && task.status !== 'paused')) return;
      Object.assign(task, { status: 'cancelled', stage: key('cancelling') });
      changed();
      return;
    }
    remove(id);
  }

  function retry(id) {
    const task = find(id);
    if (!task) return;
    resetForQueue(task);
    changed();
    reportProgress();
    startNext();
  }

  function remove(id) {
    const at = tasks.findIndex((t) => t.id === id);
    if (at < 0) return;
    tasks.splice(at, 1);
    changed();
    reportProgress();
  }

  // ---- the launch card, driven by the home page ----
  function launchTask() {
    return tasks.find((t) => t.kind === 'launch' && t.status === 'downloading');
  }
  function addLaunchTask(version) {
    for (let i = tasks.length - 1; i >= 0; i--) if (tasks[i].kind === 'launch') tasks.splice(i, 1);
    const created = now();
    tasks.unshift({
      id: `launch-${created}`, kind: 'launch', version: version ?? '', displayName: version ?? '',
      progress: 0, speed: '', remaining: null, status: 'downloading', stage: { key: 'home.launching' },
      startTime: created, lastUpdateTime: created, error: null, commandRunning: false,
    });
    changed();
  }
  function updateLaunchStage(stage) {
    const task = launchTask();
    if (task) task.stage = stage ?? '';
  }
  function completeLaunchTask() {
    const task = launchTask();
    if (!task) return;
    Object.assign(task, { status: 'completed', progress: 100, stage: key('launched') });
    changed();
  }
  // A game that crashes after it was announced as started still failed: its card turns to the error
  // even when it already reads "launched". Only one launch card exists at a time.
  function failLaunchTask(error) {
    const task = tasks.find((t) => t.kind === 'launch');
    if (!task) return;
    Object.assign(task, { status: 'error', progress: 0, stage: key('launchError'), error: error ? error : key('launchError') });
    changed();
  }

  return {
    addDownloadTask, addModpackTask, addLaunchTask, updateLaunchStage, completeLaunchTask, failLaunchTask,
    onProgress, pause, cancel, retry, remove, overallProgress, openCount,
    isRunning: (id) => running.has(id),
  };
}
