// The sidebar's entries, which of them are shown, and the Touch Bar page buttons that follow them.

// Page entries before the plugin entries, in sidebar order.
export const PAGE_ENTRIES = [
  { key: 'home', view: 'home', label: 'app.navHome', touchbar: 'home' },
  { key: 'version', view: 'version', label: 'app.navVersions', touchbar: 'versions' },
  { key: 'download', view: 'download', label: 'app.navDownload', touchbar: 'download' },
  { key: 'terracotta', view: 'terracotta', label: 'app.navMultiplayer', touchbar: 'terracotta' },
  { key: 'music', view: 'music', label: 'app.navMusic', touchbar: 'music' },
  { key: 'ai', view: 'ai', label: 'app.navAi', touchbar: 'ai' },
  { key: 'pluginCenter', view: 'plugin-center', label: 'app.navPluginCenter' },
];

export const SETTINGS_ENTRY = { key: 'settings', view: 'settings', label: 'app.navSettings', touchbar: 'settings' };

// The pitch of the entries and the offset of the highlight tile inside its entry, in pixels.
export const ENTRY_PITCH = 62;
export const TILE_OFFSET = 12;

const shown = (visible, key) => !visible || visible[key] !== false;

// The entries in order: the visible pages, one per enabled plugin with controls, then settings
// (always). A plugin entry carries its plugin id.
export function sidebarEntries(visible, plugins) {
  const pages = PAGE_ENTRIES.filter((e) => shown(visible, e.key));
  const pluginEntries = (Array.isArray(plugins) ? plugins : [])
    .filter((p) => p && p.enabled && p.hasControls)
    .map((p) => ({ key: `plugin:${p.id}`, view: 'plugin', pluginId: p.id, name: p.name || p.id }));
  return [...pages, ...pluginEntries, SETTINGS_ENTRY];
}

// The first entry whose view is the current one (for "plugin" also the plugin), else -1.
export function highlightedIndex(entries, view, pluginId) {
  return entries.findIndex((e) => e.view === view && (view !== 'plugin' || e.pluginId === pluginId));
}

export function tileOffset(index, scrollTop) {
  return index * ENTRY_PITCH + TILE_OFFSET - scrollTop;
}

// The Touch Bar actions of the visible pages, in the bar's naming (settings is always visible
// in the sidebar, but like the others it follows its own entry here).
export function touchbarActions(visible) {
  return [...PAGE_ENTRIES, SETTINGS_ENTRY].filter((e) => e.touchbar && shown(visible, e.key)).map((e) => e.touchbar);
}

// The page entry a Touch Bar page button stands for (null for an action that is no page): pressing it
// is choosing that entry.
export function entryForTouchbar(action) {
  return [...PAGE_ENTRIES, SETTINGS_ENTRY].find((e) => e.touchbar && e.touchbar === action) ?? null;
}
