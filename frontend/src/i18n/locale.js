// Which of the interface's locales to show, from the `language` setting and the system language.
export const LOCALES = ['zh-CN', 'zh-TW', 'zh-HK', 'en', 'ja', 'fr', 'ko'];

// The language setting's choices, each labelled in its own language ("auto" takes a catalog text).
export const LANGUAGE_CHOICES = [
  { value: 'zh-CN', label: '简体中文' },
  { value: 'zh-TW', label: '繁體中文（台灣）' },
  { value: 'zh-HK', label: '繁體中文（香港）' },
  { value: 'en', label: 'English' },
  { value: 'ja', label: '日本語' },
  { value: 'ko', label: '한국어' },
  { value: 'fr', label: 'Français' },
];

// A setting that is exactly one of the locale codes wins; anything else ("auto" included) follows the
// system language. "hk" is looked for before "tw" and "hant", since zh-Hant-HK is Hong Kong.
export function chooseLocale(setting, systemLanguage) {
  if (LOCALES.includes(setting)) return setting;
  const sys = String(systemLanguage ?? '').toLowerCase().replace('_', '-');
  if (sys.startsWith('zh')) {
    if (sys.includes('hk')) return 'zh-HK';
    if (sys.includes('tw') || sys.includes('hant')) return 'zh-TW';
    return 'zh-CN';
  }
  for (const code of ['ja', 'ko', 'fr']) {
    if (sys.startsWith(code)) return code;
  }
  return 'en';
}

// The web view's preferred language, else the first of its list, else English.
export function systemLanguage() {
  const nav = globalThis.navigator;
  return nav?.language || nav?.languages?.[0] || 'en';
}
