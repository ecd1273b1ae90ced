// One small game version on loopback whose client download stops halfway until the test lets it go,
// so a scenario can look at the window while an installation runs. With `clientHost`, the client is
// published on that host instead (a closed port: a download host out of reach while the metadata
// comes through), and the mirror lacks it, as a mirror does that never copied the file.
import crypto from 'node:crypto';
import http from 'node:http';

const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');
const TIME = '2024-04-23T12:00:00+00:00';

export async function startHeldGame(id, { clientHost = null } = {}) {
  const client = Buffer.alloc(256 * 1024, 7);
  let release;
  const released = new Promise((resolve) => (release = resolve));
  let started;
  const startedPromise = new Promise((resolve) => (started = resolve));

  let base = '';
  const index = JSON.stringify({ objects: {} });
  const clientPath = `/data/objects/${sha1(client)}/client.jar`;
  const documentText = () =>
    JSON.stringify({
      id, type: 'release', mainClass: 'net.minecraft.client.main.Main', releaseTime: TIME,
      assetIndex: { id, url: `${base}/meta/index/${id}.json`, sha1: sha1(index), size: index.length },
      downloads: { client: { url: `${clientHost ?? base}${clientPath}`, sha1: sha1(client), size: client.length } },
      libraries: [], arguments: { game: [], jvm: [] },
    });
  const manifestText = () => {
    const doc = documentText();
    return JSON.stringify({
      latest: { release: id },
      versions: [{ id, type: 'release', url: `${base}/meta/doc/${id}.json`, time: TIME, releaseTime: TIME, sha1: sha1(doc), complianceLevel: 1 }],
    });
  };

  const server = http.createServer(async (req, res) => {
    const pathname = new URL(req.url, 'http://x').pathname;
    const json = (text) => res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) }).end(text);
    if (pathname.endsWith('/version_manifest_v2.json')) return json(manifestText());
    if (pathname === `/meta/doc/${id}.json`) return json(documentText());
    if (pathname === `/meta/index/${id}.json`) return json(index);
    if (pathname === clientPath && req.method === 'GET') {
      res.writeHead(200, { 'content-length': client.length });
      res.write(client.subarray(0, client.length / 2));
      started();
      await released;
      return res.end(client.subarray(client.length / 2));
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  base = `http://127.0.0.1:${port}`;

  return {
    // The installation's addresses, for writeClosedEndpoints' `install` section.
    installEndpoints: () => ({
      manifest_origin: `${base}/manifest`, metadata_origin: `${base}/meta`, data_origin: `${clientHost ?? base}/data`,
      mirror_base_1: `${base}/m1`, download_domain: `127.0.0.1:${port}`,
    }),
    // Settles once the client download has begun and stopped halfway.
    started: startedPromise,
    release: () => release(),
    close() {
      release();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
