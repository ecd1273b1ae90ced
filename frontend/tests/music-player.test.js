// The player shared by the music page and the bar, against a stand-in audio element: the queue wraps
// both ways, the end of a song plays the next, a song the element cannot play is reported once and
// leaves the bar on "play", and removing the playing song stops it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  bindAudioElement,
  formatTime,
  playerState,
  playNext,
  playPrev,
  playSong,
  seekTo,
  setVolume,
  stopIfCurrent,
  togglePlay,
} from '../src/frame/player.js';
import { isVideo, sizeText } from '../src/views/music/library.js';
import { settle } from './support/fake-shell.js';

class FakeAudio extends EventTarget {
  constructor() {
    super();
    this.src = '';
    this.paused = true;
    this.currentTime = 0;
    this.duration = NaN;
    this.volume = 1;
    this.refuse = null; // an error name play() rejects with
  }
  play() {
    if (this.refuse) return Promise.reject(Object.assign(new Error('refused'), { name: this.refuse }));
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
}

const song = (filename) => ({ filename, relPath: `Mix/${filename}`, size: 1 });
const SONGS = [song('a.mp3'), song('b.mp3'), song('c.mp3')];

let audio;
let failures;

beforeEach(() => {
  window.__ORVEL_MEDIA_BASE__ = 'http://127.0.0.1:9/tok';
  audio = new FakeAudio();
  failures = [];
  bindAudioElement(audio, { failure: (current) => failures.push(current.song.filename) });
});
afterEach(() => {
  bindAudioElement(null);
  stopIfCurrent(playerState.current?.playlist, playerState.current?.song?.filename);
  delete window.__ORVEL_MEDIA_BASE__;
});

describe('player', () => {
  it('plays a song through its stream address with the queue of its playlist', async () => {
    setVolume(0.5);
    playSong({ filename: 'a #1.mp3', relPath: 'My Mix/a #1.mp3', size: 1 }, 'My Mix', SONGS);
    expect(audio.src).toBe('http://127.0.0.1:9/tok/stream/My%20Mix/a%20%231.mp3');
    expect(audio.volume).toBe(0.5);
    expect(playerState.playing).toBe(true);
    expect(playerState.queue.map((e) => [e.song.filename, e.playlist])).toEqual([
      ['a.mp3', 'My Mix'], ['b.mp3', 'My Mix'], ['c.mp3', 'My Mix'],
    ]);
    setVolume(0.8);
  });

  it.each([
    ['next on the last plays the first', 'c.mp3', playNext, 'a.mp3'],
    ['previous on the first plays the last', 'a.mp3', playPrev, 'c.mp3'],
    ['next in the middle', 'a.mp3', playNext, 'b.mp3'],
  ])('%s', (_, from, move, to) => {
    playSong(SONGS.find((s) => s.filename === from), 'Mix', SONGS);
    move();
    expect(playerState.current.song.filename).toBe(to);
    expect(audio.src).toBe(`http://127.0.0.1:9/tok/stream/Mix/${to}`);
  });

  it('with one song, next and previous replay it', () => {
    playSong(SONGS[1], 'Mix', [SONGS[1]]);
    audio.currentTime = 12;
    playNext();
    expect(playerState.current.song.filename).toBe('b.mp3');
    expect(playerState.currentTime).toBe(0);
    playPrev();
    expect(playerState.current.song.filename).toBe('b.mp3');
  });

  it('follows the element: position, duration (also when it changes later), and the end of a song plays the next, wrapping', () => {
    playSong(SONGS[2], 'Mix', SONGS);
    audio.duration = 61.5;
    audio.dispatchEvent(new Event('loadedmetadata'));
    audio.currentTime = 3.25;
    audio.dispatchEvent(new Event('timeupdate'));
    expect(playerState.duration).toBe(61.5);
    expect(playerState.currentTime).toBe(3.25);
    audio.duration = 62;
    audio.dispatchEvent(new Event('durationchange'));
    expect(playerState.duration).toBe(62);
    audio.dispatchEvent(new Event('ended'));
    expect(playerState.current.song.filename).toBe('a.mp3');
    expect(playerState.playing).toBe(true);
    expect(playerState.duration).toBe(0);
  });

  it('a song the element cannot decode is reported once and leaves the play picture', async () => {
    audio.refuse = 'NotSupportedError';
    playSong(SONGS[0], 'Mix', SONGS);
    await settle();
    audio.dispatchEvent(new Event('error'));
    expect(playerState.playing).toBe(false);
    expect(playerState.failed).toBe(true);
    expect(playerState.current.song.filename).toBe('a.mp3');
    expect(failures).toEqual(['a.mp3']);
    // The next song starts afresh.
    audio.refuse = null;
    playNext();
    expect(playerState.failed).toBe(false);
    expect(playerState.playing).toBe(true);
  });

  it('an interrupted start (another song chosen at once) is no failure', async () => {
    audio.refuse = 'AbortError';
    playSong(SONGS[0], 'Mix', SONGS);
    await settle();
    expect(playerState.failed).toBe(false);
    expect(failures).toEqual([]);
  });

  it('a song chosen while the one before is still starting plays on and shows as playing', async () => {
    // A real element answers each start later, and drops a start still pending when its source changes.
    const starts = [];
    audio.play = () => new Promise((resolve, reject) => starts.push({ resolve, reject }));
    playSong(SONGS[0], 'Mix', SONGS);
    playNext();
    starts[1].resolve();
    starts[0].reject(Object.assign(new Error('interrupted by a new load request'), { name: 'AbortError' }));
    await settle();
    expect(playerState.current.song.filename).toBe('b.mp3');
    expect(playerState.playing).toBe(true);
    // Nor is a late refusal of the first song held against the second.
    playNext();
    playNext();
    starts[3].resolve();
    starts[2].reject(Object.assign(new Error('no decoder'), { name: 'NotSupportedError' }));
    await settle();
    expect(playerState).toMatchObject({ playing: true, failed: false });
    expect(failures).toEqual([]);
  });

  it('toggles between playing and paused, and does nothing without a song', () => {
    togglePlay();
    expect(playerState.playing).toBe(false);
    playSong(SONGS[0], 'Mix', SONGS);
    togglePlay();
    expect(audio.paused).toBe(true);
    expect(playerState.playing).toBe(false);
    togglePlay();
    expect(audio.paused).toBe(false);
    expect(playerState.playing).toBe(true);
  });

  it('seeks the element', () => {
    playSong(SONGS[0], 'Mix', SONGS);
    seekTo('42.5');
    expect(audio.currentTime).toBe(42.5);
    expect(playerState.currentTime).toBe(42.5);
  });

  it('removing the playing song stops playback; removing another leaves it', () => {
    playSong(SONGS[0], 'Mix', SONGS);
    stopIfCurrent('Mix', 'b.mp3');
    stopIfCurrent('Other', 'a.mp3');
    expect(playerState.current.song.filename).toBe('a.mp3');
    expect(playerState.queue).toHaveLength(3);
    const pause = vi.spyOn(audio, 'pause');
    stopIfCurrent('Mix', 'a.mp3');
    expect(pause).toHaveBeenCalled();
    expect(playerState).toMatchObject({ current: null, playing: false, currentTime: 0, duration: 0, queue: [] });
  });
});

describe('texts', () => {
  it.each([
    [undefined, '0:00'], [0, '0:00'], [NaN, '0:00'], [5.9, '0:05'], [65, '1:05'], [3599, '59:59'], [3600, '60:00'],
  ])('formatTime(%s) is %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });

  it.each([
    [0, ''], [512, '1 KB'], [1048575, '1024 KB'], [1048576, '1.0 MB'], [5 * 1048576 + 524288, '5.5 MB'],
    [1073741824, '1.00 GB'], [3.5 * 1073741824, '3.50 GB'],
  ])('sizeText(%s) is %j', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it('knows video files by their extension in any case', () => {
    expect(['a.mp4', 'b.M4V', 'c.mov', 'd.webm', 'e.OGV', 'f.mkv'].every(isVideo)).toBe(true);
    expect(['a.mp3', 'b.ogg', 'mp4', 'c.mp4.txt'].some(isVideo)).toBe(false);
  });
});
