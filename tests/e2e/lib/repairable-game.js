// One version of the stand-in game published on loopback as the version list, the version document,
// the client and its one library, so an installation of it ends in a version that launches. The
// version as a player has it on disk lacks that library, and its own document names a download host
// that is out of reach: the launch cannot fetch the file itself, while installing the version again
// from the list brings it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');
const TIME = '2024-04-23T12:00:00+00:00';
const LIBRARY = 'com/example/absent/1.0/absent-1.0.jar';
// An empty ZIP archive (its end record alone): a jar Java opens without complaint.
const EMPTY_JAR = Buffer.from([0x50, 0x4b, 0x05, 0x06, ...new Array(18).fill(0)]);

function gameDocument(id, { clientUrl, client, libraryUrl, indexUrl, index }) {
  return {
    id,
    type: 'release',
    mainClass: 'orvel.fixture.FixtureGame',
    releaseTime: TIME,
    arguments: { game: ['--username', '${auth_player_name}'], jvm: ['-cp', '${classpath}'] },
    ...(indexUrl ? { assetIndex: { id, url: indexUrl, sha1: sha1(index), size: index.length } } : {}),
    ...(clientUrl ? { downloads: { client: { url: clientUrl, sha1: sha1(client), size: client.length } } } : {}),
    libraries: [{
      name: 'com.example:absent:1.0',
      downloads: { artifact: { path: LIBRARY, url: libraryUrl, sha1: sha1(EMPTY_JAR), size: EMPTY_JAR.length } },
    }],
  };
}

export const libraryPath = (gameDir) => path.join(gameDir, 'libraries', ...LIBRARY.split('/'));

// The version `id` as the player has it: the client there, the library missing, its address closed.
export function installBrokenVersion(gameDir, id, gameJar) {
  const dir = path.join(gameDir, 'versions', id);
  fs.mkdirSync(dir, { recursive: true });
  const document = gameDocument(id, { libraryUrl: `http://127.0.0.1:9/libraries/${LIBRARY}` });
  fs.writeFileSync(path.join(dir, `${id}.json`), JSON.stringify(document));
  fs.copyFileSync(gameJar, path.join(dir, `${id}.jar`));
}

export async function startRepairableGame(id, gameJar) {
  const client = fs.readFileSync(gameJar);
  const index = JSON.stringify({ objects: {} });
  const requests = [];
  let base = '';
  const clientPath = `/data/objects/${sha1(client)}/client.jar`;
  const documentText = () => JSON.stringify(gameDocument(id, {
    clientUrl: `${base}${clientPath}`, client, libraryUrl: `${base}/libs/${LIBRARY}`, indexUrl: `${base}/meta/index/${id}.json`, index,
  }));
  const manifestText = () => JSON.stringify({
    latest: { release: id },
    versions: [{ id, type: 'release', url: `${base}/meta/doc/${id}.json`, time: TIME, releaseTime: TIME, sha1: sha1(documentText()), complianceLevel: 1 }],
  });

  const server = http.createServer((req, res) => {
    const pathname = new URL(req.url, 'http://x').pathname;
    requests.push(pathname);
    const send = (body, type = 'application/octet-stream') =>
      res.writeHead(200, { 'content-type': type, 'content-length': Buffer.byteLength(body) }).end(body);
    if (pathname.endsWith('/version_manifest_v2.json')) return send(manifestText(), 'application/json');
    if (pathname === `/meta/doc/${id}.json`) return send(documentText(), 'application/json');
    if (pathname === `/meta/index/${id}.json`) return send(index, 'application/json');
    if (pathname === clientPath) return send(client);
    if (pathname === `/libs/${LIBRARY}`) return send(EMPTY_JAR);
    return res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  base = `http://127.0.0.1:${port}`;

  return {
    // The installation's addresses, for writeClosedEndpoints' `install` section.
    installEndpoints: () => ({
      manifest_origin: `${base}/manifest`, metadata_origin: `${base}/meta`, data_origin: `${base}/data`,
      mirror_base_1: `${base}/m1`, download_domain: `127.0.0.1:${port}`,
    }),
    requests,
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
