// Escape closes what was opened last: a drop-down's list before the dialog that holds it, a dialog
// before the task panel under it, a pending "click again to delete" before anything else on the page.
// Each holder says whether it is open; the one that opened last takes the key, and only it.
import { onBeforeUnmount, watch } from 'vue';

const open = [];
let listening = false;

function onKey(event) {
  if (event.key !== 'Escape' || event.defaultPrevented || open.length === 0) return;
  const holder = open[open.length - 1];
  event.preventDefault();
  event.stopPropagation();
  holder();
}

function listen() {
  if (listening || typeof window === 'undefined') return;
  // Before the page's own listeners, so a dialog's Escape never also reaches a field under it.
  window.addEventListener('keydown', onKey, true);
  listening = true;
}

function remove(handler) {
  const at = open.indexOf(handler);
  if (at >= 0) open.splice(at, 1);
}

// `isOpen()` is read reactively; while it is true, Escape calls `close()` unless something opened later.
export function useEscape(isOpen, close) {
  const handler = () => close();
  listen();
  watch(isOpen, (now) => {
    remove(handler);
    if (now) open.push(handler);
  }, { immediate: true });
  onBeforeUnmount(() => remove(handler));
}
