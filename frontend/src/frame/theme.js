// The theme's colour rules: which colours the interface uses for a theme colour or a background
// picture or video, and whether the dark set is in force. Pure functions; the frame applies them.

const DEFAULT_THEME = '#ffffff';
const VIDEO_EXTENSIONS = ['mp4', 'm4v', 'mov', 'webm', 'ogv', 'mkv'];

// The three channels of a "#rrggbb" (or "#rgb") colour; anything else reads as the default white, so a
// damaged stored theme can never leave the interface without colours.
export function parseHex(text) {
  let hex = typeof text === 'string' ? text.trim().replace(/^#/, '') : '';
  if (/^[0-9a-f]{3}$/i.test(hex)) hex = hex.replace(/./g, (c) => c + c);
  if (!/^[0-9a-f]{6}$/i.test(hex)) hex = DEFAULT_THEME.slice(1);
  return [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
}

export function brightness([r, g, b]) {
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255;
}

function toHex(channels) {
  return `#${channels.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

// "none" for a colour (a theme beginning with "#", or empty), else "video" or "image" by the
// extension of the path, cut at the first "?" or "#".
export function backgroundKind(theme) {
  if (!theme || theme.startsWith('#')) return 'none';
  const lastDot = theme.lastIndexOf('.');
  if (lastDot < 0) return 'image';
  const ext = theme.slice(lastDot + 1).split(/[?#]/)[0].toLowerCase();
  return VIDEO_EXTENSIONS.includes(ext) ? 'video' : 'image';
}

// The address the background layer shows: a data: address as it is, a local path through the
// shell's media server (`toUrl`).
export function backgroundAddress(theme, toUrl) {
  if (backgroundKind(theme) === 'none') return '';
  return theme.startsWith('data:') ? theme : toUrl(theme);
}

// Forced dark mode wins; background media is shown in light colours unless forced; a colour is dark
// when its brightness is below one half.
export function isDarkColours(theme, darkMode) {
  if (darkMode) return true;
  if (backgroundKind(theme) !== 'none') return false;
  return brightness(parseHex(theme)) < 0.5;
}

// Nearly grey colours take the system blue; others the inverse colour, pulled towards a middle
// brightness so the accent reads on both the theme and white.
export function accentColor(theme, dark) {
  const [r, g, b] = parseHex(theme);
  if (Math.max(Math.abs(r - g), Math.abs(g - b), Math.abs(r - b)) < 30) return dark ? '#0a84ff' : '#007aff';
  let inverse = [255 - r, 255 - g, 255 - b];
  const l = brightness(inverse);
  const scale = l > 0.65 ? 0.55 / l : l < 0.35 ? 0.45 / l : 1;
  inverse = inverse.map((c) => Math.min(255, Math.round(c * scale)));
  return toHex(inverse);
}

function rgb(channels) {
  return `rgb(${channels.map((c) => Math.round(c)).join(', ')})`;
}

// With background media the set is computed for neutral stand-ins of the theme colour: a dark grey in
// dark colours, a light grey in light ones; the accent is the system blue.
const MEDIA_STAND_IN = { dark: '#2c2c2e', light: '#f5f5f7' };
// Light colours over a picture or video have no scrim: the light set's faint grey cards would leave
// dark text on whatever the picture holds (unreadable on a dark one). They are frosted like the header
// instead, so the pages' text reads over any picture.
const MEDIA_LIGHT_CARD = 'rgba(255, 255, 255, 0.72)';

// The style variables of the interface's root element and the window background, for a theme and
// the forced dark-mode flag.
export function colourSet(theme, darkMode) {
  const media = backgroundKind(theme) !== 'none';
  const dark = isDarkColours(theme, darkMode);
  const base = media ? MEDIA_STAND_IN[dark ? 'dark' : 'light'] : theme;
  const [r, g, b] = parseHex(base);
  const accent = media ? (dark ? '#0a84ff' : '#007aff') : accentColor(theme, dark);
  const panel = dark ? rgb([0.2 * r + 51, 0.2 * g + 51, 0.2 * b + 51]) : rgb([0.85 * r, 0.85 * g, 0.85 * b]);
  const pick = (darkValue, lightValue) => (dark ? darkValue : lightValue);
  const vars = {
    '--theme-color': theme,
    '--text-color': pick('#ffffff', '#1d1d1f'),
    '--border-color': pick('rgba(255, 255, 255, 0.18)', 'rgba(0, 0, 0, 0.1)'),
    '--header-bg': pick('rgba(0, 0, 0, 0.55)', 'rgba(255, 255, 255, 0.72)'),
    '--card-bg': media && !dark ? MEDIA_LIGHT_CARD : pick('rgba(255, 255, 255, 0.08)', 'rgba(120, 120, 128, 0.12)'),
    '--indicator-bg': pick('rgba(255, 255, 255, 0.18)', 'rgba(120, 120, 128, 0.16)'),
    '--sidebar-border': pick('rgba(255, 255, 255, 0.2)', '#b3b3b3'),
    '--progress-fill': accent,
    '--accent-color': accent,
    '--input-bg': pick('rgba(255, 255, 255, 0.1)', '#ffffff'),
    '--button-bg': pick('rgba(255, 255, 255, 0.1)', '#e8e8ed'),
    '--button-active': pick('rgba(255, 255, 255, 0.2)', 'rgba(0, 0, 0, 0.2)'),
    '--label-color': pick('rgba(255, 255, 255, 0.6)', '#6e6e73'),
    '--panel-bg': panel,
    '--popup-bg': pick(panel, '#ffffff'),
    '--popup-shadow': pick('0 16px 50px rgba(0, 0, 0, 0.5)', '0 12px 40px rgba(0, 0, 0, 0.18)'),
    '--accent-text-color': brightness(parseHex(accent)) > 0.55 ? '#000000' : '#ffffff',
  };
  let background;
  if (media) background = pick('#0b0b0d', '#f5f5f7');
  // The colour as read, not the stored text: a damaged theme must not leave the (transparent) window
  // without a background.
  else background = dark ? rgb([0.12 * r + 40, 0.12 * g + 40, 0.12 * b + 40]) : toHex([r, g, b]);
  return { dark, vars, background };
}

// Whether the background video plays: only a video, never under reduced motion, and not while the
// window is unfocused when the user asked for that.
export function videoShouldPlay({ kind, reducedMotion, pauseWhenUnfocused, focused }) {
  return kind === 'video' && !reducedMotion && !(pauseWhenUnfocused && !focused);
}

export { DEFAULT_THEME };
