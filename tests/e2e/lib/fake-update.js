// The maker's update service on loopback, the release packages scripts/package.sh makes and their
// installation as a player installs them, and a package made to fail, for the self-update scenario.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export const MARKER = '.orvel-install';

// A stand-in launcher: started by the update helper, it writes "started" beside itself and ends.
export const STAND_IN = '#!/bin/sh\nprintf \'started %s\\n\' "$*" > "$(dirname "$0")/started"\n';

// A ZIP archive of `entries` ({ name, data, mode, dir }), deflated, with Unix modes kept.
export function zipArchive(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.dir && !entry.name.endsWith('/') ? `${entry.name}/` : entry.name, 'utf8');
    const raw = entry.dir ? Buffer.alloc(0) : Buffer.from(entry.data ?? '');
    const packed = entry.dir ? raw : zlib.deflateRawSync(raw);
    const method = entry.dir ? 0 : 8;
    const crc = zlib.crc32(raw);
    const type = entry.dir ? 0o040000 : 0o100000;
    const mode = type | (entry.mode ?? (entry.dir ? 0o755 : 0o644));

    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4); // version needed
    local.writeUInt16LE(0x0800, 6); // names are UTF-8
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(raw.length, 22);
    local.writeUInt16LE(name.length, 26);
    locals.push(local, name, packed);

    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE((3 << 8) | 20, 4); // made by Unix
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(method, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(raw.length, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(((mode << 16) | (entry.dir ? 0x10 : 0)) >>> 0, 38);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, name);
    offset += local.length + name.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A package no release script makes, for a copy that is to fail: the install folder `folder` with the
// stand-in, the marker, a VERSION file and incompressible bulk (so that a trickled download takes a
// moment), plus `extra` entries inside it.
export function updatePackage({ folder = 'Orvel Launcher', version, bulk = 256 * 1024, extra = [] }) {
  const inside = (name) => `${folder}/${name}`;
  return zipArchive([
    { name: folder, dir: true },
    { name: inside('orvel-launcher'), data: STAND_IN, mode: 0o755 },
    { name: inside(MARKER), data: '' },
    { name: inside('VERSION'), data: version },
    { name: inside('payload.bin'), data: crypto.randomBytes(bulk) },
    ...extra.map((e) => ({ ...e, name: inside(e.name) })),
  ]);
}

// The release archive of `version` that scripts/package.sh makes from the launcher `executable` of the
// build `build` already made, in `out`: its path, its bytes and the SHA-256 the script printed for the
// update service. The script refuses a version that is not the executable's own.
export function releasePackage({ build, executable = 'orvel-launcher', version, out }) {
  const args = ['--from', build, '--executable', executable, '--version', version, '--out', out];
  const printed = execFileSync(path.join(ROOT, 'scripts', 'package.sh'), args, {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const field = (key) => printed.match(new RegExp(`^${key}: (.*)$`, 'm'))?.[1];
  const file = field('package');
  if (!file) throw new Error(`scripts/package.sh printed no package:\n${printed}`);
  return { file, bytes: fs.readFileSync(file), sha256: field('sha256'), printed };
}

// The package installed as the README says: unpacked into `parent`, where it makes "Orvel Launcher".
export function installPackage(file, parent) {
  fs.mkdirSync(parent, { recursive: true });
  execFileSync('unzip', ['-q', file, '-d', parent]);
  const folder = path.join(parent, 'Orvel Launcher');
  return { folder, executable: path.join(folder, 'orvel-launcher') };
}

export const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// Serves GET /api.php?action=version with `answer(base)` (or another status, see answerWith) and the
// package at /pkg/update.zip, sent in pieces with pauses, without byte ranges. `onPackage` runs when
// the package is first asked for; with `holdLast` (a promise) its last piece waits until it settles,
// so that the download is seen running for as long as a scenario needs.
export async function startUpdateService({ answer, zip, piece = 16 * 1024, pauseMs = 20, onPackage, holdLast }) {
  const requests = [];
  const state = { status: 200 };
  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, url: req.url, userAgent: req.headers['user-agent'] });
    if (req.url === '/api.php?action=version' && req.method === 'GET') {
      if (state.status !== 200) {
        res.writeHead(state.status, { 'content-type': 'text/plain' }).end('unavailable');
        return;
      }
      const body = JSON.stringify(answer(service.base));
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) }).end(body);
      return;
    }
    if (req.url === '/pkg/update.zip') {
      if (req.method === 'GET' && onPackage) {
        onPackage();
        onPackage = null;
      }
      res.writeHead(200, { 'content-type': 'application/zip', 'content-length': zip.length });
      if (req.method === 'HEAD') {
        res.end();
        return;
      }
      let at = 0;
      const next = () => {
        if (res.destroyed) return;
        if (at >= zip.length) {
          res.end();
          return;
        }
        const last = at + piece >= zip.length;
        const send = () => {
          res.write(zip.subarray(at, at + piece));
          at += piece;
          setTimeout(next, pauseMs);
        };
        if (last && holdLast) holdLast.then(send);
        else send();
      };
      next();
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const service = {
    base: `http://127.0.0.1:${server.address().port}`,
    requests,
    // Answers the version request with this status from now on (200 restores the answer).
    answerWith(status) {
      state.status = status;
    },
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
  return service;
}

// The processes whose executable is `executable` (a launcher the update helper started), by id.
export function processesRunning(executable) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) === executable) found.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}
