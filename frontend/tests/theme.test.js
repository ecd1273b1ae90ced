import { describe, expect, it } from 'vitest';
import {
  accentColor,
  backgroundAddress,
  backgroundKind,
  colourSet,
  isDarkColours,
  videoShouldPlay,
} from '../src/frame/theme.js';

describe('accent colour', () => {
  it.each([
    ['white is grey: system blue in light colours', '#ffffff', false, '#007aff'],
    ['mid grey is grey', '#808080', false, '#007aff'],
    ['grey in dark colours', '#1c1c1e', true, '#0a84ff'],
    ['channel spread of 29 still counts as grey', '#80809d', false, '#007aff'],
    // Inverse (1, 53, 168) has brightness below 0.35; scaling by 0.45 / L pushes blue past 255.
    ['warm yellow: scaled inverse, blue limited to 255', '#feca57', false, '#0278ff'],
    // Inverse (255, 255, 0) is bright (0.886): scaled down by 0.55 / L.
    ['pure blue: bright inverse scaled down', '#0000ff', true, '#9e9e00'],
    // Inverse (200, 150, 100) has brightness 0.62, inside the middle band.
    ['middle-brightness inverse kept as it is', '#37699b', true, '#c89664'],
  ])('%s', (_name, theme, dark, expected) => {
    expect(accentColor(theme, dark)).toBe(expected);
  });

  it('every channel stays a two-digit lower-case hex value', () => {
    for (const theme of ['#feca57', '#ff0000', '#00ff00', '#123456', '#fedcba']) {
      expect(accentColor(theme, false)).toMatch(/^#[0-9a-f]{6}$/);
    }
  });
});

describe('dark colours', () => {
  it.each([
    ['forced dark mode wins over white', '#ffffff', true, true],
    ['white is light', '#ffffff', false, false],
    ['near-black colour is dark by brightness', '#101010', false, true],
    ['brightness just below one half is dark', '#7f7f7f', false, true],
    ['a picture is shown in light colours', '/home/u/bg.png', false, false],
    ['a picture with forced dark mode', '/home/u/bg.png', true, true],
  ])('%s', (_name, theme, darkMode, expected) => {
    expect(isDarkColours(theme, darkMode)).toBe(expected);
  });
});

describe('colour set', () => {
  it('light colours of a theme colour', () => {
    const set = colourSet('#feca57', false);
    expect(set.dark).toBe(false);
    expect(set.background).toBe('#feca57');
    expect(set.vars['--text-color']).toBe('#1d1d1f');
    expect(set.vars['--panel-bg']).toBe('rgb(216, 172, 74)');
    expect(set.vars['--popup-bg']).toBe('#ffffff');
    expect(set.vars['--accent-color']).toBe('#0278ff');
    expect(set.vars['--progress-fill']).toBe('#0278ff');
    expect(set.vars['--accent-text-color']).toBe('#ffffff');
  });

  it('dark colours of a theme colour', () => {
    const set = colourSet('#102030', false);
    expect(set.dark).toBe(true);
    expect(set.background).toBe('rgb(42, 44, 46)');
    expect(set.vars['--panel-bg']).toBe('rgb(54, 57, 61)');
    expect(set.vars['--popup-bg']).toBe('rgb(54, 57, 61)');
    expect(set.vars['--header-bg']).toBe('rgba(0, 0, 0, 0.55)');
    expect(set.vars['--theme-color']).toBe('#102030');
  });

  it('an accent brighter than 0.55 takes black text, one at most 0.55 white', () => {
    expect(colourSet('#37699b', true).vars['--accent-text-color']).toBe('#000000');
    // The scaled accent of pure blue lands on 0.55 itself.
    expect(colourSet('#0000ff', true).vars['--accent-text-color']).toBe('#ffffff');
  });

  it('background media: neutral window colours and the system blue', () => {
    expect(colourSet('/data/bg.mp4', false)).toMatchObject({
      dark: false,
      background: '#f5f5f7',
      vars: { '--accent-color': '#007aff', '--popup-bg': '#ffffff' },
    });
    expect(colourSet('/data/bg.mp4', true)).toMatchObject({ dark: true, background: '#0b0b0d' });
  });

  it('cards over a picture in light colours are frosted, so dark text reads on a dark picture', () => {
    expect(colourSet('/data/night.png', false).vars['--card-bg']).toBe('rgba(255, 255, 255, 0.72)');
    // The dark colours have their scrim; a theme colour keeps the faint cards.
    expect(colourSet('/data/night.png', true).vars['--card-bg']).toBe('rgba(255, 255, 255, 0.08)');
    expect(colourSet('#feca57', false).vars['--card-bg']).toBe('rgba(120, 120, 128, 0.12)');
  });

  it.each([
    ['five digits', '#12345'],
    ['not hexadecimal', '#zzzzzz'],
    ['only the mark', '#'],
  ])('a damaged stored colour (%s) still gives the window a background', (_name, theme) => {
    expect(colourSet(theme, false)).toMatchObject({ dark: false, background: '#ffffff' });
  });
});

describe('background kind', () => {
  it.each([
    ['a colour', '#ffffff', 'none'],
    ['empty', '', 'none'],
    ['upper-case video with a query', '/media/Clip.MP4?t=3', 'video'],
    ['video with a fragment', '/media/clip.webm#start', 'video'],
    ['mkv', '/media/a.b/clip.mkv', 'video'],
    ['picture', '/media/bg.png', 'image'],
    ['dot in a folder name only', '/media/v1.2/background', 'image'],
    ['data address of a picture', 'data:image/png;base64,AAAA', 'image'],
  ])('%s', (_name, theme, expected) => {
    expect(backgroundKind(theme)).toBe(expected);
  });

  it('data addresses are shown as they are, paths through the media server', () => {
    const toUrl = (p) => `http://127.0.0.1:1/t/asset/${encodeURIComponent(p)}`;
    expect(backgroundAddress('data:image/png;base64,AAAA', toUrl)).toBe('data:image/png;base64,AAAA');
    expect(backgroundAddress('/a b/bg.png', toUrl)).toBe('http://127.0.0.1:1/t/asset/%2Fa%20b%2Fbg.png');
    expect(backgroundAddress('#ffffff', toUrl)).toBe('');
  });
});

describe('background video playback', () => {
  const base = { kind: 'video', reducedMotion: false, pauseWhenUnfocused: true, focused: true };
  it.each([
    ['a focused window plays', {}, true],
    ['unfocused with pausing on: paused', { focused: false }, false],
    ['unfocused with pausing off: plays', { focused: false, pauseWhenUnfocused: false }, true],
    ['reduced motion never plays', { reducedMotion: true }, false],
    ['a picture never plays', { kind: 'image' }, false],
  ])('%s', (_name, change, expected) => {
    expect(videoShouldPlay({ ...base, ...change })).toBe(expected);
  });
});
