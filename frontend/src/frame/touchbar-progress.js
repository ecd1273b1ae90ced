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
