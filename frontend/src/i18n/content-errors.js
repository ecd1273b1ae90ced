// The content, installation and launch back end's known error texts in the page's language. Most are a
// fixed prefix, then ": " (or a full-width colon) and a detail, or " [address]: detail"; the prefix is
// translated and the detail is kept as the back end wrote it. The others carry their values inside the
// text and are known by their whole shape. Any other text is shown unchanged.
import { compileShapes, matchShape, plainText } from './backend-text.js';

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
  '启用模组失败（若游戏正在运行，请先关闭游戏）': 'modEnableFailed',
  '禁用模组失败（若游戏正在运行，请先关闭游戏）': 'modDisableFailed',
  '删除模组失败（若游戏正在运行，请先关闭游戏）': 'modDeleteFailed',
  打开文件夹失败: 'folderOpenFailed',
  重命名目录失败: 'renameFailed',
  删除版本失败: 'versionDeleteFailed',
  查询资源包版本失败: 'resourcePackVersionsFailed',
  解析资源包版本失败: 'resourcePackVersionsParseFailed',
  查询光影包版本失败: 'shaderPackVersionsFailed',
  解析光影包版本失败: 'shaderPackVersionsParseFailed',
  '无法获取安装器发布的 SHA-1 校验值': 'installerSha1Unavailable',
  启动游戏失败: 'gameStartFailed',
};

// The texts known by their whole shape, tried before the prefixes (some begin with a known prefix and
// carry more than a detail after it).
export const ERROR_SHAPES = compileShapes({
  '版本 {name} 不存在': 'versionMissing',
  '版本 {name} 未安装，请先下载': 'versionNotInstalled',
  '版本 {name} 没有安装模组加载器，原版无法加载模组': 'versionHasNoLoader',
  '名称 {name} 已存在': 'nameTaken',
  '名称不能包含 / \\ : 字符': 'nameBadCharacters',
  新名称不能为空: 'newNameEmpty',
  版本号不能为空: 'versionEmpty',
  玩家名不能为空: 'playerNameEmpty',
  '该模组没有适配 {loader} {game} 的版本': 'modNoVersionFor',
  '该资源包没有适配 {version} 的版本': 'resourcePackNoVersionFor',
  '该光影包没有适配 {version} 的版本': 'shaderPackNoVersionFor',
  无效的模组版本响应: 'modVersionsInvalid',
  '无效的 CurseForge 文件响应': 'modFilesInvalid',
  无效的资源包版本响应: 'resourcePackVersionsInvalid',
  无效的光影包版本响应: 'shaderPackVersionsInvalid',
  该资源包版本没有可下载的文件: 'resourcePackNoFile',
  该光影包版本没有可下载的文件: 'shaderPackNoFile',
  '模组文件大小不符（预期 {expected} 字节，实际 {actual} 字节）[{url}]，坏文件保留在 {path}': 'modFileSizeMismatch',
  '模组文件 SHA1 校验失败（预期 {expected}，实际 {actual}）[{url}]，坏文件保留在 {path}': 'modFileSha1Mismatch',
  '下载模组数据失败 [{url}]: {seconds} 秒内速度低于 {rate} 字节/秒': 'modDataTooSlow',
  '未配置 CurseForge API Key，请到 {url} 申请后填入设置': 'curseforgeKeyMissing',
  '官方 API HTTP {status}': 'apiHttpStatus',
  '模组文件 {name} 的下载地址不是 http 或 https 地址: {url}': 'packFileAddressNotHttp',
  '模组文件 {name} 缺少下载地址': 'packFileNoAddress',
  '下载模组文件 {name} 失败: {detail}': 'packFileDownloadFailed',
  整合包文件列表为空: 'packFileListEmpty',
  '{count} 个游戏资源在补全后仍无法下载，已停止安装以避免资源缺失，请检查网络后重试': 'assetsStillMissing',
  '仍有 {count} 个 Fabric 依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试': 'fabricLibrariesStillMissing',
  '仍有 {count} 个依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试': 'librariesStillMissing',
  '未找到适用于 Minecraft {version} 的 Fabric API 版本': 'fabricApiNoVersion',
  无效的版本列表格式: 'versionListInvalid',
  '{loader} 安装器未生成可启动的版本配置：{path}': 'loaderMadeNoDocument',
  '读取 versions 目录失败，未运行 {loader} 安装器: {detail}': 'versionsFolderReadFailed',
  '预下载 {loader} 依赖库 {path} 失败: {detail}': 'installerLibraryFailed',
  '{loader} 安装器超时（15 分钟），已放弃等待': 'installerTimedOut',
  '{loader} 安装任务失败: {detail}': 'installerTaskFailed',
  '启动 {loader} 安装器失败: {detail}': 'installerStartFailed',
  '{loader} 安装器执行失败，退出码: {code}\n{output}': 'installerExitFailed',
  '{loader} 安装器生成的版本目录缺少 json: {path}': 'installerNoDocument',
  '读取 {loader} 生成 json 失败: {detail}': 'installerDocumentReadFailed',
  '解析 {loader} 生成 json 失败: {detail}': 'installerDocumentParseFailed',
  '启动游戏失败: {detail}\n请先安装 Java（26.2 需要 JDK 25，1.20~1.21 需要 JDK 21），或在设置中手动指定 Java 路径': 'gameStartNoJava',
  未找到崩溃日志或游戏日志: 'noCrashLog',
});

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
  const text = plainText(message);
  const whole = matchShape(ERROR_SHAPES, text);
  if (whole !== null) return t(`contentErrors.${whole.key}`, whole.values);
  const parts = split(text);
  if (parts === null || !Object.hasOwn(PREFIX_KEYS, parts.prefix)) return text;
  return t(`contentErrors.${PREFIX_KEYS[parts.prefix]}`, { detail: parts.detail });
}
