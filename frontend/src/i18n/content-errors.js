// The content and installation back end's known error texts in the page's language. Each is a fixed
// prefix, then ": " (or a full-width colon) and a detail, or " [address]: detail"; the prefix is
// translated and the detail is kept as the back end wrote it. Any other text is shown unchanged.

// The back end's own prefixes, each with its key under `contentErrors`.
const PREFIX_KEYS = {
  'Modrinth 搜索请求失败': 'searchRequestFailed',
  'Modrinth 搜索失败': 'searchFailed',
  解析搜索结果失败: 'searchParseFailed',
  '官方 API 请求失败': 'apiRequestFailed',
  '官方 API 解析失败': 'apiParseFailed',
  查询模组版本失败: 'modVersionsFailed',
  解析模组版本失败: 'modVersionsParseFailed',
  '查询 CurseForge 模组文件失败': 'modFilesFailed',
  下载模组文件失败: 'modFileDownloadFailed',
  下载模组数据失败: 'modDataDownloadFailed',
  创建模组文件失败: 'modFileCreateFailed',
  写入模组文件失败: 'modFileWriteFailed',
  '读取版本 json 失败': 'versionJsonReadFailed',
  '解析版本 json 失败': 'versionJsonParseFailed',
  名称不合法: 'nameInvalid',
  '不是有效的 zip 压缩包': 'notZip',
  无法打开整合包文件: 'packOpenFailed',
  读取压缩包失败: 'archiveReadFailed',
  解压失败: 'extractFailed',
  整合包过大: 'packTooLarge',
  整合包中有重复的条目: 'packDuplicateEntry',
  '整合包中的条目是链接，已拒绝': 'packLinkEntry',
  '整合包中的条目路径不安全（会写到版本目录之外）': 'packUnsafeEntry',
  '解析 manifest.json 失败': 'manifestParseFailed',
  '解析 modrinth.index.json 失败': 'modrinthIndexParseFailed',
  写入覆盖文件失败: 'overrideWriteFailed',
  整合包文件名不合法: 'packFileNameInvalid',
  '整合包文件路径不安全（会写到版本目录之外）': 'packUnsafePath',
  整合包重复列出了文件: 'packDuplicateFile',
  '整合包声明的 Minecraft 版本不合法': 'packGameVersionInvalid',
  查询整合包文件失败: 'packFilesFailed',
  解析整合包清单失败: 'packManifestParseFailed',
  解析整合包索引失败: 'packIndexParseFailed',
  安装游戏版本失败: 'gameInstallFailed',
  '版本配置不是 JSON 对象': 'versionConfigNotObject',
  下载失败: 'downloadFailed',
  分块下载失败: 'chunkedDownloadFailed',
  服务器返回错误: 'serverError',
  读取数据失败: 'readFailed',
  所有源均无法下载: 'allSourcesFailed',
  所有镜像源均无法获取版本清单: 'manifestMirrorsFailed',
  所有镜像源均无法获取版本详情: 'detailsMirrorsFailed',
  获取版本列表失败: 'versionListFailed',
  未找到版本: 'versionNotFound',
  无效的加载器版本: 'loaderVersionInvalid',
  无法下载资源索引: 'assetIndexDownloadFailed',
  解析资源索引失败: 'assetIndexParseFailed',
  '下载 Fabric API 失败': 'fabricApiDownloadFailed',
  '下载 fabric-loader 失败': 'fabricLoaderDownloadFailed',
  '获取 Fabric API 版本失败': 'fabricApiVersionsFailed',
  '解析 Fabric API 版本失败': 'fabricApiVersionsParseFailed',
  '下载 Forge 安装器失败': 'forgeInstallerDownloadFailed',
  '下载 NeoForge 安装器失败': 'neoforgeInstallerDownloadFailed',
  '创建 launcher_profiles.json 失败': 'launcherProfilesFailed',
  打开安装器失败: 'installerOpenFailed',
  解析安装器失败: 'installerParseFailed',
  '读取 version.json 失败': 'installerJsonReadFailed',
  '解析 version.json 失败': 'installerJsonParseFailed',
  '读取原版 json 失败': 'vanillaJsonReadFailed',
  '解析原版 json 失败': 'vanillaJsonParseFailed',
};

// What may stand between a prefix and its detail, with how much of it is dropped: the colons go, the
// space before an address goes and the address stays in the detail.
const SEPARATORS = [
  [': ', 2],
  ['：', 1],
  [' [', 1],
];

// The prefix ends at the first separator; no prefix holds one itself.
function split(message) {
  let best = null;
  for (const [separator, dropped] of SEPARATORS) {
    const at = message.indexOf(separator);
    if (at >= 0 && (best === null || at < best.at)) best = { at, dropped };
  }
  return best && { prefix: message.slice(0, best.at), detail: message.slice(best.at + best.dropped) };
}

export function contentErrorText(t, message) {
  const text = typeof message === 'string' ? message : String(message?.message ?? message ?? '');
  const parts = split(text);
  if (parts === null || !Object.hasOwn(PREFIX_KEYS, parts.prefix)) return text;
  return t(`contentErrors.${PREFIX_KEYS[parts.prefix]}`, { detail: parts.detail });
}
