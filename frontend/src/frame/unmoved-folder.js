// The one notice that the earlier version's folder could not be moved into the launcher's folder:
// where it is, why, and where its contents belong. Start-up tries again at every start; the player is
// told once per folder, which local storage remembers.
import { getUnmovedFolder } from '../api/index.js';
import { showToast } from '../components/toast.js';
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

export async function tellUnmovedFolderOnce() {
  let folder = null;
  try {
    folder = await getUnmovedFolder();
  } catch {
    return;  // a back end without the notice: nothing to tell
  }
  if (typeof folder?.path !== 'string' || toldAlready(folder.path)) return;
  showToast(i18n.global.t('app.unmovedFolder', { path: folder.path, target: folder.target, cause: folder.cause }),
    'error', LIFETIME);
  writePreference(TOLD_KEY, folder.path);
}
