// The interface's own preferences in the web view's local storage. A storage that cannot be read or
// written (private mode, a full quota) leaves the defaults.
function read(key) {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writePreference(key, value) {
  try {
    globalThis.localStorage?.setItem(key, String(value));
  } catch {
    // The preference lasts for this run only.
  }
}

export function readPreferences() {
  const blur = Number(read('orvel-bg-blur'));
  return {
    theme: read('orvel-theme'),
    darkMode: read('orvel-dark-mode') === '1',
    blur: Number.isFinite(blur) && blur > 0 ? blur : 0,
    muted: read('orvel-bg-muted') !== '0',
    pauseWhenUnfocused: read('orvel-bg-pause-blur') !== '0',
  };
}

export const flag = (on) => (on ? '1' : '0');
