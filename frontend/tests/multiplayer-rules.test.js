import { describe, expect, it } from 'vitest';
import {
  allNodesDown,
  describeState,
  isRoomCode,
  normalizeRoomCode,
  parseCustomNodes,
  roomPlayers,
} from '../src/views/multiplayer/room-state.js';

describe('room codes', () => {
  it.each([
    ['typed in lower case with spaces around', '  u/ab3d-efgh-jk2m-npqr ', 'U/AB3D-EFGH-JK2M-NPQR', true],
    ['S and Z are letters like any other', 'U/SSSS-ZZZZ-0000-9999', 'U/SSSS-ZZZZ-0000-9999', true],
    ['an O is refused', 'U/OAAA-BBBB-CCCC-DDDD', 'U/OAAA-BBBB-CCCC-DDDD', false],
    ['an I is refused', 'U/AAAA-BBBB-CCIC-DDDD', 'U/AAAA-BBBB-CCIC-DDDD', false],
    ['a short group', 'U/AAA-BBBB-CCCC-DDDD', 'U/AAA-BBBB-CCCC-DDDD', false],
    ['no prefix', 'AAAA-BBBB-CCCC-DDDD', 'AAAA-BBBB-CCCC-DDDD', false],
    ['a fifth group', 'U/AAAA-BBBB-CCCC-DDDD-EEEE', 'U/AAAA-BBBB-CCCC-DDDD-EEEE', false],
  ])('%s', (_name, typed, normal, valid) => {
    expect(normalizeRoomCode(typed)).toBe(normal);
    expect(isRoomCode(normalizeRoomCode(typed))).toBe(valid);
  });
});

describe('custom relay nodes', () => {
  it.each([
    ['full-width comma, semicolon and line break, a trailing comma',
      'tcp://a:1，tcp://b:2;\ntcp://c:3,', ['tcp://a:1', 'tcp://b:2', 'tcp://c:3']],
    ['full-width semicolon, carriage returns and spaces', ' tcp://a:1 ；\r\n\r\n tcp://b:2 ', ['tcp://a:1', 'tcp://b:2']],
    ['an empty text', '', []],
    ['only separators', ' , ; \n', []],
  ])('%s', (_name, text, nodes) => {
    expect(parseCustomNodes(text)).toEqual(nodes);
  });

  it.each([
    ['no statuses', [], false],
    ['every node down', [{ ok: false }, { ok: false }], true],
    ['one undetermined', [{ ok: false }, { ok: null }], false],
    ['one without ok', [{ ok: false }, {}], false],
  ])('all down: %s', (_name, statuses, down) => {
    expect(allNodesDown(statuses)).toBe(down);
  });
});

describe('what a daemon state means for the page', () => {
  it.each([
    ['waiting clears the room', { state: 'waiting' },
      { stateName: 'waiting', status: { key: 'terracotta.waiting' }, roomCode: '', scanning: false }],
    ['scanning', { state: 'host-scanning' },
      { status: { key: 'terracotta.scanning' }, scanning: true, hint: { key: 'terracotta.scanHint' } }],
    ['a hosted room takes its code', { state: 'host-ok', code: 'U/AAAA-BBBB-CCCC-DDDD', profiles: [{ name: 'A' }] },
      { status: { key: 'terracotta.hostOk' }, roomCode: 'U/AAAA-BBBB-CCCC-DDDD', hint: null, profiles: [{ name: 'A' }] }],
    ['a joined room without a code', { state: 'guest-ok' }, { status: { key: 'terracotta.guestOk' }, roomCode: '' }],
    ['a text type names the state', { type: 'host-starting' }, { stateName: 'host-starting', status: { key: 'terracotta.hostStarting' } }],
    ['a number type alone is no exception', { type: 3 },
      { stateName: 'unknown', status: { key: 'terracotta.statusPrefix', params: { type: { raw: 'unknown' } } } }],
    ['an exception of a known kind', { state: 'exception', type: 4 },
      { status: { key: 'terracotta.errorPrefix', params: { reason: { key: 'terracotta.err4' } } }, scanning: false }],
    ['an exception of another kind says its message', { state: 'exception', type: 9, message: 'boom', reason: 'r' },
      { error: { key: 'terracotta.errorPrefix', params: { reason: { raw: 'boom' } } } }],
    ['else its reason', { state: 'exception', reason: 'why' },
      { error: { key: 'terracotta.errorPrefix', params: { reason: { raw: 'why' } } } }],
    ['else an unknown error', { state: 'exception' },
      { error: { key: 'terracotta.errorPrefix', params: { reason: { key: 'terracotta.unknownError' } } } }],
    ['an exception keeps a code it names', { state: 'exception', type: 1, code: 'U/C' }, { roomCode: 'U/C' }],
    ['another state is shown by name', { state: 'host-paused' },
      { status: { key: 'terracotta.statusPrefix', params: { type: { raw: 'host-paused' } } } }],
  ])('%s', (_name, state, expected) => {
    expect(describeState(state)).toMatchObject(expected);
  });

  it('a state that says nothing of the room leaves the room alone', () => {
    for (const state of [{ state: 'host-starting' }, { state: 'exception' }, { state: 'other' }, null]) {
      expect(describeState(state)).not.toHaveProperty('roomCode');
    }
  });
});

describe('room players', () => {
  const vendor = 'Terracotta 0.4.2, EasyTier v2.5.0-terracotta.2';
  it.each([
    ['the tool\'s profiles, by machine id',
      [{ machine_id: 'm1', name: 'Alex', vendor, kind: 'HOST' }, { machine_id: 'm2', name: 'Alex', vendor, kind: 'GUEST' }],
      [{ key: 'id:m1', name: 'Alex' }, { key: 'id:m2', name: 'Alex' }]],
    ['no machine id: by name', [{ name: 'Steve' }, { machine_id: '', name: 'Alex' }],
      [{ key: 'name:Steve', name: 'Steve' }, { key: 'name:Alex', name: 'Alex' }]],
    ['a repeated key stays unique', [{ machine_id: 'm1', name: 'A' }, { machine_id: 'm1', name: 'B' }, { name: 'C' }, { name: 'C' }],
      [{ key: 'id:m1', name: 'A' }, { key: 'id:m1#1', name: 'B' }, { key: 'name:C', name: 'C' }, { key: 'name:C#1', name: 'C' }]],
    ['no name: shown by machine id', [{ machine_id: 'm9' }], [{ key: 'id:m9', name: 'm9' }]],
    ['what is no profile is left out', [null, 'x', 3, { machine_id: 7, name: 'Z' }], [{ key: 'name:Z', name: 'Z' }]],
    ['no list', undefined, []],
  ])('%s', (_name, profiles, players) => {
    expect(roomPlayers(profiles)).toEqual(players);
  });
});
