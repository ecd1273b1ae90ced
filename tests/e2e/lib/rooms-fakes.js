// Fakes for the room scenario, all on loopback: the stand-in room daemon that the C++ tests build
// (tests/multiplayer/fake_daemon) packed as the release archive this build pins, a release mirror
// serving it, the public relay-node list and one relay that accepts connections. The real room tool
// is never fetched: the stand-in only plays its part.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import zlib from 'node:zlib';

import { writeClosedEndpoints } from './endpoints.js';

export const FAKE_ROOM_DAEMON = process.env.ORVEL_E2E_FAKE_ROOM_DAEMON ?? '';
// "VERSION PLATFORM" of the build's pinned release, from its CMake cache (run.sh).
const [ROOM_VERSION = '', ROOM_PLATFORM = ''] = (process.env.ORVEL_E2E_ROOM_RELEASE ?? '').split(' ');
// A build that pins the real tool's digests runs nothing else, so the stand-in cannot be installed.
const ROOM_PINS = process.env.ORVEL_E2E_ROOM_PINS ?? '';

export const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// One ustar header block for a regular file.
function tarHeader(name, size, mode) {
  const block = Buffer.alloc(512);
  const put = (text, at, length) => block.write(text, at, length, 'ascii');
  const octal = (value, length) => value.toString(8).padStart(length - 1, '0');
  put(name, 0, 100);
  put(octal(mode, 8), 100, 8);
  put(octal(0, 8), 108, 8);
  put(octal(0, 8), 116, 8);
  put(octal(size, 12), 124, 12);
  put(octal(0, 12), 136, 12);
  put('        ', 148, 8);
  put('0', 156, 1);
  put('ustar\u000000', 257, 8);
  let sum = 0;
  for (const byte of block) sum += byte;
  put(`${octal(sum, 7)}\u0000 `, 148, 8);
  return block;
}

// A gzip-compressed tar of regular files: [{ name, content (Buffer), mode }].
export function tarGz(files) {
  const parts = [];
  for (const { name, content, mode = 0o644 } of files) {
    parts.push(tarHeader(name, content.length, mode), content, Buffer.alloc((512 - (content.length % 512)) % 512));
  }
  parts.push(Buffer.alloc(1024));
  return zlib.gzipSync(Buffer.concat(parts));
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

// What is missing for the scenario, or false.
export function roomFakesMissing() {
  if (!fs.existsSync(FAKE_ROOM_DAEMON)) return `no stand-in room daemon at "${FAKE_ROOM_DAEMON}" (target orvel_fake_room_daemon)`;
  if (!ROOM_VERSION || !ROOM_PLATFORM) return 'ORVEL_E2E_ROOM_RELEASE does not name the pinned release (run through tests/e2e/run.sh)';
  if (ROOM_PINS)
    return 'this build pins the real room tool\'s digests and runs only that tool: configure the test build with empty ORVEL_TERRACOTTA_ARCHIVE_SHA256 and ORVEL_TERRACOTTA_EXECUTABLE_SHA256, as scripts/test.sh does';
  return false;
}

export async function startRoomServices() {
  const program = fs.readFileSync(FAKE_ROOM_DAEMON);
  const entry = `terracotta-${ROOM_VERSION}-${ROOM_PLATFORM}`;
  const archive = tarGz([
    { name: 'README.txt', content: Buffer.from('a stand-in for the room tool, built by the tests\n') },
    { name: `${entry}/${entry}`, content: program, mode: 0o755 },
  ]);
  const archivePath = `/release/v${ROOM_VERSION}/${entry}-pkg.tar.gz`;

  const relay = net.createServer((socket) => socket.destroy());
  const relayPort = await listen(relay);
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    if (req.url === archivePath) {
      res.writeHead(200, { 'content-type': 'application/gzip', 'content-length': archive.length });
      res.end(archive);
    } else if (req.url === '/nodes') {
      const body = JSON.stringify([{ url: `tcp://127.0.0.1:${relayPort}` }]);
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
      res.end(body);
    } else {
      res.writeHead(404, { 'content-length': 0 });
      res.end();
    }
  });
  const port = await listen(server);
  const base = `http://127.0.0.1:${port}`;
  return {
    base,
    archivePath,
    requests,
    relayUrl: `tcp://127.0.0.1:${relayPort}`,
    archiveSha256: sha256(archive),
    executableSha256: sha256(program),
    close: () => Promise.all([new Promise((r) => server.close(r)), new Promise((r) => relay.close(r))]),
  };
}

// The closed endpoints, with the rooms section pointing at these fakes and naming their digests.
export function writeRoomEndpoints(home, services) {
  const file = writeClosedEndpoints(home);
  const doc = JSON.parse(fs.readFileSync(file, 'utf8'));
  doc.rooms = {
    ...doc.rooms,
    release_mirror_1: `${services.base}/release`,
    release_mirror_2: '',
    release_mirror_3: '',
    release_mirror_4: '',
    node_list: services.base,
    archive_sha256: services.archiveSha256,
    executable_sha256: services.executableSha256,
  };
  fs.writeFileSync(file, JSON.stringify(doc, null, 2));
  return file;
}
