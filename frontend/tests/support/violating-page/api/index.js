// The bridge reaching up to the texts.
import { t } from '../i18n/index.js';

export const invoke = (cmd) => t(cmd);
