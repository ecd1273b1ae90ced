// The plugin back end's known error texts in the page's language, their paths, names and details kept
// as the back end wrote them. Any other text (a script's own error) is shown unchanged.
import { textTable } from './backend-text.js';

export const pluginErrorText = textTable({
  section: 'pluginErrors',
  shapes: {
    '插件 {id} 不存在': 'pluginMissing',
    '插件目录 {name} 不是由该插件包解压的或已被修改，保留不动': 'folderNotUnpacked',
    '写入插件文件失败: 无法列出解压的内容': 'writeUnlisted',
    '插件包顶层没有 main.tezli': 'noEntry',
    '读取 main.tezli 失败: 入口脚本不在插件目录内': 'entryOutside',
    '读取 {path} 失败: 文件不是有效的 UTF-8 文本': 'readNotText',
    '解析插件包失败: 条目路径不安全: {name}': 'packageEntryUnsafe',
    插件已停止: 'pluginStopped',
    插件执行步数超过上限: 'stepLimit',
    '读取 {path} 失败: 不是普通文件': 'readNotRegular',
    '读取 {path} 失败: {detail}': 'readFailed',
    '无法读取 {path} 的属性: {detail}': 'statFailed',
    '{path} 属于其他用户，不予加载': 'ownedByOther',
    '{path} 可被其他用户修改，不予加载': 'writableByOthers',
  },
  prefixes: {
    写入插件文件失败: 'writeFailed',
    解压插件失败: 'unpackFailed',
    解析插件包失败: 'packageParseFailed',
    插件包过大: 'packageTooLarge',
    创建插件目录失败: 'folderCreateFailed',
    打开插件目录失败: 'folderOpenFailed',
    删除插件脚本失败: 'scriptDeleteFailed',
    删除插件目录失败: 'folderDeleteFailed',
    删除插件包失败: 'packageDeleteFailed',
    'Tezli 解析失败': 'scriptParseFailed',
  },
});

// A line of the latest folder scan: one plugin's failure ("加载失败 {id}: …") or the folder's own
// refusal, each with its reason in the page's language as the table above knows it.
const failureLines = textTable({
  section: 'pluginCenter',
  shapes: {
    '加载失败 {id}: {reason}': 'failedLine',
    '插件目录不安全，不加载任何插件: {reason}': 'folderUnsafe',
  },
});

export function pluginFailureText(t, message) {
  const withReason = (key, values) => t(key, { ...values, reason: pluginErrorText(t, values.reason) });
  return failureLines(withReason, message, (text) => pluginErrorText(t, text));
}
pluginFailureText.known = failureLines.known;
