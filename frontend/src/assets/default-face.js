// Written by scripts/draw-icons.js: the address of the default player face, shown before a
// player's skin is known.
export const DEFAULT_FACE_URL = '/assets/steve-02356e73.png';
