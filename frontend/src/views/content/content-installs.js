// The installations of search results that are running, for the whole window: a page that is left
// and shown again, or a dialog that is closed and opened again, still sees one running, and a second
// installation of the same result cannot start before the first has ended.
import { reactive } from 'vue';

// "source:id" of a result -> the version it is being installed into.
const running = reactive(new Map());

export const installingInto = (key) => running.get(key) ?? '';

// Runs `install()` for the result unless one of it runs already. Resolves with { result }, { error }
// (the rejection's text) or { skipped: true }.
export async function runInstall(key, version, install) {
  if (running.has(key)) return { skipped: true };
  running.set(key, version);
  try {
    return { result: await install() };
  } catch (reason) {
    return { error: typeof reason === 'string' ? reason : String(reason?.message ?? reason) };
  } finally {
    running.delete(key);
  }
}
