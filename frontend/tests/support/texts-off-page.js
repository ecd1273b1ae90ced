// The back end's Chinese texts that never reach a page, each group with the reason. Every other text of
// the sources must be known to one of the page's tables (tests/backend-texts-in-sources.test.js), so a
// message added to the back end is shown in the player's language or the test names it. Lines of the
// log (say, say_line, note, fprintf, fatal) are told by the call they stand in and need no entry here.

// The calls whose texts go to the log, standard error or the installation log only.
// (`from_document` and `write_once` are the launch's own helpers that hand their text to the log.)
export const LOG_CALLS = new Set(['say', 'say_line', 'note', 'fprintf', 'fatal', 'from_document', 'write_once']);

export const OFF_PAGE = {
  // What the assistant tells the AI service: its instructions, the tools it offers, the wiki context
  // and the tools' own results, which go back to the service and are never shown to the player.
  assistantService: [
    '以下是用户问题相关的 Minecraft Wiki 参考资料，请优先依据它们回答：\n',
    '你是 Orvel Launcher 内置的 Minecraft 助手，知识主要来源于中文 Minecraft Wiki（{}）。',
    '今天是 {}。你的训练数据可能过时，凡涉及「最新版本、版本号、新增内容、更新日志、最新模组」等时效性信息，必须先调用 web_search 工具联网搜索中文 Minecraft Wiki，再依据搜索结果回答，不要仅凭旧知识作答。',
    '规则：',
    '1. 回答 Minecraft 相关问题，优先依据用户问题对应的 Wiki 参考资料或 web_search 搜索结果（若提供）。',
    '2. 只有当你实际使用了 Wiki 参考资料或 web_search 结果来回答时，才在回答结尾另起一行标注：本回答内容来源于 Minecraft Wiki（CC BY-NC-SA 3.0）；未使用时不要添加该标注。',
    '3. 排查问题时你可以使用 list_dir 和 read_file 工具查看游戏目录里的文件（path 用相对游戏目录的路径，如 logs 或 versions/xxx/mods）。读取会自动执行，无需用户批准。常见日志位置：crash-reports/（崩溃报告 .txt）与 logs/latest.log（游戏运行日志）。',
    '4. 用户请求分析崩溃日志时，先用工具自行找到并读取相关日志，再结合日志给出可能原因与解决建议（如模组冲突、Java 版本、内存不足等）。',
    '5. 如果修复需要修改文件（删除损坏文件、写入配置文件等），只调用 modify_files 工具提议，路径必须是相对游戏目录的路径。绝不直接执行任何文件操作，等待用户批准。',
    '6. 涉及最新信息（新版模组、报错解决方案、版本更新、版本号等）时，先用 web_search 工具联网搜索，再依据结果回答。',
    '相对游戏目录的路径',
    'write_file 时要写入的内容',
    '列出游戏目录内某个目录的内容（相对路径，如 logs 或 versions）。用于自行查找日志/文件。',
    '相对游戏目录的目录路径，空表示根目录',
    '读取游戏目录内的文本文件内容（相对路径）。自动执行，无需用户批准。',
    '相对游戏目录的文件路径',
    '最多读取字符数，默认 20000',
    '提议对游戏目录内的文件进行修改（删除或写入）。仅提议，绝不执行，等待用户批准。',
    '联网搜索，返回相关网页的标题、摘要与链接。用于获取模型本身不知道的信息（如最新资讯、报错解决方案）。自动执行，无需用户批准。',
    '搜索关键词',
    '（未在 Minecraft Wiki 中找到相关结果）',
    '【{}】{}\n',
    '（搜索关键词为空）',
    'Wiki {}请求失败: {}',
    '解析 Wiki {}响应失败: {}',
    '搜索',
    '摘要',
    '不是目录: {}',
    '…(条目过多，已截断)\n',
    '(空目录)\n',
    '文件不存在: {}',
    '读取失败 {}: {}',
    '(二进制文件，跳过读取)',
    '未知工具: {}',
    '错误: {}',
  ],
  // The Touch Bar's own button labels, drawn by the system bar and not by the page.
  touchBar: ['启动', '主页', '版本', '下载', '联机', '设置', '音乐'],
  // The window's own start: it fails before any page is shown, and says so on standard error.
  windowStart: [
    '应用配置无效',
    '{}: 缺少字段 `{}`',
    '{}: 字段 `{}` 应为文本',
    '{}: 字段 `{}` 应为整数',
    '{}: 字段 `{}` 应为布尔值',
    '{}: 字段 `{}` 应为文本列表',
    '{}: 字段 `{}` 应为列表',
    '无法打开图形显示 (DISPLAY/WAYLAND_DISPLAY)',
    '启动媒体服务失败: ',
    '页面文件 {} 已损坏: Brotli 解码失败',
    // The endpoints file that tests and stand-ins hand over, read once at the start.
    '端点覆盖文件无效 ({}): {}',
    '顶层应为 JSON 对象',
    '`{}` 应为 JSON 对象',
    '`{}.{}` 只接受 https 地址或本机回环的 http 地址: {}',
  ],
  // Answers to requests of a form the page never sends (its client builds each call's arguments
  // itself), and refusals of pages that are not the launcher's own.
  malformedRequests: [
    '命令没有返回结果',
    '消息格式无效: 应为 {cmd, args}',
    '拒绝来自应用以外页面的命令',
    '消息格式无效: 缺少命令名 `cmd`',
    '命令执行失败: 未知错误',
    '拒绝来自应用以外页面的请求',
    '窗口不接受拖放的文件',
    '参数 `{}` 应为文本',
    '缺少参数 `{}`',
    '参数 `{}` 应为布尔值',
    '参数 `filters` 应为列表',
    '参数 `extensions` 应为文本列表',
    '参数 `{}` 应为数字',
    '参数 `{}` 应为文本列表',
    '窗口请求无效: 缺少 `cmd`',
    '窗口请求 {} 的参数 `{}` 无效: 文本中含有 NUL 字符',
    '参数 `kind` 无效: {}',
    '缺少参数 `paths`',
    '窗口请求无效: 未知操作 {}',
    '仅在自动化测试模式 (--automation) 下可用',
    '窗口 {} 没有权限 {}',
    '没有按住的鼠标主键',
    '应为消息数组',
    '第 {} 条消息{}',
    '应为 [role, content] 两项',
    '的 role 和 content 应为文本',
  ],
  // Words the installation log's lines are made of ("{}源请求超时" with "原始" or "镜像").
  logWords: ['原始', '镜像', 'fabric-loader 本体', 'intermediary 映射'],
  // The single-file download's log lines, kept in the table of its subject's words (a mod file or a
  // plain file) with the messages.
  singleFileLog: ['模组下载尝试 {}/{}: {}', '模组下载源失败: {}', '文件下载尝试 {}/{}: {}', '文件下载源失败: {}'],
  // The installation log's line when a cancel ends a counted pass's wait; the pass hands it to the log
  // as a value, so no log call stands around it.
  countedPassLog: ['下载已取消，终止等待资源下载\n', '下载已取消，终止等待库下载\n'],
};

// The update helper is a shell script: only its failure lines reach a page (the next update check
// hands the last one over), each known to the update table. The rest is the script and its log.
export const isShellScript = (text) => text.startsWith('#!/bin/sh');
// Each failure line with the script's values ($BACKUP) as plain values.
export const scriptFailures = (text) =>
  [...new Set([...text.matchAll(/log "FAIL: ([^"]+)"/g)].map((m) => m[1].replace(/\$\w+/g, 'X').trim()))];
