// One function per back-end command, one per event the pages follow, and a few small helpers. Pages
// call these by name and never spell a command themselves. Argument keys are the camelCase keys the
// back end decodes; a failure rejects with the back end's message text unchanged and nothing is caught.
import { invoke, invokeShell, listen } from './bridge.js';

// Commands whose answer means nothing to the page resolve empty once the back end has answered.
async function run(cmd, args) {
  await invoke(cmd, args);
}

// Copies the listed keys, in the listed order, out of a caller's object; keys it lacks stay out.
function pick(source, keys) {
  const out = {};
  for (const key of keys) {
    if (source != null && source[key] !== undefined) out[key] = source[key];
  }
  return out;
}

// Application core
export const getConfig = () => invoke('get_config', {});
export const saveConfig = (config) => invoke('save_config', { config });
export const getAppVersion = () => invoke('get_app_version', {});
export const markChangelogSeen = (version) => run('mark_changelog_seen', { version });
// The earlier version's folder that start-up could not move ({ path, target, cause }), or null.
export const getUnmovedFolder = () => invoke('get_unmoved_folder', {});
export const openUrl = (url) => run('open_url', { url });
export const openFolder = () => invoke('open_folder', {});
export const saveBackgroundImage = (base64Data, fileName) =>
  invoke('save_background_image', { base64Data, fileName });
export const importBackgroundMedia = (sourcePath) => invoke('import_background_media', { sourcePath });
export const removeBackgroundImage = (path) => invoke('remove_background_image', { path });
export const setTouchBarProgress = (progress) => run('touchbar_set_progress', { progress });
export const touchbarUpdateActiveItems = (active) => run('touchbar_update_active_items', { active });

// Game installation
export const getVersions = () => invoke('get_versions', {});
export const getLocalVersions = () => invoke('get_local_versions', {});
// Every name under versions/, listed or not: the names a new version cannot take.
export const getTakenVersionNames = () => invoke('get_taken_version_names', {});
export const getFabricVersions = (version) => invoke('get_fabric_versions', { version });
export const getForgeVersions = (version) => invoke('get_forge_versions', { version });
export const getNeoForgeVersions = (version) => invoke('get_neoforge_versions', { version });
export const cancelDownload = () => run('cancel_download', {});
export const renameVersion = (oldName, newName) => run('rename_version', { oldName, newName });
export const deleteVersion = (name) => run('delete_version', { name });
export const downloadFile = (url, savePath) => invoke('download_file', { url, savePath });

// Installs a game version. With a progress callback, `download-progress` payloads reach it while the
// installation runs, except those named after another installation (several may run at once); payloads
// without a text `name` always pass. The listener is removed whether the command succeeds or fails.
export async function downloadGame(config, onProgress) {
  let unlisten = null;
  if (typeof onProgress === 'function') {
    unlisten = listen('download-progress', (payload) => {
      if (payload && typeof payload.name === 'string' && payload.name !== config?.displayName) return;
      onProgress(payload);
    });
  }
  try {
    await invoke('download_game', { config });
    console.log('[downloadGame] invoke 返回成功', config?.displayName);
  } finally {
    if (unlisten) unlisten();
  }
}

// Game launch
export const getRequiredJava = (version) => invoke('get_required_java', { version });
export const getJavaPaths = () => invoke('get_java_paths', {});
// Passes the caller's object unchanged: `version`, `username`, and optionally `javaPath`, `maxMemory`.
export const launchGame = (options) => invoke('launch_game', options);
export const isGameRunning = () => invoke('is_game_running', {});
export const openCrashLogFile = () => invoke('open_crash_log_file', {});
export const parseCrashReport = () => invoke('parse_crash_report', {});
export const getOfflineUuid = (username) => invoke('get_offline_uuid', { username });

// Microsoft accounts
export const startDeviceAuth = () => invoke('start_device_auth', {});
export const pollDeviceAuth = () => invoke('poll_device_auth', {});
export const checkAuthStatus = () => invoke('check_auth_status', {});
export const logout = () => invoke('logout', {});

// Content library
export const searchMods = (params) =>
  invoke('search_mods', pick(params, ['query', 'loader', 'mcVersion', 'source', 'offset', 'limit']));
export const checkModSupport = (projectId, versionName, source) =>
  invoke('check_mod_support', { projectId, versionName, source });
export const installMod = (projectId, versionName, source) =>
  invoke('install_mod', { projectId, versionName, source });
export const searchResourcePacks = (params) =>
  invoke('search_resource_packs', pick(params, ['query', 'mcVersion', 'offset', 'limit']));
export const installResourcePack = (projectId, versionName) =>
  invoke('install_resource_pack', { projectId, versionName });
export const searchShaderPacks = (params) =>
  invoke('search_shader_packs', pick(params, ['query', 'mcVersion', 'offset', 'limit']));
export const installShaderPack = (projectId, versionName) =>
  invoke('install_shader_pack', { projectId, versionName });
export const listMods = (version) => invoke('list_mods', { version });
export const toggleMod = (version, fileName, enabled) => run('toggle_mod', { version, fileName, enabled });
export const deleteMod = (version, fileName) => run('delete_mod', { version, fileName });
export const openModsFolder = (version) => run('open_mods_folder', { version });
export const inspectModpack = (path) => invoke('inspect_modpack', { path });
export const installModpack = (path, customVersionName) =>
  invoke('install_modpack', { path, customVersionName });

// Multiplayer rooms
export const terracottaStart = () => invoke('terracotta_start', {});
export const terracottaStatus = (port) => invoke('terracotta_status', { port });
export const terracottaHost = (port, playerName, customNodes) =>
  invoke('terracotta_host', { port, playerName, customNodes });
export const terracottaJoin = (port, room, playerName, customNodes) =>
  invoke('terracotta_join', { port, room, playerName, customNodes });
export const terracottaBack = (port) => invoke('terracotta_back', { port });
export const terracottaNodesStatus = (customNodes) => invoke('terracotta_nodes_status', { customNodes });
export const terracottaStop = () => run('terracotta_stop', {});

// AI assistant
export const aiChat = (messages) => invoke('ai_chat', { messages });
export const aiExecuteFileOps = (ops) => invoke('ai_execute_file_ops', { ops });
export const listAiModels = (baseUrl, apiKey, provider) => invoke('list_ai_models', { baseUrl, apiKey, provider });

// Plugins
export const pluginList = () => invoke('plugin_list', {});
export const pluginUiTree = (id) => invoke('plugin_ui_tree', { id });
export const pluginUiEvent = (id, control, event) => invoke('plugin_ui_event', { id, control, event });
export const pluginPageInjects = (page) => invoke('plugin_page_injects', { page });
export const pluginSetEnabled = (id, enabled) => invoke('plugin_set_enabled', { id, enabled });
export const pluginDelete = (id) => invoke('plugin_delete', { id });
export const pluginOpenDir = (id) => invoke('plugin_open_dir', { id });
export const pluginEmitEvent = (event) => invoke('plugin_emit_event', { event });

// Music
export const musicList = () => invoke('music_list', {});
export const musicImportPaths = (playlist, paths) => invoke('music_import_paths', { playlist, paths });
export const musicImportFolder = (folder) => invoke('music_import_folder', { folder });
export const musicDeletePlaylist = (playlist) => run('music_delete_playlist', { playlist });
export const musicRemoveSong = (playlist, filename) => run('music_remove_song', { playlist, filename });

// Self-update
export const checkForUpdates = () => invoke('check_for_updates', {});
export const prepareSelfUpdate = (url, sha256, version) => invoke('self_update_prepare', { url, sha256, version });
export const applySelfUpdate = (version) => run('self_update_apply', { version });

// Events. Each resolves with the function that removes its listener; the callback gets the payload
// unchanged.
export const listenDownloadProgress = async (callback) => listen('download-progress', callback);
export const listenDownloadFileProgress = async (callback) => listen('download-file-progress', callback);
export const listenLaunchStatus = async (callback) => listen('launch-status', callback);
export const listenSelfUpdateStage = async (callback) => listen('self-update-stage', callback);
export const listenTouchBarAction = async (callback) => listen('touchbar-action', callback);

// Helpers that call no command.
export const getIconUrl = async (fileName) => `./icons/${fileName}`;
// A relay node counts as down only when its status says so outright; no answer is not "down".
export const nodeDefinitelyDown = (status) => status != null && status.ok === false;
export const closeMainWindow = async () => {
  await invokeShell('close', {});
};
// Puts a text on the system clipboard through the shell; rejects when the clipboard refuses it.
export const writeClipboardText = async (text) => {
  await invokeShell('write_clipboard', { text });
};
