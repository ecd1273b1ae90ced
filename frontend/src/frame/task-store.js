// The window's task store: the queue of installations and the launch card, and what the frame shows
// of them (overall progress, open tasks, whether a launch runs, the last completed installation).
// Pages and the frame hand requests in through its operations; the task panel and the header only
// read it. The frame creates one for its lifetime and hands it down with provide/inject.
import { inject, reactive, readonly } from 'vue';
import { cancelDownload, downloadGame, installModpack, listenDownloadProgress } from '../api/index.js';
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

  let unlisten = null;
  let stopped = false;
  return {
    tasks: readonly(tasks),
    report: readonly(report),
    overallProgress: () => queue.overallProgress(),
    // From mount to unmount of the frame.
    async start() {
      stopped = false;
      const remove = await listenDownloadProgress((payload) => queue.onProgress(payload));
      if (stopped) remove();
      else unlisten = remove;
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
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
      if (event.phase === 'start') queue.addLaunchTask(event.version ?? '');
      else if (event.phase === 'update') queue.updateLaunchStage(event.stage ?? '');
      else if (event.phase === 'success') queue.completeLaunchTask();
      else if (event.phase === 'fail') queue.failLaunchTask(event.error);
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
