// The game-version list of the download page: rows drawn from the official list and the installed
// versions, the Java each version shows, the release time as text, and the filter.

export const VERSION_TYPES = {
  release: { label: 'download.typeRelease', icon: 'release.png' },
  snapshot: { label: 'download.typeSnapshot', icon: 'snapshot.png' },
  april_fool: { label: 'download.typeAprilFool', icon: 'jokes.png' },
  ancient: { label: 'download.typeAncient', icon: 'Ancient.png' },
  unknown: { label: 'download.typeUnknown', icon: 'default.png' },
};

// The type filter's choices, in order; "unknown" is found only by the search.
export const TYPE_FILTERS = ['', 'release', 'snapshot', 'april_fool', 'ancient'];

// The Java shown beside a version id, first match: 1.14, 1.15 or 1.16 followed by a dot gives 8,
// 1.17 gives 16, 1.18 to 1.20 followed by a dot 17, 1.21 or 1.22 gives 21, 26 gives 25, else 17.
export function requiredJava(id) {
  const text = String(id ?? '');
  if (/^1\.1[456]\./.test(text)) return 8;
  if (text.startsWith('1.17')) return 16;
  if (/^1\.(18|19|20)\./.test(text)) return 17;
  if (text.startsWith('1.21') || text.startsWith('1.22')) return 21;
  if (text.startsWith('26')) return 25;
  return 17;
}

// Each locale's own form of a date; English in the form of the United States.
const TIME_LOCALES = { 'zh-CN': 'zh-CN', 'zh-TW': 'zh-TW', 'zh-HK': 'zh-HK', ja: 'ja-JP', fr: 'fr-FR', ko: 'ko-KR' };

// The local date and time, the year in full and the rest in two digits, in the page language's form;
// "--" for an empty or unreadable time.
export function releaseTimeText(value, locale) {
  if (!value) return '--';
  const time = new Date(value);
  if (Number.isNaN(time.getTime())) return '--';
  return time.toLocaleString(TIME_LOCALES[locale] ?? 'en-US', {
    year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit',
  });
}

// `releaseTime` stays as the service gives it; the page writes it with releaseTimeText in its language.
export function versionRows(items, installed) {
  const names = new Set((installed ?? []).map((v) => v?.name));
  return (items ?? []).map((item) => {
    const type = VERSION_TYPES[item.category] && item.category !== 'unknown' ? item.category : 'unknown';
    return {
      id: item.id,
      version: item.id,
      type,
      releaseTime: item.releaseTime,
      requiredJava: requiredJava(item.id),
      isInstalled: names.has(item.id),
      iconUrl: `./icons/${VERSION_TYPES[type].icon}`,
    };
  });
}

// The rows of the chosen type (all when none), then those whose id or type label holds the trimmed
// search text, both lower-cased.
export function filterRows(rows, { type, search }, label) {
  const words = String(search ?? '').trim().toLowerCase();
  return rows.filter((row) => {
    if (type && row.type !== type) return false;
    if (!words) return true;
    return row.id.toLowerCase().includes(words) || label(row.type).toLowerCase().includes(words);
  });
}
