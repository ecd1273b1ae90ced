// The window's toast list. Any page calls showToast; ToastHost shows the list.
import { reactive } from 'vue';

export const toasts = reactive([]);
let counter = 0;

const LIFETIME = { error: 6000 };
const DEFAULT_LIFETIME = 3500;
// A toast that offers the way on (a button) stays long enough to be read and pressed.
const ACTION_LIFETIME = 30000;
// No more than this many at once: the oldest gives way to a new one, so the list never grows into a
// column over the page.
export const MAX_TOASTS = 3;

function drop(id) {
  const at = toasts.findIndex((t) => t.id === id);
  if (at >= 0) toasts.splice(at, 1);
}

// type: "info" (default), "success" or "error". Errors stay longer: they usually need reading; a
// caller whose text is long to read gives its own lifetime in milliseconds. The same message shown
// again replaces the earlier one rather than standing twice.
export function showToast(message, type = 'info', lifetime = LIFETIME[type] ?? DEFAULT_LIFETIME, action = null) {
  counter += 1;
  const id = counter;
  for (const same of toasts.filter((t) => t.message === message && t.type === type)) drop(same.id);
  while (toasts.length >= MAX_TOASTS) toasts.shift();
  toasts.push(action ? { id, message, type, action } : { id, message, type });
  setTimeout(() => drop(id), lifetime);
  return id;
}

// A toast with one button beside its text, `action` { label, run }: the way on stands where the
// failure is told. Pressing it runs the action once and the toast goes.
export function showToastWithAction(message, type, action, lifetime = ACTION_LIFETIME) {
  return showToast(message, type, lifetime, action);
}

// The toast's button was pressed.
export function runToastAction(id) {
  const toast = toasts.find((t) => t.id === id);
  if (!toast?.action) return;
  drop(id);
  toast.action.run();
}
