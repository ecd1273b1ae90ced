// The one notice that the earlier version's folder could not be moved into the launcher's folder:
// where it is, why, and where its contents belong. Start-up tries again at every start; the player is
// told once per folder, which local storage remembers.
import { getUnmovedFolder } from '../api/index.js';
import { showToast } from '../components/toast.js';
import { causeOf } from '../i18n/causes.js';
import { i18n } from '../i18n/index.js';
import { writePreference } from './preferences.js';

export const TOLD_KEY = 'orvel-unmoved-folder-told';
// Two paths and a cause take a while to read.
const LIFETIME = 20000;

function toldAlready(path) {
  try {
    return globalThis.localStorage?.getItem(TOLD_KEY) === path;
  } catch {
    return false;
  }
}

// Why the move failed, as the system said it, in the page's language: its plain cause, and the file it
// named (the name found on both sides is the one the player must look at). The system words it in
// English on every page, the Chinese one included.
function plainCause(raw) {
  const text = typeof raw === 'string' ? raw : '';
  const cause = causeOf(text);
  if (cause === null) return text;
  const said = i18n.global.t(`causes.${cause.key}`, cause.values);
  const named = /: (\/.*)$/.exec(text)?.[1];
  return named ? i18n.global.t('causes.namedFile', { cause: said, file: named }) : said;
}

export async function tellUnmovedFolderOnce() {
  let folder = null;
  try {
    folder = await getUnmovedFolder();
  } catch {
    return;  // a back end without the notice: nothing to tell
  }
  if (typeof folder?.path !== 'string' || toldAlready(folder.path)) return;
  showToast(i18n.global.t('app.unmovedFolder', { path: folder.path, target: folder.target, cause: plainCause(folder.cause) }),
    'error', LIFETIME);
  writePreference(TOLD_KEY, folder.path);
}
