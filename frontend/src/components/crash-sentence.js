// The one sentence the crash dialog shows for a crash analysis: the catalog key and its values, or
// null when the analysis names no cause of its own (the dialog then shows its general message).

const PLAIN = {
  out_of_memory: 'crash.typeOutOfMemory',
  missing_native: 'crash.typeMissingNative',
  version_mismatch: 'crash.typeVersionMismatch',
  gpu_error: 'crash.typeGpuError',
  stack_overflow: 'crash.typeStackOverflow',
  null_pointer: 'crash.typeNullPointer',
  ticking: 'crash.typeTicking',
};

// "minecraft:zombie_villager" gives "zombie villager"; a text without a namespace stays as it is.
export function shortTypeName(type) {
  if (typeof type !== 'string' || type === '') return '';
  const pieces = type.split(':');
  return pieces.length >= 2 ? pieces[1].replaceAll('_', ' ') : type;
}

// The first "World: ", then the first "(" and the first ")" removed; later ones stay.
export function cleanLocation(location) {
  if (typeof location !== 'string' || location === '') return '';
  return location.replace('World: ', '').replace('(', '').replace(')', '');
}

export function crashSentence(info) {
  if (!info || typeof info !== 'object') return null;
  const type = info.error_type;
  if (type === 'entity_ticking') {
    const name = typeof info.entity_name === 'string' && info.entity_name !== '' ? info.entity_name : shortTypeName(info.entity_type);
    return { key: 'crash.typeEntityTicking', values: { name, location: cleanLocation(info.entity_location) } };
  }
  if (type === 'block_ticking') {
    return {
      key: 'crash.typeBlockTicking',
      values: { type: shortTypeName(info.block_type), location: cleanLocation(info.block_location) },
    };
  }
  return Object.hasOwn(PLAIN, type) ? { key: PLAIN[type], values: {} } : null;
}
