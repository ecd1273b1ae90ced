// A launch the back end refused, told as a toast where the player pressed the launch button. Refused
// for missing files: the version's repair is offered in that toast when the launcher can install the
// version again (`repair`: { version, run }), else the toast says why not. Any other refusal is its
// sentence alone.
import { showToast, showToastWithAction } from '../components/toast.js';
import { contentErrorText } from '../i18n/content-errors.js';
import { endedMissingFiles } from '../frame/launch-stages.js';

// Two sentences, and a path in the first, take a while to read.
const CANNOT_REPAIR_LIFETIME = 15000;

// `frame`: the page's catalog key around the sentence ("Launch failed: {msg}").
export function tellLaunchRefusal(t, frame, message, repair) {
  const said = t(frame, { msg: contentErrorText(t, message) });
  if (!endedMissingFiles(message)) {
    showToast(said, 'error');
    return;
  }
  if (!repair) {
    showToast(`${said}\n${t('home.cannotRepair')}`, 'error', CANNOT_REPAIR_LIFETIME);
    return;
  }
  showToastWithAction(said, 'error', {
    label: t('downloadDetail.repair'),
    run() {
      repair.run();
      showToast(t('home.repairQueued', { v: repair.version }), 'info');
    },
  });
}
