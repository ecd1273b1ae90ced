// The window's task store: the queue of installations and the launch card, and what the frame shows
// of them (overall progress, open tasks, whether a launch runs, the last completed installation).
// Pages and the frame hand requests in through its operations; the task panel and the header only
// read it. The frame creates one for its lifetime and hands it down with provide/inject.
import { inject, reactive, readonly } from 'vue';
import { cancelDownload, downloadGame, installModpack, listenDownloadProgress, listenLaunchStatus } from '../api/index.js';
import { endedMissingFiles } from './launch-stages.js';
import { createTaskQueue } from './task-queue.js';

export const TASK_STORE = Symbol('task store');

// The back end's commands; the panel follows the one progress subscription, so no callback here.
const BACKEND = {
  downloadGame: (config) => downloadGame(config),
  installModpack: (path, name) => installModpack(path, name),
  cancelDownload: () => cancelDownload(),
};

export function createTaskStore({ commands = BACKEND, ...queueOptions } = {}) {
  const tasks = reactive([]);
  // `completions` counts completed installations, so that a reader sees each one, even of the same
  // version twice.
  // `launchRequested` stands while a launch asked for from outside the home page (the Touch Bar) waits
  // for the home page to take it.
  const report = reactive({
    progress: 0, open: 0, launching: false, completions: 0, lastCompleted: '', launchRequested: false,
  });
  const queue = createTaskQueue({
    tasks,
    commands,
    ...queueOptions,
    emit(name, value) {
      if (name === 'progress-update') report.progress = value;
      else if (name === 'tasks-update') report.open = value;
      else if (name === 'launch-active') report.launching = value === true;
      else if (name === 'download-complete') {
        report.lastCompleted = value;
        report.completions += 1;
      }
    },
  });

  // The installation that repairs the version of the launch now running, as its launch stages named it.
  let reinstall = null;
  const launchCard = () => tasks.find((t) => t.kind === 'launch');

  let unlisten = [];
  let stopped = false;
  return {
    tasks: readonly(tasks),
    report: readonly(report),
    overallProgress: () => queue.overallProgress(),
    // From mount to unmount of the frame.
    async start() {
      stopped = false;
      const removers = await Promise.all([
        listenDownloadProgress((payload) => queue.onProgress(payload)),
        listenLaunchStatus((payload) => {
          if (payload?.reinstall && typeof payload.reinstall === 'object') reinstall = payload.reinstall;
        }),
      ]);
      if (stopped) removers.forEach((remove) => remove());
      else unlisten = removers;
    },
    stop() {
      stopped = true;
      unlisten.forEach((remove) => remove());
      unlisten = [];
    },
    // A launch from the home page, taken once by the home page when it is shown or already is.
    requestLaunch() {
      report.launchRequested = true;
    },
    takeLaunchRequest() {
      const requested = report.launchRequested;
      report.launchRequested = false;
      return requested;
    },
    addDownloadTask: (config) => queue.addDownloadTask(config),
    addModpackTask: (request) => queue.addModpackTask(request),
    // The home page's launch phases: "start", "update", "success", "fail".
    launchState(event) {
      if (!event) return;
      if (event.phase === 'start') {
        reinstall = null;
        queue.addLaunchTask(event.version ?? '');
      } else if (event.phase === 'update') queue.updateLaunchStage(event.stage ?? '');
      else if (event.phase === 'success') queue.completeLaunchTask();
      else if (event.phase === 'fail') {
        queue.failLaunchTask(event.error);
        const card = launchCard();
        if (card && reinstall && endedMissingFiles(event.error)) card.repair = reinstall;
      }
    },
    // The failed launch's card that offers to repair its version, { id, version }, or null: the home
    // page offers the same where it tells the refusal.
    repairOffer() {
      const card = launchCard();
      return card?.repair ? { id: card.id, version: card.repair.version } : null;
    },
    // The failed launch's offer: its card goes, the installation that repairs the version is queued
    // (it keeps the files that are good).
    repairLaunch(id) {
      const card = tasks.find((t) => t.id === id && t.repair);
      if (!card) return;
      const config = card.repair;
      queue.remove(id);
      queue.addDownloadTask(config);
    },
    pause: (id) => queue.pause(id),
    cancel: (id) => queue.cancel(id),
    retry: (id) => queue.retry(id),
    remove: (id) => queue.remove(id),
  };
}

export function useTaskStore() {
  const store = inject(TASK_STORE, null);
  if (!store) throw new Error('the task store is provided by the frame');
  return store;
}
