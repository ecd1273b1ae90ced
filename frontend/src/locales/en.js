export default {
  common: {
    save: 'Save',
  },
  home: {
    namePlaceholder: 'Enter player name',
  },
  settings: {
    javaPath: 'Java Path',
    gameDir: 'Game Directory',
    gameDirPlaceholder: 'Leave empty to use the default Orvel directory',
    language: 'Language',
    languageAuto: 'Follow System',
    javaArgs: 'Java Arguments',
    saveFailed: 'Save failed: {msg}',
  },
};
