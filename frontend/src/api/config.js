// Every settings change of the page goes through updateConfig. The back end replaces the whole record
// on each save, so two changes that each read the record, change their own keys and send it back would
// undo each other if their reads and saves interleaved. Here they run one at a time: each reads the
// record afresh, applies its change and saves before the next one reads.
import { getConfig, saveConfig } from './commands.js';

let tail = Promise.resolve();

// `change` is either an object whose keys replace those of the record (a shallow merge: a nested map
// such as `sidebar_visible` is replaced whole), or a function given the freshly read record that
// returns the record to save (or changes it in place and returns nothing); it may be async.
// Resolves with the record that was saved; rejects with the message text of the failed read or save,
// or with what the change function threw. A failed change does not hold up the ones queued after it.
export function updateConfig(change) {
  const step = async () => {
    const current = await getConfig();
    let next;
    if (typeof change === 'function') {
      const returned = await change(current);
      next = returned === undefined ? current : returned;
    } else {
      next = { ...current, ...change };
    }
    await saveConfig(next);
    return next;
  };
  const result = tail.then(step);
  tail = result.catch(() => {});
  return result;
}
