// Keeps the Touch Bar's progress bar in step with the header without a command for every small move:
// a value goes out when it differs by 2 or more from the last one sent, or reaches an end.
export function createProgressThrottle(send) {
  let last = -1;
  return {
    progress(p) {
      if (Math.abs(p - last) >= 2 || p >= 100 || p <= 0) {
        last = p;
        send(p);
      }
    },
    // When the last task is gone the bar returns to 0, once.
    tasks(count) {
      if (count === 0 && last !== 0) {
        last = 0;
        send(0);
      }
    },
    get last() {
      return last;
    },
  };
}

// The Touch Bar follows the task store's report: its progress bar (throttled as above) and, once the
// last task is gone, 0. Failures of the bar's commands cost nothing the window shows.
export function followTaskReport(report, watch, send) {
  const throttle = createProgressThrottle((p) => {
    send(p).catch(() => {});
  });
  // In the order the store reports them: the last task's end sends 0 before its final percentage.
  watch(() => report.open, (count) => throttle.tasks(count), { flush: 'sync' });
  watch(() => report.progress, (p) => throttle.progress(p), { flush: 'sync' });
  return throttle;
}
