// The stage texts of an installation, a modpack's own steps, a launch and a file download, as the back
// end reports them ("下载整合包模组 (3/8)"), in the page's language with their counts and names kept.
// Any other text is shown as it came.
import { textTable } from './backend-text.js';

// Each shape with its key under `stageTexts`. A shape that shares its head with a more general one
// stands before it: "下载 Fabric 依赖库 (1/2)" is Fabric's own stage (and Quilt's likewise), "下载 Forge 依赖库 (1/2)" the
// installer's, never the Forge installer of version "依赖库 (1/2)".
const SHAPES = {
  获取版本信息: 'versionInfo',
  获取游戏目录: 'gameFolder',
  创建版本目录: 'versionFolder',
  获取版本清单: 'manifest',
  '获取版本清单 (源 {mirror}/{mirrors})': 'manifestFromMirror',
  '获取版本清单 (官方源)': 'manifestFromOfficial',
  获取版本详情: 'versionDocument',
  下载客户端: 'client',
  下载依赖库: 'libraries',
  '下载库 ({done}/{total})': 'libraryCount',
  依赖库下载完成: 'librariesDone',
  下载资源文件: 'assets',
  '下载资源 ({done}/{total})': 'assetCount',
  校验并补全游戏资源: 'assetCheck',
  '校验并补全游戏资源 ({done}/{total})': 'assetCheckCount',
  资源校验完成: 'assetsDone',
  '下载本地库 (natives)': 'natives',
  '安装 {loader} Loader': 'loader',
  '获取 Fabric 元数据': 'fabricProfile',
  '下载 Fabric 依赖库': 'fabricLibraries',
  '下载 Fabric 依赖库 ({done}/{total})': 'fabricLibraryCount',
  '生成 Fabric 版本 JSON': 'fabricDocument',
  '获取 Quilt 元数据': 'quiltProfile',
  '下载 Quilt 依赖库': 'quiltLibraries',
  '下载 Quilt 依赖库 ({done}/{total})': 'quiltLibraryCount',
  '生成 Quilt 版本 JSON': 'quiltDocument',
  '下载 Fabric API': 'fabricApi',
  '从 Modrinth 获取 Fabric API': 'fabricApiLookup',
  '下载 Fabric API {version}': 'fabricApiFile',
  '下载 {loader} 依赖库 ({done}/{total})': 'installerLibraryCount',
  '下载 Forge {version}': 'forgeInstaller',
  '下载 NeoForge {version}': 'neoforgeInstaller',
  '运行 {loader} 安装器': 'installerRun',
  '正在运行 {loader} 安装器（已用 {seconds} 秒，下载依赖库中，请耐心等待）': 'installerRunning',
  下载完成: 'done',
  '下载整合包模组 ({done}/{total})': 'packMods',
  读取整合包信息: 'packRead',
  查询整合包文件: 'packFileLookup',
  解压整合包覆盖文件: 'packOverrides',
  整合包安装完成: 'packDone',
  '正在启动 Minecraft...': 'launchStarting',
  '正在补全游戏文件 ({count} 个)': 'launchRepair',
  '版本 {name} 更适合 Java {need}，未找到，已改用 Java {major} 启动': 'launchNewerJava',
  游戏已启动: 'gameStarted',
  游戏已退出: 'gameExited',
  游戏异常退出: 'gameCrashed',
  '正在获取文件信息...': 'fileInfo',
  '下载中 ({chunks} 块, {size} 总大小)...': 'chunkedDownload',
  '正在合并文件...': 'merging',
  '单线程下载中...': 'singleDownload',
  '单线程下载中 ({received} 已下载)': 'singleReceived',
  '单线程下载中 ({received}/{size})': 'singleProgress',
  '正在校验文件完整性...': 'verifying',
  '正在解压...': 'extracting',
};

// `otherwise` shows a text that is no known stage (a launch card's error is a stage or a message).
export const stageText = textTable({ section: 'stageTexts', shapes: SHAPES });
