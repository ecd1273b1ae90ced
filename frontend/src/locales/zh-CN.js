export default {
  common: {
    save: '保存',
  },
  home: {
    namePlaceholder: '输入玩家名称',
  },
  settings: {
    javaPath: 'Java 路径',
    gameDir: '游戏目录',
    gameDirPlaceholder: '留空使用默认 Orvel 目录',
    language: '语言',
    languageAuto: '跟随系统',
    javaArgs: 'Java 参数',
    saveFailed: '保存失败: {msg}',
  },
};
