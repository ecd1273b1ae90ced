// The short-lived notes a plugin page or strip shows itself: each stays 3 seconds.
import { onBeforeUnmount, ref } from 'vue';

export const PLUGIN_TOAST_MS = 3000;

export function usePluginToasts() {
  const toasts = ref([]);
  const timers = new Set();
  let next = 0;

  function push(text) {
    next += 1;
    const id = next;
    toasts.value = [...toasts.value, { id, text: String(text) }];
    const timer = setTimeout(() => {
      timers.delete(timer);
      toasts.value = toasts.value.filter((t) => t.id !== id);
    }, PLUGIN_TOAST_MS);
    timers.add(timer);
  }

  onBeforeUnmount(() => {
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  });

  return { toasts, push };
}
