// The settings record's keys as the settings page labels their fields, so a value the back end refuses
// is named the way the player sees it. A key with no field of its own on the page (the signed-in
// account's, the launcher's own bookkeeping) keeps its name.
const LABELS = {
  username: 'settings.playerName',
  max_memory: 'settings.maxMemory',
  java_path: 'settings.javaPath',
  game_dir: 'settings.gameDir',
  java_args: 'settings.javaArgs',
  language: 'settings.language',
  auto_update: 'settings.autoUpdate',
  auto_download_update: 'settings.autoDownloadUpdate',
  auto_restart_update: 'settings.autoRestartUpdate',
  sidebar_visible: 'settings.sidebar',
  theme_color: 'settings.chooseColor',
  curseforge_api_key: 'settings.curseforgeKey',
  ai_enabled: 'ai.enabled',
  ai_provider: 'ai.provider',
  ai_base_url: 'ai.baseUrl',
  ai_api_key: 'ai.apiKey',
  ai_model: 'ai.model',
};

export const settingLabel = (t, key) => (Object.hasOwn(LABELS, key) ? t(LABELS[key]) : key);

// A key as the command bridge names it inside the record it refused ("config.ai_api_key"), or alone.
export const settingPathLabel = (t, path) => settingLabel(t, path.replace(/^config\./, ''));
