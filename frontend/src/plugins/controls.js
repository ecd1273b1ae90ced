// The rules by which the plugin pages draw a plugin's control records and report the user's actions.
// The records come from the back end; every text in them is the plugin's and is shown as text only.

// "center" and "right" as written, everything else at the left.
export function layoutClass(layout) {
  return layout === 'center' || layout === 'right' ? layout : 'left';
}

// A control's label: its text, else its name.
export function controlLabel(control) {
  const text = typeof control?.text === 'string' ? control.text : '';
  return text !== '' ? text : String(control?.name ?? '');
}

// A toggle shown ticked reports "uncheck", an unticked one "check"; the answer's tree then decides.
export function toggleEvent(control) {
  return control?.checked ? 'uncheck' : 'check';
}

// The strip on the launcher's own pages leaves out lists, images and upright lines.
export function shownInStrip(control) {
  if (!control) return false;
  if (control.type === 'list' || control.type === 'image') return false;
  return !(control.type === 'line' && control.portrait);
}

// The pixel length of a line, when the plugin set a usable one.
export function lineStyle(control) {
  const n = Number(control?.lineLength);
  if (control?.lineLength == null || !Number.isFinite(n) || n <= 0) return {};
  return control.portrait ? { height: `${n}px` } : { width: `${n}px` };
}

// The overrides of all injections in order, a later plugin replacing an earlier one's keys.
export function mergeOverrides(injections) {
  const merged = {};
  for (const injection of Array.isArray(injections) ? injections : []) {
    const overrides = injection?.overrides;
    if (!overrides || typeof overrides !== 'object') continue;
    for (const [key, value] of Object.entries(overrides)) {
      if (typeof value === 'string') merged[key] = value;
    }
  }
  return merged;
}

// The back end's message, whatever shape the rejection took.
export function messageOf(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}
