// What the search pages write on a result card: the query with Chinese mod nicknames turned into
// the mods' names, the placeholder icon's letter and colour, the download count in the units of the
// page's language, and the days since the last update.

export const SEARCH_PAGE_SIZE = 30;

export const ICON_COLORS = [
  '#3b82f6', '#f59e0b', '#ef4444', '#a78bfa', '#22c55e', '#06b6d4',
  '#f97316', '#eab308', '#8b5cf6', '#ec4899', '#14b8a6', '#6366f1',
];

// Order matters: a longer nickname comes before a shorter one it contains ("一键整理" before "整理").
export const MOD_NICKNAMES = [
  ['钠', 'Sodium'], ['锂', 'Lithium'], ['磷', 'Phosphor'], ['星光', 'Starlight'], ['模组菜单', 'Mod Menu'],
  ['布料配置', 'Cloth Config'], ['建筑', 'Architectury'], ['优化', 'Sodium'], ['高清修复', 'OptiFine'],
  ['小地图', "Xaero's Minimap"], ['旅行地图', 'JourneyMap'], ['大地图', "Xaero's World Map"],
  ['物品管理器', 'Just Enough Items'], ['物品栏', 'Roughly Enough Items'], ['苹果皮', 'AppleSkin'], ['玉', 'Jade'],
  ['一键整理', 'Inventory Sorter'], ['整理', 'Inventory Sorter'], ['鼠标增强', 'Mouse Tweaks'], ['按键控制', 'Controlling'],
  ['合并经验球', 'Clumps'], ['快速工作台', 'FastWorkbench'], ['快速熔炉', 'FastFurnace'], ['区块预生成', 'Chunky'],
  ['地平线', 'Distant Horizons'], ['光影', 'Iris'], ['储物抽屉', 'Storage Drawers'], ['铁箱子', 'Iron Chests'],
  ['精致存储', 'Refined Storage'], ['精致背包', 'Sophisticated Backpacks'], ['传送石碑', 'Waystones'], ['墓碑', 'Gravestone'],
  ['机械动力', 'Create'], ['通用机械', 'Mekanism'], ['应用能源', 'Applied Energistics 2'], ['龙之研究', 'Draconic Evolution'],
  ['无尽贪婪', 'Avaritia'], ['植物魔法', 'Botania'], ['神秘时代', 'Thaumcraft'], ['星辉魔法', 'Astral Sorcery'],
  ['血魔法', 'Blood Magic'], ['匠魂', "Tinkers' Construct"], ['暮色森林', 'Twilight Forest'], ['天堂', 'Aether'],
  ['幸运方块', 'Lucky Block'], ['更多生物群系', "Biomes O' Plenty"], ['你将去的生物群系', "Oh The Biomes You'll Go"],
  ['宁静的季节', 'Serene Seasons'], ['更好的下界', 'Better Nether'], ['更好的末地', 'Better End'], ['冰与火', 'Ice and Fire'],
  ['亚历克斯的怪物', "Alex's Mobs"], ['农夫乐事', "Farmer's Delight"], ['潘马斯农场', "Pam's HarvestCraft"],
  ['丰收', 'Croptopia'], ['挂件', 'Trinkets'], ['饰品', 'Curios'], ['夸克', 'Quark'],
];

// Each nickname, in table order, replaces its first occurrence in the text as the earlier
// replacements left it.
export function translateModQuery(text) {
  let out = text;
  for (const [nickname, name] of MOD_NICKNAMES) {
    const at = out.indexOf(nickname);
    if (at >= 0) out = out.slice(0, at) + name + out.slice(at + nickname.length);
  }
  return out;
}

// The placeholder icon's colour depends on the name alone: a 31-based hash of its UTF-16 code units,
// wrapped to a signed 32-bit integer.
export function iconColor(name) {
  let h = 0;
  const text = String(name ?? '');
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return ICON_COLORS[Math.abs(h) % ICON_COLORS.length];
}

export function iconLetter(name) {
  const first = [...String(name ?? '')][0] ?? '';
  return first.toUpperCase();
}

// Whole days since an update time, never below 0; 0 when the time cannot be read.
export function daysSince(updatedAt, now = Date.now()) {
  const then = Date.parse(updatedAt);
  if (Number.isNaN(then)) return 0;
  return Math.max(0, Math.floor((now - then) / 86_400_000));
}

// How each language groups large numbers: Chinese, Japanese and Korean count in ten-thousands and
// hundred-millions (万/亿, 万/億, 만/억); English and French in thousands, millions and billions.
const MYRIADS = [[1e4, 'unitTenThousand'], [1e8, 'unitHundredMillion']];
const THOUSANDS = [[1e3, 'unitThousand'], [1e6, 'unitMillion'], [1e9, 'unitBillion']];
const SCALES = { 'zh-CN': MYRIADS, 'zh-TW': MYRIADS, 'zh-HK': MYRIADS, ja: MYRIADS, ko: MYRIADS, en: THOUSANDS, fr: THOUSANDS };

function oneDecimal(value, locale) {
  return new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false }).format(value);
}

// A download count as the cards show it: below the first unit the plain number, else the count in
// the largest unit it reaches, one decimal, a space and the unit's text (`unit(key)` gives it). A
// value that rounds up to the next unit is written in that unit (999,960 reads 1.0 M, not 1000.0 K).
export function formatDownloads(count, locale, unit) {
  const n = Number.isFinite(count) && count > 0 ? count : 0;
  const scales = SCALES[locale] ?? THOUSANDS;
  let chosen = -1;
  for (let i = 0; i < scales.length; i++) if (n >= scales[i][0]) chosen = i;
  if (chosen < 0) return String(n);
  const next = scales[chosen + 1];
  if (next && Math.round((n / scales[chosen][0]) * 10) / 10 >= next[0] / scales[chosen][0]) chosen += 1;
  const [divisor, key] = scales[chosen];
  return `${oneDecimal(n / divisor, locale)} ${unit(key)}`;
}
