// Small texts and tests of the music page.

// The types the file dialog offers.
export const MEDIA_EXTENSIONS = ['mp3', 'flac', 'wav', 'm4a', 'aac', 'ogg', 'opus', 'wma', 'aiff', 'mp4', 'm4v',
  'mov', 'webm', 'ogv', 'mkv'];

const VIDEO = /\.(mp4|m4v|mov|webm|ogv|mkv)$/i;

// Video files play their sound only; the list marks them.
export const isVideo = (filename) => VIDEO.test(filename);

// Nothing for 0; whole KB below 1 MiB, MB with one decimal below 1 GiB, else GB with two.
export function sizeText(bytes) {
  const n = Number(bytes);
  if (!Number.isFinite(n) || n <= 0) return '';
  if (n < 1048576) return `${Math.round(n / 1024)} KB`;
  if (n < 1073741824) return `${(n / 1048576).toFixed(1)} MB`;
  return `${(n / 1073741824).toFixed(2)} GB`;
}
