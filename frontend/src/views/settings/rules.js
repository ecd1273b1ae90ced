// The settings page's rules, free of the page itself: what each field shows for the record it read,
// the lists it offers, and the small text functions of the version label, the AI provider and the
// downloader.
import { PAGE_ENTRIES, SETTINGS_ENTRY } from '../../frame/sidebar.js';

export const DEFAULT_JAVA_PATH = '/usr/bin/java';
export const DEFAULT_THEME_COLOR = '#ffffff';

export const THEME_COLORS = [
  '#ffffff', '#e94560', '#ff6b6b', '#feca57', '#48dbfb', '#1dd1a1', '#5f27cd', '#ff9ff3', '#54a0ff', '#00d2d3', '#ff9f43',
];

export const BACKGROUND_EXTENSIONS = {
  pictures: ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'avif', 'gif'],
  videos: ['mp4', 'm4v', 'mov', 'webm', 'ogv', 'mkv'],
};

// The sidebar's page keys, in the sidebar's order, each with a switch; settings is always shown.
export const SIDEBAR_KEYS = [...PAGE_ENTRIES.map((e) => e.key), SETTINGS_ENTRY.key];

// Each provider's public API root with the path its OpenAI-compatible (or Anthropic) service sits at.
export const AI_PROVIDER_PRESETS = [
  { value: 'deepseek', label: 'DeepSeek', baseUrl: 'https://api.deepseek.com', model: 'deepseek-chat' },
  { value: 'siliconflow', label: '硅基流动 SiliconFlow', baseUrl: 'https://api.siliconflow.cn/v1', model: 'deepseek-ai/DeepSeek-V3' },
  { value: 'openai', label: 'OpenAI', baseUrl: 'https://api.openai.com/v1', model: 'gpt-4o-mini' },
  { value: 'anthropic', label: 'Anthropic', baseUrl: 'https://api.anthropic.com', model: 'claude-sonnet-4-5' },
  { value: 'volcano', label: '火山方舟 Volcengine Ark', baseUrl: 'https://ark.cn-beijing.volces.com/api/v3', model: 'doubao-seed-2-1-pro-260628' },
  { value: 'zai', label: 'Z.ai · 智谱 GLM', baseUrl: 'https://api.z.ai/api/paas/v4', model: 'glm-4.7' },
  { value: 'qwen', label: '通义千问 Qwen', baseUrl: 'https://dashscope.aliyuncs.com/compatible-mode/v1', model: 'qwen-plus' },
  { value: 'moonshot', label: '月之暗面 Kimi', baseUrl: 'https://api.moonshot.cn/v1', model: 'moonshot-v1-8k' },
];
export const DEFAULT_AI_BASE_URL = AI_PROVIDER_PRESETS[0].baseUrl;

const withoutTrailingSlashes = (text) => String(text ?? '').trim().replace(/\/+$/, '');

// The preset whose base address is this one (trimmed, trailing "/" ignored on both sides), else "custom".
export function providerFromBaseUrl(baseUrl) {
  const wanted = withoutTrailingSlashes(baseUrl);
  return AI_PROVIDER_PRESETS.find((p) => withoutTrailingSlashes(p.baseUrl) === wanted)?.value ?? 'custom';
}

// The record's key that carries a new CurseForge key to the back end (an empty text removes it), and
// the one that says whether a key is saved: the key itself never comes back to the page.
export const CURSEFORGE_KEY_FIELD = 'curseforge_api_key';
export const CURSEFORGE_KEY_SAVED_FIELD = 'curseforge_api_key_stored';

// What each field shows for the record the page read (null: the read failed, so the initial values).
export function fieldsFromConfig(config) {
  const c = config ?? {};
  const theme = typeof c.theme_color === 'string' ? c.theme_color : '';
  return {
    username: typeof c.username === 'string' ? c.username : '',
    maxMemory: c.max_memory === undefined || c.max_memory === null ? '' : String(c.max_memory),
    javaPath: c.java_path ?? DEFAULT_JAVA_PATH,
    gameDir: c.game_dir ?? '',
    language: c.language ?? 'auto',
    autoUpdate: c.auto_update !== false,
    autoDownloadUpdate: c.auto_download_update !== false,
    autoRestartUpdate: c.auto_restart_update === true,
    javaArgs: c.java_args ?? '',
    sidebar: { ...(c.sidebar_visible ?? {}) },
    themeColor: theme.startsWith('#') ? theme : DEFAULT_THEME_COLOR,
    customBackground: theme !== '' && !theme.startsWith('#') ? theme : '',
    aiEnabled: c.ai_enabled === true,
    aiBaseUrl: c.ai_base_url ?? '',
    aiApiKey: c.ai_api_key ?? '',
    aiModel: c.ai_model ?? '',
    curseforgeKeyStored: c[CURSEFORGE_KEY_SAVED_FIELD] === true,
    // The stored provider; a record without one shows the preset its address belongs to. Without a
    // record at all the first preset stands.
    aiProvider: config ? c.ai_provider || providerFromBaseUrl(c.ai_base_url) : AI_PROVIDER_PRESETS[0].value,
  };
}

// The memory field's text as the record's value: a whole number when it reads as one; anything else
// travels as typed, so that the back end's own rule decides and its message is shown.
export function memoryValue(text) {
  const trimmed = String(text).trim();
  return /^\d+$/.test(trimmed) ? Number(trimmed) : text;
}

// "1.0.0-beta.3" -> "v1.0 beta 3"; "2.1.0" -> "v2.1"; any other text unchanged.
export function formatAppVersion(version) {
  const m = /^(\d+)\.(\d+)\.(\d+)(?:-([A-Za-z]+)\.?(\d+))?$/.exec(String(version ?? ''));
  if (!m) return String(version ?? '');
  const [, major, minor, , word, number] = m;
  return word ? `v${major}.${minor} ${word} ${number}` : `v${major}.${minor}`;
}

// The file name an address ends in: cut at its first "?" or "#", the last "/"-separated piece,
// percent-decoded; "download" when that is empty or cannot be decoded.
export function fileNameFromUrl(url) {
  const text = String(url ?? '').trim();
  const cut = text.search(/[?#]/);
  const path = cut >= 0 ? text.slice(0, cut) : text;
  const piece = path.slice(path.lastIndexOf('/') + 1);
  if (piece === '') return 'download';
  try {
    return decodeURIComponent(piece) || 'download';
  } catch {
    return 'download';
  }
}

// The save path for a chosen folder: the folder, a "/" unless it ends with one (or with "\"), and
// the address's file name.
export function savePathIn(folder, url) {
  const separator = /[/\\]$/.test(folder) ? '' : '/';
  return `${folder}${separator}${fileNameFromUrl(url)}`;
}

// Everything from the first "?" of a save path on goes (a name taken from an address with a query).
export function withoutQuery(savePath) {
  const at = savePath.indexOf('?');
  return at >= 0 ? savePath.slice(0, at) : savePath;
}

// The folder part of a path ("/" and "\" both separate); the whole path when it has none.
export function folderOf(path) {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (at < 0) return path;
  return at === 0 ? path.slice(0, 1) : path.slice(0, at);
}

// The downloader's progress from a fresh start, and after each `download-file-progress` payload: the
// stage and percentage as they come; the byte sum of every `downloaded` over the last total seen
// overrides the percentage.
export function freshProgress() {
  return { stage: '', percent: 0, total: 0, received: 0 };
}

export function nextProgress(state, payload) {
  const next = { ...state };
  if (payload == null || typeof payload !== 'object') return next;
  if (typeof payload.stage === 'string') next.stage = payload.stage;
  if (typeof payload.progress === 'number') next.percent = payload.progress;
  if (typeof payload.total === 'number' && payload.total !== 0) next.total = payload.total;
  if (typeof payload.downloaded === 'number' && payload.downloaded !== 0) {
    next.received += payload.downloaded;
    if (next.total > 0) next.percent = Math.round((next.received / next.total) * 100);
  }
  return next;
}
