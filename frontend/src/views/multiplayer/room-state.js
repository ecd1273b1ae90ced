// The multiplayer page's rules, apart from its component: the room code's form, the custom relay nodes
// as typed, and what a state object of the room daemon means for the page.
import { nodeDefinitelyDown } from '../../api/index.js';

// "U/" and four groups of four digits or upper-case letters other than I and O.
const ROOM_CODE_FORM = /^U\/[0-9A-HJ-NP-Z]{4}(?:-[0-9A-HJ-NP-Z]{4}){3}$/;

export function normalizeRoomCode(text) {
  return String(text ?? '').trim().toUpperCase();
}

export function isRoomCode(code) {
  return ROOM_CODE_FORM.test(code);
}

// The custom nodes text split at every run of commas, semicolons (both also full-width) and line
// breaks, each piece trimmed, empty ones dropped.
export function parseCustomNodes(text) {
  return String(text ?? '')
    .split(/[,，;；\r\n]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

export function allNodesDown(statuses) {
  return Array.isArray(statuses) && statuses.length > 0 && statuses.every(nodeDefinitelyDown);
}

// Texts are kept as catalog keys with their values, so they follow a change of language; `raw` holds a
// text to show as it is (the back end's messages, a daemon's own words).
export const say = (key, params) => ({ key, params });
export const raw = (text) => ({ raw: String(text) });

// The reason of an exception state: a known kind by its number, else the daemon's own words.
function exceptionReason(state) {
  if (Number.isInteger(state.type) && state.type >= 0 && state.type <= 5) return say(`terracotta.err${state.type}`);
  for (const field of ['message', 'reason']) {
    if (typeof state[field] === 'string' && state[field] !== '') return raw(state[field]);
  }
  return say('terracotta.unknownError');
}

const text = (value) => (typeof value === 'string' ? value : '');

// The room's players as listed: each of the tool's profiles ({machine_id, name, vendor, kind}) keyed by
// its machine id, else its name, a repeated key made unique, so a player who joins or leaves moves
// only their own entry; shown by name, else by machine id.
export function roomPlayers(profiles) {
  const seen = new Map();
  const players = [];
  for (const profile of Array.isArray(profiles) ? profiles : []) {
    if (profile === null || typeof profile !== 'object') continue;
    const id = text(profile.machine_id);
    const name = text(profile.name);
    const base = id !== '' ? `id:${id}` : `name:${name}`;
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    players.push({ key: count === 0 ? base : `${base}#${count}`, name: name || id });
  }
  return players;
}

const present = (code) => (typeof code === 'string' ? code : '');

// What one state object changes on the page. Keys left out of the answer change nothing; `hint: null`
// clears the hint.
export function describeState(state) {
  const s = state !== null && typeof state === 'object' ? state : {};
  const name = typeof s.state === 'string' ? s.state : typeof s.type === 'string' ? s.type : 'unknown';
  const base = { stateName: name, profiles: Array.isArray(s.profiles) ? s.profiles : [] };
  switch (name) {
    case 'waiting':
      return { ...base, status: say('terracotta.waiting'), roomCode: '', scanning: false };
    case 'host-scanning':
      return { ...base, status: say('terracotta.scanning'), scanning: true, hint: say('terracotta.scanHint') };
    case 'host-starting':
      return { ...base, status: say('terracotta.hostStarting') };
    case 'host-ok':
      return { ...base, status: say('terracotta.hostOk'), hint: null, scanning: false, roomCode: present(s.code) };
    case 'guest-connecting':
      return { ...base, status: say('terracotta.guestConnecting') };
    case 'guest-starting':
      return { ...base, status: say('terracotta.guestStarting') };
    case 'guest-ok':
      return { ...base, status: say('terracotta.guestOk'), hint: null, scanning: false, roomCode: present(s.code) };
    case 'exception': {
      const line = say('terracotta.errorPrefix', { reason: exceptionReason(s) });
      const changes = { ...base, status: line, error: line, scanning: false };
      if (typeof s.code === 'string' && s.code !== '') changes.roomCode = s.code;
      return changes;
    }
    default:
      return { ...base, status: say('terracotta.statusPrefix', { type: raw(name) }) };
  }
}
