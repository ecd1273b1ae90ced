// The music player shared by the music page and the player bar: one audio element (the bar's), the
// queue it plays from and where it is. The state lives as long as the window, so playback goes on while
// other pages are shown; nothing of it is stored.
import { reactive } from 'vue';
import { musicStreamUrl } from '../api/index.js';

export const playerState = reactive({
  current: null, // { song, playlist }
  playing: false,
  currentTime: 0,
  duration: 0,
  volume: 0.8,
  queue: [], // [{ song, playlist }]
  // Set when the element could not load or decode the current song; the bar shows it.
  failed: false,
});

let element = null;
// Told once per failed song (the page shows it); the bar takes the listener.
let onFailure = null;

const EVENTS = {
  timeupdate: () => {
    playerState.currentTime = element?.currentTime ?? 0;
  },
  loadedmetadata: () => takeDuration(),
  // Some formats (an MP3 without a length header) know their length only once more has been read.
  durationchange: () => takeDuration(),
  ended: () => {
    playerState.playing = false;
    playNext();
  },
  error: () => failed(),
};

function takeDuration() {
  const d = element?.duration;
  playerState.duration = Number.isFinite(d) && d > 0 ? d : 0;
}

function failed() {
  playerState.playing = false;
  if (playerState.failed || !playerState.current) return;
  playerState.failed = true;
  onFailure?.(playerState.current);
}

// The bar registers its element when it is created and unregisters it (null) when it is removed.
export function bindAudioElement(el, { failure } = {}) {
  if (element) for (const [name, fn] of Object.entries(EVENTS)) element.removeEventListener(name, fn);
  element = el ?? null;
  onFailure = element ? failure ?? null : null;
  if (!element) return;
  element.volume = playerState.volume;
  for (const [name, fn] of Object.entries(EVENTS)) element.addEventListener(name, fn);
}

// Counts the songs started: the element answers a start later, and by then another song may have
// been chosen (next pressed twice), whose start the late answer must not undo.
let starts = 0;

// Asks the element to play; a refusal (no decoder for the format, say) counts as a failed song
// unless the element was only told to wait for a user gesture.
function startPlaying() {
  playerState.playing = true;
  const start = ++starts;
  let started;
  try {
    started = element.play();
  } catch (err) {
    started = Promise.reject(err);
  }
  Promise.resolve(started).catch((err) => {
    if (start !== starts) return;
    playerState.playing = false;
    if (err?.name === 'NotSupportedError') failed();
  });
}

export function playSong(song, playlist, songs) {
  playerState.queue = (songs ?? []).map((s) => ({ song: s, playlist }));
  playerState.current = { song, playlist };
  playerState.currentTime = 0;
  playerState.duration = 0;
  playerState.failed = false;
  if (!element) return;
  element.src = musicStreamUrl(song.relPath);
  element.volume = playerState.volume;
  startPlaying();
}

export function togglePlay() {
  if (!element || !playerState.current) return;
  if (element.paused) {
    playerState.playing = true;
    Promise.resolve(element.play()).catch(() => {});
  } else {
    element.pause();
    playerState.playing = false;
  }
}

function step(by) {
  const { current, queue } = playerState;
  if (!current || queue.length === 0) return;
  const at = queue.findIndex((e) => e.song.filename === current.song.filename && e.playlist === current.playlist);
  if (at < 0) return;
  const next = queue[(at + by + queue.length) % queue.length];
  playSong(
    next.song,
    next.playlist,
    queue.map((e) => e.song),
  );
}

export const playNext = () => step(1);
export const playPrev = () => step(-1);

export function seekTo(seconds) {
  const value = Number(seconds);
  if (!Number.isFinite(value)) return;
  playerState.currentTime = value;
  if (element) element.currentTime = value;
}

export function setVolume(value) {
  const v = Math.min(1, Math.max(0, Number(value)));
  if (!Number.isFinite(v)) return;
  playerState.volume = v;
  if (element) element.volume = v;
}

// Stops playback when the song removed from the library is the one playing.
export function stopIfCurrent(playlist, filename) {
  const { current } = playerState;
  if (!current || current.playlist !== playlist || current.song.filename !== filename) return;
  element?.pause();
  playerState.current = null;
  playerState.playing = false;
  playerState.currentTime = 0;
  playerState.duration = 0;
  playerState.queue = [];
  playerState.failed = false;
}

// "m:ss"; "0:00" for no time.
export function formatTime(seconds) {
  const s = Number(seconds);
  if (!Number.isFinite(s) || s <= 0) return '0:00';
  const whole = Math.floor(s);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}
