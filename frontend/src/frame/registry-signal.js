// Counts the frame's readings of the plugin list. The frame reads it when it starts, and a page's
// injection strip may ask for its injections before that first reading has loaded any plugin; the
// strip asks again whenever the count moves.
import { readonly, ref } from 'vue';

const readings = ref(0);

export const pluginListReadings = readonly(readings);

export function notePluginListRead() {
  readings.value += 1;
}
