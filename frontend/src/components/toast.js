// The window's toast list. Any page calls showToast; ToastHost shows the list.
import { reactive } from 'vue';

export const toasts = reactive([]);
let counter = 0;

const LIFETIME = { error: 6000 };
const DEFAULT_LIFETIME = 3500;

// type: "info" (default), "success" or "error". Errors stay longer: they usually need reading; a
// caller whose text is long to read gives its own lifetime in milliseconds.
export function showToast(message, type = 'info', lifetime = LIFETIME[type] ?? DEFAULT_LIFETIME) {
  counter += 1;
  const id = counter;
  toasts.push({ id, message, type });
  setTimeout(() => {
    const at = toasts.findIndex((t) => t.id === id);
    if (at >= 0) toasts.splice(at, 1);
  }, lifetime);
  return id;
}
