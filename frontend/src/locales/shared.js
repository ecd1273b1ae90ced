// Texts that read the same in every catalog: the names of outside tools, and the multiplayer page's
// credit line. That line is inserted as markup, so it is built only from these constants: no value from
// outside ever reaches it.
export const LOADER_NAMES = { fabric: 'Fabric', forge: 'Forge', neoforge: 'NeoForge', quilt: 'Quilt' };
export const SHADER_LOADER_NAMES = { iris: 'Iris', optifine: 'OptiFine', oculus: 'Oculus' };

export const TERRACOTTA_PAGE = 'https://github.com/burningtnt/Terracotta';
export const TERRACOTTA_LINK = `<a href="${TERRACOTTA_PAGE}" target="_blank" rel="noopener noreferrer">Terracotta</a>`;
