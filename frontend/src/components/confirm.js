// The one confirmation dialog of the window. askConfirm resolves true for confirm and false for
// cancel or a click beside the panel. A request made while one is open answers the open one with
// false first, so no caller is left waiting.
import { reactive } from 'vue';

export const confirmState = reactive({ open: false, message: '' });
let pending = null;

export function askConfirm(message) {
  if (pending) answerConfirm(false);
  confirmState.message = message;
  confirmState.open = true;
  return new Promise((resolve) => {
    pending = resolve;
  });
}

export function answerConfirm(value) {
  const resolve = pending;
  pending = null;
  confirmState.open = false;
  if (resolve) resolve(value === true);
}
