// An ORVEL_ENDPOINTS override that points every outside service at a closed loopback port, so nothing
// a scenario starts can reach the internet.
import fs from 'node:fs';
import path from 'node:path';

const CLOSED = 'http://127.0.0.1:9';

// `overrides` replaces single addresses, section by section ({ update: { service: ... } }).
export function writeClosedEndpoints(home, overrides = {}) {
  const install = Object.fromEntries(
    [
      'launcher_files',
      'data_origin',
      'metadata_origin',
      'manifest_origin',
      'libraries',
      'asset_objects',
      'client_downloads',
      'fabric_meta',
      'fabric_maven',
      'forge_maven',
      'forge_files',
      'neoforge_maven',
      'mirror_base_1',
      'mirror_base_2',
    ].map((key) => [key, `${CLOSED}/${key}`]),
  );
  install.mirror_base_3 = `${CLOSED}/mirror_base_3/maven`;
  const rooms = Object.fromEntries(
    ['release_mirror_1', 'release_mirror_2', 'release_mirror_3', 'release_mirror_4', 'node_list'].map((key) => [
      key,
      `${CLOSED}/${key}`,
    ]),
  );
  const file = path.join(home, 'endpoints.json');
  const assistant = { wiki: `${CLOSED}/wiki` };
  const update = { service: `${CLOSED}/update` };
  const sections = { install, assistant, rooms, update };
  for (const [name, values] of Object.entries(overrides)) Object.assign((sections[name] ??= {}), values);
  fs.writeFileSync(file, JSON.stringify(sections, null, 2));
  return file;
}
