import en from '../locales/en.js';
import { invoke } from '../api/index.js';

export const t = (key) => en[key] ?? invoke(key);
