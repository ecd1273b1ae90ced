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

// The Java a game version was built for, shown beside its id (the back end's get_required_java
// reads it from an installed version's own document): 8 up to 1.16 (the versions of Java 8 do not
// run on later ones), 16 for 1.17, 17 from 1.18 to 1.20.4, 21 from 1.20.5, 25 from the year-numbered
// 26 on; a weekly snapshot ("21w19a") by the week that raised it; ids of any other shape 8.
export function requiredJava(id) {
  const text = String(id ?? '');
  const release = /^1\.(\d+)(?:\.(\d+))?/.exec(text);
  if (release) {
    const minor = Number(release[1]);
    const patch = Number(release[2] ?? 0);
    if (minor < 17) return 8;
    if (minor === 17) return 16;
    if (minor < 20 || (minor === 20 && patch < 5)) return 17;
    return 21;
  }
  const snapshot = /^(\d\d)w(\d\d)/.exec(text);
  if (snapshot) {
    const year = Number(snapshot[1]);
    const week = year * 100 + Number(snapshot[2]);
    if (year >= 26) return 25;
    if (week < 2119) return 8;
    if (week < 2137) return 16;
    if (week < 2414) return 17;
    return 21;
  }
  const numbered = /^(\d+)(?:[.-]|$)/.exec(text);
  if (numbered && Number(numbered[1]) >= 26) return 25;
  return 8;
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
