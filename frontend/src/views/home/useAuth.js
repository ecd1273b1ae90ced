// The home page's Microsoft sign-in: whether one is stored, and the device-code sign-in with its
// polling loop (one poll, then a 5-second pause after each pending answer). One holder per page.
import { ref } from 'vue';
import { getConfig, logout, pollDeviceAuth, startDeviceAuth } from '../../api/index.js';
import { deviceLoginAddress } from './addresses.js';

export const POLL_PAUSE_MS = 5000;

// The back end's own status texts of a sign-in in progress, shown in the page's language; any other
// text is shown as the back end wrote it.
const STATUS_KEYS = {
  请在浏览器中输入代码: 'home.browserCode',
  '等待用户授权...': 'home.waitingForAuth',
  登录成功: 'home.loginSuccess',
};

export function useAuth(t) {
  const isLoggedIn = ref(false);
  const msUsername = ref('');
  const msUuid = ref('');
  const authLoading = ref(false);
  const authError = ref('');
  const authStep = ref('idle');
  const deviceCode = ref('');
  const deviceCodeMessage = ref('');
  const verificationUri = ref('');

  let pollingAllowed = true;
  // Each start gets its own loop; a loop left over from an earlier start stops at its next turn.
  let loopGeneration = 0;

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

  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const statusText = (message) => (Object.hasOwn(STATUS_KEYS, message) ? t(STATUS_KEYS[message]) : message);

  async function pollLoop(generation) {
    while (pollingAllowed && generation === loopGeneration && authStep.value === 'polling') {
      let result;
      try {
        result = await pollDeviceAuth();
      } catch (msg) {
        authError.value = msg;
        authStep.value = 'error';
        return;
      }
      if (result?.success) {
        isLoggedIn.value = true;
        msUsername.value = result.username ?? '';
        msUuid.value = result.uuid ?? '';
        authStep.value = 'complete';
        deviceCodeMessage.value = result.message ? statusText(result.message) : t('home.loginSuccess');
        return;
      }
      if (result?.message) {
        deviceCodeMessage.value = statusText(result.message);
      } else if (result?.error) {
        authError.value = result.error;
        authStep.value = 'error';
        return;
      }
      // Pending, or an answer that says nothing: never poll again without the pause.
      await pause(POLL_PAUSE_MS);
    }
  }

  async function startLogin() {
    authLoading.value = true;
    authError.value = '';
    authStep.value = 'waiting_device_code';
    pollingAllowed = true;
    try {
      const result = await startDeviceAuth();
      if (result?.user_code) {
        deviceCode.value = result.user_code;
        deviceCodeMessage.value = result.message ? statusText(result.message) : t('home.browserCode');
        verificationUri.value = result.verification_uri || deviceLoginAddress();
        authStep.value = 'polling';
        pollLoop(++loopGeneration);
      } else {
        authError.value = result?.error || t('home.deviceCodeFailed');
        authStep.value = 'error';
      }
    } catch (msg) {
      authError.value = msg;
      authStep.value = 'error';
    } finally {
      authLoading.value = false;
    }
  }

  // A poll already on its way still finishes and its result still applies.
  async function handleLogout() {
    pollingAllowed = false;
    try {
      await logout();
    } catch {
      // Sign-out failures are not shown.
    }
    isLoggedIn.value = false;
    msUsername.value = '';
    msUuid.value = '';
    deviceCode.value = '';
    deviceCodeMessage.value = '';
    authError.value = '';
    authStep.value = 'idle';
  }

  return {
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
}
