// The plugin list the sidebar shows entries for: read at mount and after each change in the plugin
// centre. A plugin page whose plugin is gone falls back to the plugin centre; a failed read keeps the
// old list.
import { ref } from 'vue';
import { pluginList } from '../api/index.js';
import { notePluginListRead } from './registry-signal.js';

export function usePluginList(view, currentPlugin) {
  const plugins = ref([]);
  async function load() {
    try {
      const list = await pluginList();
      plugins.value = Array.isArray(list) ? list : [];
      notePluginListRead();
      if (view.value === 'plugin' && !plugins.value.some((p) => p.id === currentPlugin.value)) {
        currentPlugin.value = '';
        view.value = 'plugin-center';
      }
    } catch (err) {
      console.error('[插件] 加载注册表失败:', err);
    }
  }
  return { plugins, load };
}
