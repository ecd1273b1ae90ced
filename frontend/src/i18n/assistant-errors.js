// The assistant back end's known error texts in the page's language, their details kept as the back end
// wrote them. Any other text (a service's own answer) is shown unchanged.
import { textTable } from './backend-text.js';

export const assistantErrorText = textTable({
  section: 'assistantErrors',
  shapes: {
    'AI 助手未开启，请先在设置中配置并启用': 'notEnabled',
    '未配置 AI API Key，请先在设置中填写': 'noKey',
    'AI 服务返回错误（HTTP {status}）: {detail}': 'serviceError',
    'AI 响应超时（长时间无输出）': 'timedOut',
    'AI 工具调用数据异常，请重试': 'toolCallBroken',
    '获取模型列表失败（HTTP {status}）: {detail}': 'modelListFailed',
    '请求模型列表失败: {setting} 含有换行符或控制字符': 'modelListKeyHasControl',
    '请求 AI 服务失败: {setting} 含有换行符或控制字符，请在设置中重新填写': 'chatKeyHasControl',
    '删除失败 {path}: 文件不存在': 'deleteMissing',
    '删除失败 {path}: {detail}': 'deleteFailed',
    '写入失败 {path}: {detail}': 'writeFailed',
    '第 {index} 项{detail}': 'itemInvalid',
    '的字段 `{field}` 应为文本': 'fieldNotText',
    '应为 [action, path, content] 两到三项': 'itemShape',
    '应为对象': 'notObject',
    '缺少字段 `{field}`': 'fieldMissing',
    '应为操作数组': 'notOperationList',
    '文件不存在': 'fileMissing',
    '没有收到响应': 'noAnswer',
  },
  prefixes: {
    解析模型列表失败: 'modelListParseFailed',
    未知操作: 'unknownAction',
    非法路径: 'badPath',
    '路径越界，已拒绝': 'pathOutside',
    目录不存在: 'folderMissing',
    '游戏目录无效（为空或不是绝对路径），已拒绝': 'gameFolderInvalid',
    '请求模型列表失败（请检查 API 地址与网络）': 'modelListRequestHint',
    '请求模型列表失败': 'modelListRequestFailed',
    '请求 AI 服务失败（请检查网络与 API 地址）': 'serviceRequestFailed',
    '读取 AI 响应失败': 'answerReadFailed',
  },
});
