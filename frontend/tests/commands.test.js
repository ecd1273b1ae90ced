import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as api from '../src/api/index.js';
import { dispatch } from '../src/api/bridge.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';

afterEach(removeFakeShell);

// Every name the back end's dispatcher knows, with its argument keys in its order.
const DISPATCHER = {
  touchbar_set_progress: ['progress'],
  touchbar_update_active_items: ['active'],
  get_versions: [],
  get_local_versions: [],
  download_game: ['config'],
  launch_game: ['version', 'username', 'javaPath', 'maxMemory'],
  open_folder: [],
  open_crash_log_file: [],
  parse_crash_report: [],
  get_fabric_versions: ['version'],
  get_forge_versions: ['version'],
  get_neoforge_versions: ['version'],
  get_config: [],
  save_config: ['config'],
  get_app_version: [],
  mark_changelog_seen: ['version'],
  get_unmoved_folder: [],
  check_for_updates: [],
  self_update_prepare: ['url', 'sha256', 'version'],
  self_update_apply: ['version'],
  get_java_paths: [],
  get_required_java: ['version'],
  start_device_auth: [],
  poll_device_auth: [],
  check_auth_status: [],
  logout: [],
  cancel_download: [],
  search_mods: ['query', 'loader', 'mcVersion', 'source', 'offset', 'limit'],
  check_mod_support: ['projectId', 'versionName', 'source'],
  install_mod: ['projectId', 'versionName', 'source'],
  search_resource_packs: ['query', 'mcVersion', 'offset', 'limit'],
  install_resource_pack: ['projectId', 'versionName'],
  search_shader_packs: ['query', 'mcVersion', 'offset', 'limit'],
  install_shader_pack: ['projectId', 'versionName'],
  open_url: ['url'],
  rename_version: ['oldName', 'newName'],
  delete_version: ['name'],
  get_taken_version_names: [],
  list_mods: ['version'],
  toggle_mod: ['version', 'fileName', 'enabled'],
  delete_mod: ['version', 'fileName'],
  open_mods_folder: ['version'],
  get_offline_uuid: ['username'],
  inspect_modpack: ['path'],
  install_modpack: ['path', 'customVersionName'],
  terracotta_start: [],
  terracotta_status: ['port'],
  terracotta_host: ['port', 'playerName', 'customNodes'],
  terracotta_join: ['port', 'room', 'playerName', 'customNodes'],
  terracotta_stop: [],
  terracotta_back: ['port'],
  is_game_running: [],
  terracotta_nodes_status: ['customNodes'],
  ai_chat: ['messages'],
  ai_execute_file_ops: ['ops'],
  list_ai_models: ['baseUrl', 'apiKey', 'provider'],
  save_background_image: ['base64Data', 'fileName'],
  import_background_media: ['sourcePath'],
  remove_background_image: ['path'],
  download_file: ['url', 'savePath'],
  plugin_open_dir: ['id'],
  plugin_delete: ['id'],
  plugin_set_enabled: ['id', 'enabled'],
  plugin_emit_event: ['event'],
  plugin_ui_event: ['id', 'control', 'event'],
  plugin_page_injects: ['page'],
  plugin_ui_tree: ['id'],
  plugin_list: [],
  music_remove_song: ['playlist', 'filename'],
  music_delete_playlist: ['playlist'],
  music_list: [],
  music_import_folder: ['folder'],
  music_import_paths: ['playlist', 'paths'],
};

const cfg = { username: 'Alex', max_memory: 4096, use_rosetta: false };
const dl = { version: '1.20.1', displayName: '1.20.1-fabric', loader: 'fabric', loaderVersion: '0.15.0', installFabricApi: true };

// export, its parameters, the command it must send, the exact arguments object, and whether the call
// resolves empty ("nothing") instead of with the answer.
const CASES = [
  ['getConfig', [], 'get_config', {}],
  ['saveConfig', [cfg], 'save_config', { config: cfg }],
  ['getAppVersion', [], 'get_app_version', {}],
  ['markChangelogSeen', ['1.0.0-beta.3'], 'mark_changelog_seen', { version: '1.0.0-beta.3' }, 'nothing'],
  ['getUnmovedFolder', [], 'get_unmoved_folder', {}],
  ['openUrl', ['https://example.org/'], 'open_url', { url: 'https://example.org/' }, 'nothing'],
  ['openFolder', [], 'open_folder', {}],
  ['saveBackgroundImage', ['aGVsbG8=', 'bg.png'], 'save_background_image', { base64Data: 'aGVsbG8=', fileName: 'bg.png' }],
  ['importBackgroundMedia', ['/tmp/v.mp4'], 'import_background_media', { sourcePath: '/tmp/v.mp4' }],
  ['removeBackgroundImage', ['/d/bg.png'], 'remove_background_image', { path: '/d/bg.png' }],
  ['setTouchBarProgress', [42.5], 'touchbar_set_progress', { progress: 42.5 }, 'nothing'],
  ['touchbarUpdateActiveItems', [['home', 'settings']], 'touchbar_update_active_items', { active: ['home', 'settings'] }, 'nothing'],
  ['getVersions', [], 'get_versions', {}],
  ['getLocalVersions', [], 'get_local_versions', {}],
  ['getFabricVersions', ['1.20.1'], 'get_fabric_versions', { version: '1.20.1' }],
  ['getForgeVersions', ['1.20.1'], 'get_forge_versions', { version: '1.20.1' }],
  ['getNeoForgeVersions', ['1.21'], 'get_neoforge_versions', { version: '1.21' }],
  ['downloadGame', [dl], 'download_game', { config: dl }, 'nothing'],
  ['cancelDownload', [], 'cancel_download', {}, 'nothing'],
  ['renameVersion', ['a', 'b'], 'rename_version', { oldName: 'a', newName: 'b' }, 'nothing'],
  ['deleteVersion', ['a'], 'delete_version', { name: 'a' }, 'nothing'],
  ['getTakenVersionNames', [], 'get_taken_version_names', {}],
  ['downloadFile', ['https://x/f.zip', '/tmp/f.zip'], 'download_file', { url: 'https://x/f.zip', savePath: '/tmp/f.zip' }],
  ['getRequiredJava', ['1.20.1'], 'get_required_java', { version: '1.20.1' }],
  ['getJavaPaths', [], 'get_java_paths', {}],
  ['launchGame', [{ version: '1.20.1', username: 'Alex' }], 'launch_game', { version: '1.20.1', username: 'Alex' }],
  ['isGameRunning', [], 'is_game_running', {}],
  ['openCrashLogFile', [], 'open_crash_log_file', {}],
  ['parseCrashReport', [], 'parse_crash_report', {}],
  ['getOfflineUuid', ['Alex'], 'get_offline_uuid', { username: 'Alex' }],
  ['startDeviceAuth', [], 'start_device_auth', {}],
  ['pollDeviceAuth', [], 'poll_device_auth', {}],
  ['checkAuthStatus', [], 'check_auth_status', {}],
  ['logout', [], 'logout', {}],
  ['searchMods', [{ query: 'sodium', loader: 'fabric', mcVersion: '1.20.1', source: 'modrinth', offset: 0, limit: 20 }],
    'search_mods', { query: 'sodium', loader: 'fabric', mcVersion: '1.20.1', source: 'modrinth', offset: 0, limit: 20 }],
  ['checkModSupport', ['AANobbMI', '1.20.1-fabric', 'modrinth'], 'check_mod_support', { projectId: 'AANobbMI', versionName: '1.20.1-fabric', source: 'modrinth' }],
  ['installMod', ['AANobbMI', '1.20.1-fabric', 'modrinth'], 'install_mod', { projectId: 'AANobbMI', versionName: '1.20.1-fabric', source: 'modrinth' }],
  ['searchResourcePacks', [{ query: 'faithful', mcVersion: '1.20.1', offset: 20, limit: 20 }], 'search_resource_packs', { query: 'faithful', mcVersion: '1.20.1', offset: 20, limit: 20 }],
  ['installResourcePack', ['p1', 'v1'], 'install_resource_pack', { projectId: 'p1', versionName: 'v1' }],
  ['searchShaderPacks', [{ query: 'bsl', mcVersion: '1.20.1', offset: 0, limit: 10 }], 'search_shader_packs', { query: 'bsl', mcVersion: '1.20.1', offset: 0, limit: 10 }],
  ['installShaderPack', ['p2', 'v1'], 'install_shader_pack', { projectId: 'p2', versionName: 'v1' }],
  ['listMods', ['v1'], 'list_mods', { version: 'v1' }],
  ['toggleMod', ['v1', 'a.jar', false], 'toggle_mod', { version: 'v1', fileName: 'a.jar', enabled: false }, 'nothing'],
  ['deleteMod', ['v1', 'a.jar'], 'delete_mod', { version: 'v1', fileName: 'a.jar' }, 'nothing'],
  ['openModsFolder', ['v1'], 'open_mods_folder', { version: 'v1' }, 'nothing'],
  ['inspectModpack', ['/p.mrpack'], 'inspect_modpack', { path: '/p.mrpack' }],
  ['installModpack', ['/p.mrpack', 'Pack 2'], 'install_modpack', { path: '/p.mrpack', customVersionName: 'Pack 2' }],
  ['terracottaStart', [], 'terracotta_start', {}],
  ['terracottaStatus', [7000], 'terracotta_status', { port: 7000 }],
  ['terracottaHost', [7000, 'Alex', ['n1']], 'terracotta_host', { port: 7000, playerName: 'Alex', customNodes: ['n1'] }],
  ['terracottaJoin', [7000, 'U/ABCD-EFGH', 'Alex', []], 'terracotta_join', { port: 7000, room: 'U/ABCD-EFGH', playerName: 'Alex', customNodes: [] }],
  ['terracottaBack', [7000], 'terracotta_back', { port: 7000 }],
  ['terracottaNodesStatus', [['n1']], 'terracotta_nodes_status', { customNodes: ['n1'] }],
  ['terracottaStop', [], 'terracotta_stop', {}, 'nothing'],
  ['aiChat', [[{ role: 'user', content: 'hi' }]], 'ai_chat', { messages: [{ role: 'user', content: 'hi' }] }],
  ['aiExecuteFileOps', [[{ op: 'delete', path: 'a' }]], 'ai_execute_file_ops', { ops: [{ op: 'delete', path: 'a' }] }],
  ['listAiModels', ['https://api.example', 'k', 'deepseek'], 'list_ai_models', { baseUrl: 'https://api.example', apiKey: 'k', provider: 'deepseek' }],
  ['pluginList', [], 'plugin_list', {}],
  ['pluginUiTree', ['p'], 'plugin_ui_tree', { id: 'p' }],
  ['pluginUiEvent', ['p', 'btn', 'click'], 'plugin_ui_event', { id: 'p', control: 'btn', event: 'click' }],
  ['pluginPageInjects', ['home'], 'plugin_page_injects', { page: 'home' }],
  ['pluginSetEnabled', ['p', true], 'plugin_set_enabled', { id: 'p', enabled: true }],
  ['pluginDelete', ['p'], 'plugin_delete', { id: 'p' }],
  ['pluginOpenDir', ['p'], 'plugin_open_dir', { id: 'p' }],
  ['pluginEmitEvent', ['game_start'], 'plugin_emit_event', { event: 'game_start' }],
  ['musicList', [], 'music_list', {}],
  ['musicImportPaths', ['默认', ['/a.mp3']], 'music_import_paths', { playlist: '默认', paths: ['/a.mp3'] }],
  ['musicImportFolder', ['/music'], 'music_import_folder', { folder: '/music' }],
  ['musicDeletePlaylist', ['默认'], 'music_delete_playlist', { playlist: '默认' }, 'nothing'],
  ['musicRemoveSong', ['默认', 'a.mp3'], 'music_remove_song', { playlist: '默认', filename: 'a.mp3' }, 'nothing'],
  ['checkForUpdates', [], 'check_for_updates', {}],
  ['prepareSelfUpdate', ['https://u/p.zip', 'ab12', '1.0.1'], 'self_update_prepare', { url: 'https://u/p.zip', sha256: 'ab12', version: '1.0.1' }],
  ['applySelfUpdate', ['1.0.1'], 'self_update_apply', { version: '1.0.1' }, 'nothing'],
];

describe('command wrappers', () => {
  it.each(CASES)('%s sends %s with exactly its argument keys', async (name, params, cmd, args, resolves) => {
    const answer = { answer: cmd };
    const shell = installFakeShell({ [cmd]: () => answer });
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const result = await api[name](...params);
    expect(shell.calls).toHaveLength(1);
    expect(shell.calls[0].cmd).toBe(cmd);
    expect(shell.calls[0].args).toEqual(args);
    expect(Object.keys(shell.calls[0].args)).toEqual(Object.keys(args));
    for (const key of Object.keys(args)) expect(DISPATCHER[cmd]).toContain(key);
    if (resolves === 'nothing') expect(result).toBeUndefined();
    else expect(result).toEqual(answer);
  });

  it('covers every command the dispatcher knows, each once', () => {
    const sent = CASES.map((c) => c[2]);
    expect(new Set(sent).size).toBe(sent.length);
    expect([...sent].sort()).toEqual(Object.keys(DISPATCHER).sort());
  });

  it('names exactly the commands of the back end table, in its order', () => {
    // The back end's list of command names, read from its source: a name only one side knows
    // would be refused as an unknown command at run time.
    const source = readFileSync(
      resolve(dirname(fileURLToPath(import.meta.url)), '../../src/core/command_table.cpp'), 'utf8');
    const table = source.match(/COMMAND_NAMES\s*=\s*\{([^}]*)\}/);
    expect(table).not.toBeNull();
    const names = [...table[1].matchAll(/"([a-z0-9_]+)"/g)].map((m) => m[1]);
    expect(names.length).toBeGreaterThan(0);
    expect(Object.keys(DISPATCHER)).toEqual(names);
  });

  it('keeps the argument order of the dispatcher table', () => {
    for (const [, , cmd, args] of CASES) {
      const keys = Object.keys(args);
      const order = DISPATCHER[cmd].filter((k) => keys.includes(k));
      expect(keys, cmd).toEqual(order);
    }
  });

  it('rejects with the back end message unchanged and catches nothing', async () => {
    installFakeShell({ delete_version: () => { throw '删除版本失败: 版本不存在'; } });
    await expect(api.deleteVersion('nope')).rejects.toBe('删除版本失败: 版本不存在');
  });

  it('launchGame passes the optional Java path and memory through unchanged', async () => {
    const shell = installFakeShell({ launch_game: () => null });
    const options = { version: '1.20.1', username: 'Alex', javaPath: null, maxMemory: 4096 };
    await api.launchGame(options);
    expect(shell.calls[0].args).toEqual(options);
    expect(Object.keys(shell.calls[0].args)).toEqual(Object.keys(options));
  });

  it.each([
    ['searchMods', 'search_mods', ['query', 'loader', 'mcVersion', 'source', 'offset', 'limit']],
    ['searchResourcePacks', 'search_resource_packs', ['query', 'mcVersion', 'offset', 'limit']],
    ['searchShaderPacks', 'search_shader_packs', ['query', 'mcVersion', 'offset', 'limit']],
  ])('%s sends only its listed keys out of a larger object', async (name, cmd, keys) => {
    const shell = installFakeShell({ [cmd]: () => [] });
    const params = { limit: 20, offset: 40, source: 'curseforge', mcVersion: '1.20.1', loader: 'forge', query: 'jei', page: 3, sort: 'downloads' };
    await api[name](params);
    expect(Object.keys(shell.calls[0].args)).toEqual(keys);
    for (const key of keys) expect(shell.calls[0].args[key]).toBe(params[key]);
  });
});

describe('downloadGame', () => {
  it('two installations at once: each callback sees only its own payloads and the unnamed ones', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const finish = {};
    installFakeShell({
      download_game: ({ config }) => new Promise((resolve) => { finish[config.displayName] = resolve; }),
    });
    const seenA = [];
    const seenB = [];
    const a = api.downloadGame({ ...dl, displayName: 'A' }, (p) => seenA.push(p));
    const b = api.downloadGame({ ...dl, displayName: 'B' }, (p) => seenB.push(p));
    await settle();
    dispatch('download-progress', { name: 'A', progress: 10 });
    dispatch('download-progress', { name: 'B', progress: 20 });
    dispatch('download-progress', { progress: 30, stage: '下载资源' });
    dispatch('download-progress', { name: 7, progress: 40 });
    finish.A(null);
    await a;
    dispatch('download-progress', { name: 'A', progress: 100 });
    dispatch('download-progress', { name: 'B', progress: 50 });
    finish.B(null);
    await b;
    dispatch('download-progress', { name: 'B', progress: 100 });
    expect(seenA.map((p) => p.progress)).toEqual([10, 30, 40]);
    expect(seenB.map((p) => p.progress)).toEqual([20, 30, 40, 50]);
  });

  it('removes its listener when the installation fails, and rejects with the message', async () => {
    installFakeShell({ download_game: () => { throw '安装已取消'; } });
    const seen = vi.fn();
    await expect(api.downloadGame({ ...dl }, seen)).rejects.toBe('安装已取消');
    dispatch('download-progress', { name: dl.displayName, progress: 5 });
    expect(seen).not.toHaveBeenCalled();
  });
});

describe('event functions', () => {
  it.each([
    ['listenDownloadProgress', 'download-progress'],
    ['listenDownloadFileProgress', 'download-file-progress'],
    ['listenLaunchStatus', 'launch-status'],
    ['listenSelfUpdateStage', 'self-update-stage'],
    ['listenTouchBarAction', 'touchbar-action'],
  ])('%s resolves with the remover of a %s listener', async (name, event) => {
    const seen = [];
    const off = await api[name]((p) => seen.push(p));
    dispatch(event, 'first');
    off();
    dispatch(event, 'second');
    expect(seen).toEqual(['first']);
  });

  it('rejects when the listener cannot be registered', async () => {
    await expect(api.listenLaunchStatus(undefined)).rejects.toBeInstanceOf(TypeError);
  });
});

describe('helpers', () => {
  it.each([
    [{}, false],
    [{ ok: null }, false],
    [{ ok: 0 }, false],
    [{ ok: 'false' }, false],
    [{ ok: true }, false],
    [null, false],
    [{ ok: false }, true],
  ])('nodeDefinitelyDown(%j) is %s', (status, expected) => {
    expect(api.nodeDefinitelyDown(status)).toBe(expected);
  });

  it('getIconUrl points into the embedded icons', async () => {
    await expect(api.getIconUrl('release.png')).resolves.toBe('./icons/release.png');
  });

  it('closeMainWindow asks the shell to close the window', async () => {
    const shell = installFakeShell({});
    await expect(api.closeMainWindow()).resolves.toBeUndefined();
    expect(shell.shellCalls).toEqual([{ cmd: 'close', args: {} }]);
    expect(shell.calls).toEqual([]);
  });
});
