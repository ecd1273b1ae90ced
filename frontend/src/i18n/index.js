// The text catalogs, served by vue-i18n in composition mode. Messages are compiled at run time to a
// tree that is interpreted, never to generated code, so the page runs under a policy without eval.
import { createI18n } from 'vue-i18n';
import zhCN from '../locales/zh-CN.js';
import zhTW from '../locales/zh-TW.js';
import zhHK from '../locales/zh-HK.js';
import en from '../locales/en.js';
import ja from '../locales/ja.js';
import fr from '../locales/fr.js';
import ko from '../locales/ko.js';

export const i18n = createI18n({
  legacy: false,
  locale: 'zh-CN',
  fallbackLocale: 'zh-CN',
  messages: { 'zh-CN': zhCN, 'zh-TW': zhTW, 'zh-HK': zhHK, en, ja, fr, ko },
  // A key missing from the active catalog is taken from zh-CN without a console line each time.
  missingWarn: false,
  fallbackWarn: false,
  // The one text with markup (the multiplayer credit line) is a built-in constant.
  warnHtmlMessage: false,
});

// Sets the catalogs' locale and the document's language attribute together.
export function applyLocale(code) {
  i18n.global.locale.value = code;
  if (typeof document !== 'undefined') document.documentElement.lang = code;
}

export { chooseLocale, systemLanguage, LOCALES, LANGUAGE_CHOICES } from './locale.js';
