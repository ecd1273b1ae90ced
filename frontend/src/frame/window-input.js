// The window's own input rules: which presses in the header start a window drag, and which dropped
// files open the modpack dialog.

const NO_DRAG = 'button, input, select, textarea, a, [data-no-drag]';

// A primary-button press in the header drags the window unless it lands in a control or an element
// marked data-no-drag.
export function startsWindowDrag(event) {
  if (!event || event.button !== 0) return false;
  const target = event.target;
  if (!target || typeof target.closest !== 'function') return true;
  return target.closest(NO_DRAG) === null;
}

// The archive a drop hands to the modpack dialog: the first dropped path, when it names a .mrpack or
// .zip (any case). Every other drag-drop event, and every other file, gives null.
export function droppedModpack(payload) {
  if (!payload || payload.type !== 'drop' || !Array.isArray(payload.paths)) return null;
  const first = payload.paths[0];
  if (typeof first !== 'string') return null;
  const lower = first.toLowerCase();
  return lower.endsWith('.mrpack') || lower.endsWith('.zip') ? first : null;
}
