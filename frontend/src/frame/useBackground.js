// The window's theme and background: the theme (a colour, or a picture or video), dark mode, blur, the
// video's sound and whether it pauses while the window has no focus. It publishes the colour set to
// the document's root, keeps the preferences in local storage (and the theme's copy in the settings
// record), and follows the window's focus and the reduced-motion setting for the video.
import { computed, onBeforeUnmount, onMounted, ref, watch } from 'vue';
import { mediaUrl, updateConfig } from '../api/index.js';
import { backgroundAddress, backgroundKind, colourSet, DEFAULT_THEME, videoShouldPlay } from './theme.js';
import { flag, readPreferences, writePreference } from './preferences.js';

// The frame provides its background under this key; the settings page reads and changes it there.
export const BACKGROUND = Symbol('background');

export function useBackground() {
  const prefs = readPreferences();
  const theme = ref(DEFAULT_THEME);
  const blur = ref(prefs.blur);
  const muted = ref(prefs.muted);
  const pauseOnBlur = ref(prefs.pauseWhenUnfocused);
  const darkMode = ref(prefs.darkMode);
  const focused = ref(true);
  const reducedMotion = ref(false);

  const kind = computed(() => backgroundKind(theme.value));
  const address = computed(() => backgroundAddress(theme.value, mediaUrl));
  const colours = computed(() => colourSet(theme.value, darkMode.value));
  const rootStyle = computed(() => ({ ...colours.value.vars, background: colours.value.background }));
  const videoPlays = computed(() =>
    videoShouldPlay({ kind: kind.value, reducedMotion: reducedMotion.value, pauseWhenUnfocused: pauseOnBlur.value, focused: focused.value }),
  );

  // The pages' own pop-ups may sit outside the frame's element (teleported to the body): the variables
  // are set on the document's root too.
  function syncRootVariables() {
    const root = document.documentElement;
    for (const [name, value] of Object.entries(colours.value.vars)) root.style.setProperty(name, value);
    root.style.colorScheme = colours.value.dark ? 'dark' : 'light';
  }
  watch(colours, syncRootVariables);

  function setTheme(next) {
    if (typeof next !== 'string' || next === '') return;
    theme.value = next;
    writePreference('orvel-theme', next);
    // The settings record keeps a copy of the theme; its save failing costs nothing the page shows.
    updateConfig((record) => ({ ...record, theme_color: next })).catch(() => {});
  }
  function setDarkMode(on) {
    darkMode.value = on === true;
    writePreference('orvel-dark-mode', flag(darkMode.value));
  }
  function setMuted(on) {
    muted.value = on === true;
    writePreference('orvel-bg-muted', flag(muted.value));
  }
  function setPauseOnBlur(on) {
    pauseOnBlur.value = on === true;
    writePreference('orvel-bg-pause-blur', flag(pauseOnBlur.value));
  }
  function setBlur(value) {
    const n = Number(value);
    blur.value = Number.isFinite(n) && n > 0 ? n : 0;
  }

  const onFocus = () => {
    focused.value = true;
  };
  const onBlur = () => {
    focused.value = false;
  };
  let motionQuery = null;
  const onMotionChange = (event) => {
    reducedMotion.value = event.matches;
  };

  onMounted(() => {
    syncRootVariables();
    // The stored theme counts as a change (and is copied into the settings record) unless it is the
    // default.
    if (prefs.theme) {
      if (prefs.theme !== DEFAULT_THEME) setTheme(prefs.theme);
      else theme.value = prefs.theme;
    }
    window.addEventListener('focus', onFocus);
    window.addEventListener('blur', onBlur);
    if (typeof window.matchMedia === 'function') {
      motionQuery = window.matchMedia('(prefers-reduced-motion: reduce)');
      reducedMotion.value = motionQuery.matches;
      motionQuery.addEventListener?.('change', onMotionChange);
    }
  });
  onBeforeUnmount(() => {
    window.removeEventListener('focus', onFocus);
    window.removeEventListener('blur', onBlur);
    motionQuery?.removeEventListener?.('change', onMotionChange);
  });

  return {
    theme, blur, muted, pauseOnBlur, darkMode,
    kind, address, colours, rootStyle, videoPlays,
    setTheme, setDarkMode, setMuted, setPauseOnBlur, setBlur,
  };
}
