// The texts of a task card: a transfer rate and the time left.

// Whole bytes below 1 KB, kilobytes with one decimal below 1 MB, else megabytes with two, then "/s".
export function speedText(bytesPerSecond) {
  const rate = Math.max(0, bytesPerSecond);
  if (rate < 1024) return `${Math.round(rate)} B/s`;
  if (rate < 1048576) return `${(rate / 1024).toFixed(1)} KB/s`;
  return `${(rate / 1048576).toFixed(2)} MB/s`;
}

// The catalog text and its value for a time left in seconds.
export function remainingText(seconds) {
  if (seconds < 60) return { key: 'downloadDetail.seconds', params: { n: Math.round(seconds) } };
  if (seconds < 3600) return { key: 'downloadDetail.minutes', params: { n: (seconds / 60).toFixed(1) } };
  return { key: 'downloadDetail.hours', params: { n: (seconds / 3600).toFixed(1) } };
}
