// Modrinth, CurseForge, their file host and the game's download services on one loopback server, for
// the content scenarios: searches answered from a table of projects, each project's versions with
// their required dependencies, the files behind them, a small game version the installation can
// fetch, and modpack archives written here. Answers have the services' shapes, and CurseForge refuses
// what the service refuses (no key, a lookup body other than the documented one); every request is
// recorded, with its body.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');

// `projects`: { id: { title, description, loaders, versions: [game versions], file, content, deps, gone } }
// (`gone`: the version lists the file, the file host answers 404 for it)
// `game`: the game version ids the manifest lists.
// `loaders`: { fabric: [loader versions], quilt: [loader versions] } served for every game version.
// `curseforge`: { numeric id: { name, summary, downloads, files: { numeric file id: file name } } }
export async function startContentServices({ projects = {}, game = [], loaders = {}, curseforge = {} } = {}) {
  const requests = [];
  const routes = new Map();
  // Paths whose answers wait for a test to let them go.
  const gates = new Map();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const request = { method: req.method, path: url.pathname, query: url.search, headers: req.headers, body: Buffer.concat(chunks).toString('utf8') };
      requests.push(request);
      const route = routes.get(url.pathname) ?? prefixRoute(url.pathname);
      if (!route) {
        res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
        return;
      }
      const send = () => {
        const answer = route(url, request);
        const body = Buffer.isBuffer(answer.body) ? answer.body : Buffer.from(answer.body);
        res.writeHead(answer.status ?? 200, { 'content-type': answer.type ?? 'application/octet-stream', 'content-length': body.length });
        res.end(req.method === 'HEAD' ? undefined : body);
      };
      const gate = gates.get(url.pathname);
      if (gate) gate.then(send);
      else send();
    });
  });
  const prefixes = [];
  function prefixRoute(pathname) {
    const hit = prefixes.find(([prefix]) => pathname.startsWith(prefix));
    return hit ? (url) => hit[1](url, pathname.slice(hit[0].length)) : null;
  }
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  const base = `http://127.0.0.1:${port}`;
  const json = (value, status = 200) => ({ body: JSON.stringify(value), type: 'application/json', status });
  const file = (bytes) => () => ({ body: bytes });

  // ---- Modrinth ----
  const fileUrl = (id, name) => `${base}/cdn/data/${id}/versions/v1/${encodeURIComponent(name)}`;
  for (const [id, p] of Object.entries(projects)) {
    const bytes = Buffer.from(p.content ?? `the bytes of ${p.file}`);
    if (!p.gone) routes.set(new URL(fileUrl(id, p.file)).pathname, file(bytes));
    p.bytes = bytes;
  }
  const hitOf = (id, p) => ({
    project_id: id, project_type: 'mod', slug: id, author: 'someone', title: p.title, description: p.description ?? '',
    categories: [...(p.loaders ?? []), 'utility'], display_categories: p.loaders ?? [], versions: p.versions ?? [],
    downloads: p.downloads ?? 1234567, follows: 10, icon_url: '', date_created: '2023-01-01T00:00:00.000000Z',
    date_modified: p.updated ?? '2024-05-01T10:00:00.000000Z', latest_version: 'v1', license: 'MIT',
    client_side: 'required', server_side: 'optional', gallery: [], featured_gallery: null, color: 1234,
  });
  routes.set('/modrinth/v2/search', (url) => {
    const words = (url.searchParams.get('query') ?? '').toLowerCase();
    const offset = Number(url.searchParams.get('offset') ?? 0);
    const limit = Number(url.searchParams.get('limit') ?? 10);
    const facets = url.searchParams.get('facets') ?? '';
    const kind = facets.includes('project_type:mod') ? 'mod' : 'pack';
    const hits = Object.entries(projects)
      .filter(([, p]) => (p.kind ?? 'mod') === kind && (!words || p.title.toLowerCase().includes(words)))
      .map(([id, p]) => hitOf(id, p));
    return json({ hits: hits.slice(offset, offset + limit), offset, limit, total_hits: hits.length });
  });
  prefixes.push(['/modrinth/v2/project/', (url, rest) => {
    const id = decodeURIComponent(rest.replace(/\/version$/, ''));
    const p = projects[id];
    if (!p) return json([], 404);
    return json([
      {
        id: `${id}-v1`, project_id: id, name: `${p.title} 1.0`, version_number: '1.0', version_type: 'release',
        status: 'listed', game_versions: p.versions ?? [], loaders: p.loaders ?? [],
        files: [{ hashes: { sha1: sha1(p.bytes), sha512: '' }, url: fileUrl(id, p.file), filename: p.file, primary: true, size: p.bytes.length, file_type: null }],
        dependencies: (p.deps ?? []).map((dep) => ({ version_id: null, project_id: dep, file_name: null, dependency_type: 'required' })),
      },
    ]);
  }]);
  // The hash lookup answers only the hashes it knows; these fakes know none of the player's files.
  routes.set('/modrinth/v2/version_files', () => json({}));
  routes.set('/modrinth/v2/projects', (url) => {
    const ids = JSON.parse(url.searchParams.get('ids') ?? '[]');
    return json(ids.filter((id) => projects[id]).map((id) => ({ id, title: projects[id].title })));
  });

  // ---- CurseForge, in the shapes its API documents ----
  // Without the x-api-key header the service answers 403 with an empty body. Its two lookups by POST
  // take a JSON object: /v1/mods/files {"fileIds": [ids]}, /v1/mods {"modIds": [ids], "filterPcOnly":
  // optional boolean}; any other body (not sent as JSON, not an object, the list missing or holding
  // anything but 32-bit whole numbers) is refused with 400. Both answer {"data": [...]} holding only
  // what they know among the ids asked for.
  const forbidden = () => ({ body: '', status: 403 });
  const keyed = (handler) => (url, request) => (request.headers['x-api-key'] ? handler(url, request) : forbidden());
  const lookupIds = (request, listKey) => {
    if (!/^application\/json\b/i.test(request.headers['content-type'] ?? '')) return null;
    let body;
    try {
      body = JSON.parse(request.body);
    } catch {
      return null;
    }
    if (body === null || typeof body !== 'object' || Array.isArray(body) || !Array.isArray(body[listKey])) return null;
    if (listKey === 'modIds' && body.filterPcOnly != null && typeof body.filterPcOnly !== 'boolean') return null;
    const ids = body[listKey];
    return ids.every((id) => Number.isInteger(id) && id >= -(2 ** 31) && id < 2 ** 31) ? ids : null;
  };
  const cfMod = (id, p) => ({
    id: Number(id), gameId: 432, name: p.name, slug: p.name.toLowerCase().replace(/[^a-z0-9]+/g, '-'),
    links: { websiteUrl: `https://www.curseforge.com/minecraft/mc-mods/${id}`, wikiUrl: '', issuesUrl: '', sourceUrl: '' },
    summary: p.summary ?? '', status: 4, downloadCount: p.downloads ?? 1000, isFeatured: false, primaryCategoryId: 423,
    categories: [], classId: p.classId ?? 6, authors: [{ id: 1, name: 'someone', url: 'https://www.curseforge.com/members/someone' }],
    logo: null, screenshots: [], mainFileId: Number(Object.keys(p.files ?? {})[0] ?? 0), latestFiles: [], latestFilesIndexes: [],
    latestEarlyAccessFilesIndexes: [], dateCreated: '2023-01-01T00:00:00.000Z', dateModified: p.updated ?? '2024-05-01T10:00:00.000Z',
    dateReleased: '2024-05-01T10:00:00.000Z', allowModDistribution: true, gamePopularityRank: 100, isAvailable: true, thumbsUpCount: 0,
  });
  const edgeUrl = (fileId, fileName) => `${base}/edge/files/${fileId}/${encodeURIComponent(fileName)}`;
  const cfBytes = (fileName) => Buffer.from(`the bytes of ${fileName}`);
  for (const p of Object.values(curseforge))
    for (const [fileId, fileName] of Object.entries(p.files ?? {})) routes.set(new URL(edgeUrl(fileId, fileName)).pathname, file(cfBytes(fileName)));
  routes.set('/curseforge/v1/mods/search', keyed((url) => {
    const words = (url.searchParams.get('searchFilter') ?? '').toLowerCase();
    const index = Number(url.searchParams.get('index') ?? 0);
    const pageSize = Number(url.searchParams.get('pageSize') ?? 50);
    const hits = Object.entries(curseforge).filter(([, p]) => !words || p.name.toLowerCase().includes(words)).map(([id, p]) => cfMod(id, p));
    const data = hits.slice(index, index + pageSize);
    return json({ data, pagination: { index, pageSize, resultCount: data.length, totalCount: hits.length } });
  }));
  routes.set('/curseforge/v1/mods', keyed((url, request) => {
    const ids = request.method === 'POST' ? lookupIds(request, 'modIds') : null;
    if (!ids) return { body: '', status: request.method === 'POST' ? 400 : 404 };
    return json({ data: ids.filter((id) => curseforge[id]).map((id) => cfMod(id, curseforge[id])) });
  }));
  routes.set('/curseforge/v1/mods/files', keyed((url, request) => {
    const ids = request.method === 'POST' ? lookupIds(request, 'fileIds') : null;
    if (!ids) return { body: '', status: request.method === 'POST' ? 400 : 404 };
    const data = [];
    for (const [modId, p] of Object.entries(curseforge))
      for (const [fileId, fileName] of Object.entries(p.files ?? {}))
        if (ids.includes(Number(fileId))) {
          const bytes = cfBytes(fileName);
          data.push({
            id: Number(fileId), gameId: 432, modId: Number(modId), isAvailable: true, displayName: fileName, fileName,
            releaseType: 1, fileStatus: 4, hashes: [{ value: sha1(bytes), algo: 1 }], fileDate: '2024-05-01T10:00:00.000Z',
            fileLength: bytes.length, downloadCount: 10, downloadUrl: edgeUrl(fileId, fileName),
            gameVersions: [], sortableGameVersions: [], dependencies: [], fileFingerprint: 1, modules: [],
          });
        }
    return json({ data });
  }));

  // ---- the game: a small version on the official origins and the first mirror base ----
  const manifest = { latest: { release: game[0] ?? '' }, versions: [] };
  for (const id of game) {
    const client = Buffer.from(`client of ${id} `.repeat(2000));
    const clientSha1 = sha1(client);
    routes.set(`/data/v1/objects/${clientSha1}/client.jar`, file(client));
    const index = JSON.stringify({ objects: {} });
    for (const place of ['meta', 'm1']) routes.set(`/${place}/v1/packages/index/${id}.json`, () => ({ body: index, type: 'application/json' }));
    const document = JSON.stringify({
      id, type: 'release', mainClass: 'net.minecraft.client.main.Main', releaseTime: '2024-04-23T12:00:00+00:00',
      assetIndex: { id, url: `${base}/meta/v1/packages/index/${id}.json`, sha1: sha1(index), size: index.length },
      downloads: { client: { url: `${base}/data/v1/objects/${clientSha1}/client.jar`, sha1: clientSha1, size: client.length } },
      libraries: [], arguments: { game: [], jvm: [] },
    });
    for (const place of ['meta', 'm1']) routes.set(`/${place}/v1/packages/doc/${id}.json`, () => ({ body: document, type: 'application/json' }));
    manifest.versions.push({
      id, type: 'release', url: `${base}/meta/v1/packages/doc/${id}.json`, time: '2024-04-23T12:00:00+00:00',
      releaseTime: '2024-04-23T12:00:00+00:00', sha1: sha1(document), complianceLevel: 1,
    });
  }
  for (const place of ['manifest', 'm1']) routes.set(`/${place}/mc/game/version_manifest_v2.json`, () => json(manifest));

  // ---- the loaders: Fabric's and Quilt's metadata services and repositories, in their own shapes ----
  const mavenPath = (coordinate) => {
    const [group, artifact, version] = coordinate.split(':');
    return `${group.replaceAll('.', '/')}/${artifact}/${version}/${artifact}-${version}.jar`;
  };
  const publishLibrary = (repository, coordinate) => {
    const bytes = Buffer.from(`jar of ${coordinate}`);
    routes.set(`/${repository}/${mavenPath(coordinate)}`, file(bytes));
    routes.set(`/${repository}/${mavenPath(coordinate)}.sha1`, () => ({ body: sha1(bytes), type: 'text/plain' }));
  };
  for (const id of game) {
    for (const loader of loaders.fabric ?? []) {
      routes.set(`/fabric-meta/v2/versions/loader/${id}`, () => json((loaders.fabric ?? []).map((v) => ({
        loader: { separator: '.', build: 1, maven: `net.fabricmc:fabric-loader:${v}`, version: v, stable: true },
        intermediary: { maven: `net.fabricmc:intermediary:${id}`, version: id, stable: true },
        launcherMeta: { version: 1 },
      }))));
      // The service names the intermediary mappings only at the top of its answer, never among
      // launcherMeta's libraries.
      const common = ['net.fabricmc:sponge-mixin:0.12.5+mixin.0.8.5', 'org.ow2.asm:asm:9.6'];
      publishLibrary('fabric-maven', `net.fabricmc:fabric-loader:${loader}`);
      publishLibrary('fabric-maven', `net.fabricmc:intermediary:${id}`);
      for (const c of common) publishLibrary('fabric-maven', c);
      const entry = (name) => ({ name, url: 'https://maven.fabricmc.net/' });
      routes.set(`/fabric-meta/v2/versions/loader/${id}/${loader}`, () => json({
        loader: { separator: '.', build: 1, maven: `net.fabricmc:fabric-loader:${loader}`, version: loader, stable: true },
        intermediary: { maven: `net.fabricmc:intermediary:${id}`, version: id, stable: true },
        launcherMeta: {
          version: 2, min_java_version: 8,
          libraries: { client: [], common: common.map(entry), server: [], development: [entry('io.github.llamalad7:mixinextras-fabric:0.4.1')] },
          mainClass: { client: 'net.fabricmc.loader.impl.launch.knot.KnotClient', server: 'net.fabricmc.loader.impl.launch.knot.KnotServer' },
        },
      }));
    }
    for (const loader of loaders.quilt ?? []) {
      routes.set(`/quilt-meta/v3/versions/loader/${id}`, () => json((loaders.quilt ?? []).map((v) => ({
        loader: { separator: '.', build: 0, maven: `org.quiltmc:quilt-loader:${v}`, version: v },
        hashed: { maven: `org.quiltmc:hashed:${id}`, version: id },
        intermediary: { maven: `net.fabricmc:intermediary:${id}`, version: id },
        launcherMeta: { version: 1 },
      }))));
      // Quilt's profile names the public repositories; the launcher fetches from the configured ones.
      const libraries = [
        ['quilt-maven', `org.quiltmc:hashed:${id}`, 'https://maven.quiltmc.org/repository/release/'],
        ['fabric-maven', `net.fabricmc:intermediary:${id}`, 'https://maven.fabricmc.net/'],
        ['quilt-maven', `org.quiltmc:quilt-loader:${loader}`, 'https://maven.quiltmc.org/repository/release/'],
        ['fabric-maven', 'net.fabricmc:sponge-mixin:0.12.5+mixin.0.8.5', 'https://maven.fabricmc.net/'],
      ];
      for (const [repository, name] of libraries) publishLibrary(repository, name);
      routes.set(`/quilt-meta/v3/versions/loader/${id}/${loader}/profile/json`, () => json({
        id: `quilt-loader-${loader}-${id}`, inheritsFrom: id, type: 'release', arguments: { game: [] },
        libraries: libraries.map(([, name, url]) => ({ name, url })),
        releaseTime: '2024-05-26T20:41:05+00:00', time: '2024-05-26T20:41:05+00:00',
        mainClass: 'org.quiltmc.loader.impl.launch.knot.KnotClient',
      }));
    }
  }

  return {
    base,
    requests,
    // The ORVEL_ENDPOINTS override pointing the installation and the content library here.
    endpointsFile(home) {
      const install = {
        launcher_files: `${base}/launcher`, data_origin: `${base}/data`, metadata_origin: `${base}/meta`,
        manifest_origin: `${base}/manifest`, download_domain: `127.0.0.1:${port}`, libraries: `${base}/libraries`,
        asset_objects: `${base}/resources`, client_downloads: `${base}/client-dl`, fabric_meta: `${base}/fabric-meta`,
        fabric_maven: `${base}/fabric-maven`, quilt_meta: `${base}/quilt-meta`, quilt_maven: `${base}/quilt-maven`,
        forge_maven: `${base}/forge-maven`, forge_files: `${base}/forge-files`,
        neoforge_maven: `${base}/neoforge-maven`, modrinth_api: `${base}/modrinth`,
        mirror_base_1: `${base}/m1`, mirror_base_2: `${base}/m2`, mirror_base_3: `${base}/m3/maven`,
      };
      const content = {
        modrinth_api: `${base}/modrinth`, modrinth_primary: `${base}/cdn`, modrinth_raw: `${base}/raw`,
        modrinth_alternate: `${base}/alt`, curseforge_api: `${base}/curseforge`, curseforge_edge: `${base}/edge`,
        curseforge_media: `${base}/media`, fabric_meta: `${base}/fabric-meta`, quilt_meta: `${base}/quilt-meta`,
        forge_maven: `${base}/forge-maven`, neoforge_maven: `${base}/neoforge-maven`,
      };
      const target = path.join(home, 'content-endpoints.json');
      const closed = 'http://127.0.0.1:9';
      const rooms = Object.fromEntries(
        ['release_mirror_1', 'release_mirror_2', 'release_mirror_3', 'release_mirror_4', 'node_list'].map((key) => [key, `${closed}/${key}`]),
      );
      const update = { service: `${closed}/update` };
      fs.writeFileSync(target, JSON.stringify({ install, content, assistant: { wiki: `${base}/wiki` }, rooms, update }, null, 2));
      return target;
    },
    // Holds back every answer at `pathname` until the function it returns is called, so a scenario
    // can look at an installation half done.
    hold(pathname) {
      let release;
      gates.set(pathname, new Promise((resolve) => (release = resolve)));
      return () => {
        gates.delete(pathname);
        release();
      };
    },
    // Serves `bytes` at a path of the file host and answers its address.
    hostFile(pathname, bytes) {
      routes.set(pathname, file(Buffer.from(bytes)));
      return `${base}${pathname}`;
    },
    sha1,
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A ZIP archive of stored entries: { name: text or bytes }.
export function storedZip(entries) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, content] of Object.entries(entries)) {
    const data = Buffer.isBuffer(content) ? content : Buffer.from(content);
    const nameBytes = Buffer.from(name);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // names are UTF-8
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    locals.push(local, nameBytes, data);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(centrals.length / 2, 8);
  end.writeUInt16LE(centrals.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}
