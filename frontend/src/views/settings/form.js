// The settings page's shared state: the fields as the page opened with them, and the one way a
// section saves. Every save reads the record afresh, sets only its section's keys and sends the whole
// record back (through updateConfig, one save at a time), so two sections saved in quick succession
// never undo each other.
import { reactive, ref } from 'vue';
import { getConfig, updateConfig } from '../../api/index.js';
import { showToast } from '../../components/toast.js';
import { settingsErrorText } from '../../i18n/settings-errors.js';
import { fieldsFromConfig } from './rules.js';

export const SETTINGS_FORM = Symbol('settings-form');

export function createSettingsForm(t) {
  const fields = reactive(fieldsFromConfig(null));
  const loaded = ref(false);

  async function load() {
    try {
      Object.assign(fields, fieldsFromConfig(await getConfig()));
      loaded.value = true;
    } catch (err) {
      console.error('加载配置失败:', err);
    }
  }

  // `keys`: the record's keys to set. Resolves with the record saved, or with null after a failure,
  // which `onError` is given (by default the save-failed toast with the back end's text, in the page's language where it is known).
  async function save(keys, { onError } = {}) {
    try {
      return await updateConfig(keys);
    } catch (msg) {
      if (onError) onError(msg);
      else showToast(t('settings.saveFailed', { msg: settingsErrorText(t, msg) }), 'error');
      return null;
    }
  }

  return { fields, loaded, load, save };
}
