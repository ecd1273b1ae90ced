// The Microsoft sign-in of the window: whether one is stored, and the device-code sign-in with its
// polling loop (one poll, then a 5-second pause after each pending answer).
//
// There is one holder for the whole window, not one per home page: the back end knows a single
// sign-in in progress, so a page left while polling and opened again shows that same flow, and a
// start from the new page can never set a second loop polling the same code (the hidden loop would
// take the answer and leave the visible one with "no sign-in in progress").
import { ref } from 'vue';
import { getConfig, logout, pollDeviceAuth, startDeviceAuth } from '../../api/index.js';
import { accountStatusText } from '../../i18n/account-errors.js';
import { i18n } from '../../i18n/index.js';
import { deviceLoginAddress } from './addresses.js';

export const POLL_PAUSE_MS = 5000;

function createAuth() {
  const t = (key, values) => i18n.global.t(key, values);
  const isLoggedIn = ref(false);
  const msUsername = ref('');
  const msUuid = ref('');
  const authLoading = ref(false);
  // The failure as the back end wrote it (or the page's own text where it wrote none): the page shows
  // it in its language, with the back end's words behind the details.
  const authError = ref('');
  const authStep = ref('idle');
  const deviceCode = ref('');
  const deviceCodeMessage = ref('');
  const verificationUri = ref('');

  let pollingAllowed = true;
  // The loop that may poll: a loop of an earlier start stops at its next turn.
  let loopGeneration = 0;
  // The poll on its way, if any. Sign-in requests never overlap: a start or a new loop waits for it.
  let pollInFlight = null;
  // Ends the running pause early (a sign-out, or a new start whose first poll follows at once).
  let endPause = null;

  async function initAuth() {
    try {
      const config = await getConfig();
      if (config?.ms_username && config?.ms_uuid) {
        isLoggedIn.value = true;
        msUsername.value = config.ms_username;
        msUuid.value = config.ms_uuid;
      }
    } catch {
      // The page starts signed out.
    }
  }

  const pause = (ms) =>
    new Promise((resolve) => {
      const timer = setTimeout(done, ms);
      function done() {
        clearTimeout(timer);
        if (endPause === done) endPause = null;
        resolve();
      }
      endPause = done;
    });
  // The back end's own status texts of a sign-in in progress, in the page's language.
  const statusText = (message) => accountStatusText(t, message);
  const errorText = (message) => (typeof message === 'string' ? message : String(message?.message ?? message));
  const polling = (generation) => pollingAllowed && generation === loopGeneration && authStep.value === 'polling';

  async function pollOnce() {
    pollInFlight = pollDeviceAuth();
    try {
      return await pollInFlight;
    } finally {
      pollInFlight = null;
    }
  }

  // Applies one poll's answer; true when the sign-in goes on.
  function apply(result) {
    if (result?.success) {
      isLoggedIn.value = true;
      msUsername.value = result.username ?? '';
      msUuid.value = result.uuid ?? '';
      authStep.value = 'complete';
      deviceCodeMessage.value = result.message ? statusText(result.message) : t('home.loginSuccess');
      return false;
    }
    if (result?.message) {
      deviceCodeMessage.value = statusText(result.message);
    } else if (result?.error) {
      authError.value = errorText(result.error);
      authStep.value = 'error';
      return false;
    }
    return true;
  }

  async function pollLoop(generation) {
    while (polling(generation)) {
      let result;
      try {
        result = await pollOnce();
      } catch (msg) {
        authError.value = errorText(msg);
        authStep.value = 'error';
        return;
      }
      // A poll that was on its way when the player signed out still applies.
      if (!apply(result)) return;
      // Pending, or an answer that says nothing: never poll again without the pause.
      if (polling(generation)) await pause(POLL_PAUSE_MS);
    }
  }

  async function startLogin() {
    // A start already asking for a code is the one start.
    if (authLoading.value) return;
    authLoading.value = true;
    authError.value = '';
    authStep.value = 'waiting_device_code';
    pollingAllowed = true;
    // The earlier loop stops at its next turn; its pause, if it is in one, ends now.
    const generation = ++loopGeneration;
    endPause?.();
    try {
      // A poll still on its way (the player signed out during it) is answered first: its answer may
      // be the sign-in itself, and the back end's flow must not change under it.
      if (pollInFlight) await pollInFlight.catch(() => {});
      if (generation !== loopGeneration) return;
      if (isLoggedIn.value) {
        authStep.value = 'complete';
        return;
      }
      authError.value = '';
      authStep.value = 'waiting_device_code';
      const result = await startDeviceAuth();
      if (generation !== loopGeneration) return;
      if (result?.user_code) {
        deviceCode.value = result.user_code;
        deviceCodeMessage.value = result.message ? statusText(result.message) : t('home.browserCode');
        verificationUri.value = result.verification_uri || deviceLoginAddress();
        authStep.value = 'polling';
        pollLoop(generation);
      } else {
        authError.value = result?.error ? errorText(result.error) : t('home.deviceCodeFailed');
        authStep.value = 'error';
      }
    } catch (msg) {
      authError.value = errorText(msg);
      authStep.value = 'error';
    } finally {
      authLoading.value = false;
    }
  }

  // Polling ends; a poll already on its way still finishes and its answer still applies.
  async function handleLogout() {
    pollingAllowed = false;
    endPause?.();
    isLoggedIn.value = false;
    msUsername.value = '';
    msUuid.value = '';
    deviceCode.value = '';
    deviceCodeMessage.value = '';
    authError.value = '';
    authStep.value = 'idle';
    try {
      await logout();
    } catch {
      // Sign-out failures are not shown.
    }
  }

  // Stops every loop of this holder at its next turn without touching the back end.
  function stop() {
    pollingAllowed = false;
    loopGeneration += 1;
    endPause?.();
  }

  const auth = {
    isLoggedIn,
    msUsername,
    msUuid,
    authLoading,
    authError,
    authStep,
    deviceCode,
    deviceCodeMessage,
    verificationUri,
    initAuth,
    startLogin,
    handleLogout,
  };
  return { auth, stop };
}

let holder = null;

// The window's sign-in holder, made on first use.
export function useAuth() {
  holder ??= createAuth();
  return holder.auth;
}

// Forgets the window's holder (a fresh window, as the page tests start each case): a loop still
// running stops at its next turn.
export function resetAuth() {
  if (!holder) return;
  holder.stop();
  holder = null;
}
