// The running version's release notes, built into the page, one entry per locale that has its own.
export const RELEASE_NOTES = Object.freeze(
  ['zh-CN', 'en', 'ja', 'fr', 'ko'].map((locale) =>
    Object.freeze({ locale, title: 'Orvel v1.0 beta 3', items: Object.freeze(['本次更新了一些棍母。']) }),
  ),
);

// The entry of the locale itself, else the first of its language (zh-TW and zh-HK read the zh-CN
// notes), else the English one.
export function notesFor(locale, notes = RELEASE_NOTES) {
  const exact = notes.find((entry) => entry.locale === locale);
  if (exact) return exact;
  const language = String(locale ?? '').split('-')[0];
  const sameLanguage = language === '' ? undefined : notes.find((entry) => entry.locale.startsWith(language));
  return sameLanguage ?? notes.find((entry) => entry.locale === 'en');
}
