// What the version pages show for a version's loader and a mod file's size.
import { LOADER_NAMES } from '../../locales/shared.js';

const PICTURES = {
  vanilla: 'release.png',
  fabric: 'fabric.png',
  forge: 'forge.png',
  neoforge: 'neoforge.png',
  quilt: 'quilt.png',
};
const LABELS = { vanilla: 'Vanilla', ...LOADER_NAMES };

// The card of one installed version ({name, loader} of the back end's list).
export function versionCard(info) {
  const loader = typeof info?.loader === 'string' ? info.loader : '';
  const known = Object.hasOwn(PICTURES, loader);
  return {
    id: info.name,
    name: info.name,
    version: info.name,
    loaderType: loader,
    loaderLabel: known ? LABELS[loader] : '',
    picture: known ? PICTURES[loader] : 'default.png',
  };
}

// The loader as the version pages show it: a loader keeps its own name, the game without one reads
// in the page's language.
export function loaderText(loaderLabel, t) {
  return isVanilla(loaderLabel) ? t('versionSelector.loaderVanilla') : loaderLabel;
}

// Whether the version (by the loader label on its card) can have no mods.
export function isVanilla(loaderLabel) {
  return typeof loaderLabel === 'string' && loaderLabel.toLowerCase() === 'vanilla';
}

// 1048576 bytes or more in megabytes with one decimal, 1024 or more in whole kilobytes, else bytes.
export function modSize(bytes) {
  const n = Number(bytes) || 0;
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`;
  if (n >= 1024) return `${(n / 1024).toFixed(0)} KB`;
  return `${n} B`;
}
