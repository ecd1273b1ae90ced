// Outside addresses the home page builds itself. The shell hands them over at document start (so the
// end-to-end tests can point them at loopback fakes); outside the shell the production ones stand.
const PRODUCTION = {
  avatar_service: 'https://visage.surgeplay.com',
  device_login: 'https://www.microsoft.com',
};

function base(name) {
  const given = globalThis.window?.__ORVEL_PAGE_ADDRESSES__?.[name];
  const text = typeof given === 'string' && given !== '' ? given : PRODUCTION[name];
  return text.replace(/\/+$/, '');
}

// The signed-in player's face, 128 pixels, by profile id.
export function avatarAddress(profileId) {
  return `${base('avatar_service')}/face/128/${encodeURIComponent(profileId)}`;
}

// Microsoft's device-login page, where the user types the code.
export function deviceLoginAddress() {
  return `${base('device_login')}/devicelogin`;
}

// Only an https address with a host is opened in the browser; anything else is only shown.
export function isHttpsAddress(text) {
  return typeof text === 'string' && /^https:\/\/[^\s/?#@:][^\s]*$/i.test(text);
}
