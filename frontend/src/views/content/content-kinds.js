// The three search pages differ only in what this table says: their texts' prefix, their search and
// install commands, their filters, and the badges of a card and of a dialog row.
import {
  installMod,
  installResourcePack,
  installShaderPack,
  searchMods,
  searchResourcePacks,
  searchShaderPacks,
} from '../../api/index.js';
import { translateModQuery } from './content-format.js';

const SHADER_LOADERS = ['iris', 'optifine', 'oculus'];

export const CONTENT_KINDS = {
  mod: {
    prefix: 'modView',
    emptyKey: 'noMods',
    filters: { loader: true, source: true },
    query: (keyword) => translateModQuery(keyword.trim()),
    search: (params) => searchMods(params),
    install: (item, version) => installMod(item.id, version, item.source),
    // The source of every hit.
    cardBadges: (item) => [item.source === 'curseforge' ? 'CurseForge' : 'Modrinth'],
    checksSupport: true,
  },
  resourcePack: {
    prefix: 'resourcePack',
    emptyKey: 'noPacks',
    filters: {},
    query: (keyword) => keyword.trim(),
    search: (params) => searchResourcePacks(params),
    install: (item, version) => installResourcePack(item.id, version),
    cardBadges: () => [],
    rowBadge: (loader, t) => t(`resourcePack.loaderLabels.${loader}`),
    checksSupport: false,
  },
  shaderPack: {
    prefix: 'shaderPack',
    emptyKey: 'noPacks',
    filters: {},
    query: (keyword) => keyword.trim(),
    search: (params) => searchShaderPacks(params),
    install: (item, version) => installShaderPack(item.id, version),
    cardBadges: (item, t) =>
      (item.loaders ?? []).filter((l) => SHADER_LOADERS.includes(l)).map((l) => t(`shaderPack.loaderLabels.${l}`)),
    rowBadge: (loader, t) => (SHADER_LOADERS.includes(loader) ? t(`shaderPack.loaderLabels.${loader}`) : ''),
    checksSupport: false,
  },
};
