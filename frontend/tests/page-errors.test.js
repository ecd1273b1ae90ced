// The known error texts of the sign-in, the music library, the plugins, the multiplayer service, the assistant, the
// settings' background media and refused keys, and the self-update in the page's language, their details, names and
// paths kept as they came.
import { afterEach, describe } from 'vitest';
import { applyLocale } from '../src/i18n/index.js';
import { musicErrorText } from '../src/i18n/music-errors.js';
import { pluginErrorText } from '../src/i18n/plugin-errors.js';
import { roomErrorText } from '../src/i18n/room-errors.js';
import { accountErrorText } from '../src/i18n/account-errors.js';
import { assistantErrorText } from '../src/i18n/assistant-errors.js';
import { settingsErrorText } from '../src/i18n/settings-errors.js';
import { updateErrorText } from '../src/i18n/update-errors.js';
import { everyCatalogTextIsKnown, showsEachCase } from './support/backend-texts.js';

afterEach(() => applyLocale('zh-CN'));

describe.each([
  ['music', musicErrorText, 'musicErrors', [
    ['a prefix and its detail', 'fr', '删除歌单失败: Directory not empty', 'Impossible de supprimer la playlist\u00a0: le dossier n’est pas vide'],
    ['a name inside', 'en', '读取歌单 Road Trip 失败: Permission denied', 'Could not read the playlist Road Trip: permission was denied'],
    ['a whole text before its own prefix', 'ja', '无法创建歌单目录: 歌单目录指向音乐库以外',
      'プレイリストのフォルダーを作成できませんでした：音楽ライブラリの外を指しています'],
    ['the prefix of that text with another detail', 'en', '无法创建歌单目录: File exists', 'Could not create the playlist folder: a file of that name exists already'],
    ['sizes inside', 'ko', '源文件在复制时改变了大小 (100 → 80 字节)', '복사하는 동안 원본 파일 크기가 바뀌었습니다 (100 → 80바이트)'],
    ['an unknown text', 'en', '播放失败', '播放失败'],
  ]],
  ['plugin', pluginErrorText, 'pluginErrors', [
    ['a prefix and its detail', 'en', '删除插件目录失败: Permission denied', 'Could not delete the plugin folder: permission was denied'],
    ['a path inside', 'ko', '/home/u/.orvel/plugins/x 属于其他用户，不予加载', '/home/u/.orvel/plugins/x은(는) 다른 사용자 소유이므로 불러오지 않습니다'],
    ['the entry text before the general read failure', 'ja', '读取 main.tezli 失败: 入口脚本不在插件目录内',
      'main.tezli を読み取れませんでした：エントリースクリプトがプラグインフォルダーの外にあります'],
    ['an entry script that is not a regular file', 'ja', '读取 main.tezli 失败: 不是普通文件', 'main.tezli を読み取れませんでした：通常のファイルではありません'],
    ['an unsafe entry before the general package failure', 'en', '解析插件包失败: 条目路径不安全: "../x"',
      'Could not read the plugin package: an entry’s path is unsafe: "../x"'],
    ['the general package failure', 'ja', '解析插件包失败: Truncated ZIP file', 'プラグインパッケージを解析できませんでした：アーカイブが壊れているか、アーカイブではありません'],
    ['the general read failure', 'en', '读取 /p/main.tezli 失败: No such file or directory', 'Could not read /p/main.tezli: the file or folder does not exist'],
    ['a script that ran too long', 'en', '插件执行步数超过上限', 'The plugin ran more steps than it is allowed'],
    ['a script’s own error', 'en', '第 3 行: 未知的函数 foo', '第 3 行: 未知的函数 foo'],
  ]],
  ['room', roomErrorText, 'roomErrors', [
    ['a whole text with a full-width colon inside', 'fr', '操作失败：当前状态不允许该操作（需先回到待机状态）',
      'Cette action n’est pas permise dans l’état actuel (revenez d’abord en attente)'],
    ['an exit code before its own prefix', 'en', '启动陶瓦联机失败: 守护进程已退出（退出码 137）',
      'Could not start the multiplayer service: it exited (exit code 137)'],
    ['the prefix of that text with another detail', 'ko', '启动陶瓦联机失败: Permission denied', '멀티플레이 서비스를 시작하지 못했습니다: 권한이 없습니다'],
    ['digests inside', 'en', '陶瓦联机组件校验失败: 压缩包的 SHA-256 为 abc，应为 def',
      'The multiplayer component failed its check: the archive’s SHA-256 is abc, expected def'],
    ['a path after a prefix that holds parentheses', 'en', '陶瓦联机的私有文件夹不可信（不是当前用户的文件夹）: /home/u/Orvel/terracotta-tmp',
      'The multiplayer service’s private folder does not belong to you and is not used: /home/u/Orvel/terracotta-tmp'],
    ['a release without the component’s checksum', 'ja', '陶瓦联机组件不可用: 本版本没有固定组件的 SHA-256 校验值',
      'マルチプレイ用コンポーネントを利用できません: このバージョンには固定された SHA-256 チェックサムがありません'],
    ['an answer cut off part-way', 'ja', '读取响应失败: Transferred a partial file', '応答を最後まで受け取れませんでした：転送中に接続が切れました'],
    ['the component’s archive is a file, no mod file', 'en', '陶瓦联机组件下载失败: 下载文件失败 [https://x.test/t.tar.gz]: HTTP 503 Service Unavailable',
      'Could not download the multiplayer component: Could not download the file: the server has a problem of its own; try again later (HTTP 503)'],
  ]],
  ['account', accountErrorText, 'accountErrors', [
    ['a declined sign-in', 'en', '用户取消了授权', 'The sign-in was declined'],
    ['a code the service does not know', 'ja', '设备代码无效，请重新登录', 'サインインコードが無効です。もう一度サインインしてください'],
    ['the service’s own answer goes to the details', 'en', '获取 token 失败: {"error":"server_error"}', 'The Microsoft sign-in service refused the sign-in'],
    ['a library’s cause inside a sign-in failure', 'fr', '请求设备代码失败: Couldn\'t resolve host name: Could not resolve host: login.test',
      'Impossible de joindre le service de connexion Microsoft\u00a0: le nom du serveur est introuvable (l’ordinateur est-il connecté\u00a0?)'],
  ]],
  ['assistant', assistantErrorText, 'assistantErrors', [
    ['a status and the service’s answer', 'en', 'AI 服务返回错误（HTTP 401 Unauthorized）: {"error":"bad key"}',
      'The AI service answered with an error (HTTP 401 Unauthorized): {"error":"bad key"}'],
    ['a missing file before the general delete failure', 'fr', '删除失败 mods/a.jar: 文件不存在',
      'Impossible de supprimer mods/a.jar\u00a0: le fichier n’existe pas'],
    ['the general delete failure', 'ja', '删除失败 mods/a b.jar: Permission denied', 'mods/a b.jar を削除できませんでした：権限がありません'],
    ['a prefix with a comma', 'en', '路径越界，已拒绝: ../x', 'The path leads outside and was refused: ../x'],
    ['a key refused before the request, naming its setting', 'en', '请求模型列表失败: ai_api_key 含有换行符或控制字符',
      'The setting ai_api_key holds a line break or another control character'],
    ['a stored key refused before a question, with the way on', 'ja', '请求 AI 服务失败: ai_api_key 含有换行符或控制字符，请在设置中重新填写',
      'アシスタントのキーに改行またはその他の制御文字が含まれています。設定で入力し直してください'],
  ]],
  ['settings', settingsErrorText, 'settingsErrors', [
    ['an extension after a full-width colon', 'ko', '不支持的背景文件类型：.tiff', '지원하지 않는 배경 파일 형식입니다: .tiff'],
    ['a fixed text with a comma', 'en', '文件不存在，或选中的不是一个文件', 'The file does not exist, or what was chosen is not a file'],
    ['a key refused by a save, naming its setting by its label', 'fr', '保存设置失败: curseforge_api_key 含有换行符或控制字符',
      'Le réglage « Clé API CurseForge » contient un saut de ligne ou un autre caractère de contrôle'],
    ['a NUL refused by the bridge, naming the setting by its label', 'en', '命令 save_config 的参数 `config.ai_api_key` 无效: 文本中含有 NUL 字符',
      'The setting “API key” holds a NUL character'],
    ['the same on the Chinese page, without the request’s name', 'zh-CN', '命令 save_config 的参数 `config.ai_api_key` 无效: 文本中含有 NUL 字符',
      '设置“API 密钥”中含有 NUL 字符'],
    ['a key no field labels keeps its name', 'en', '保存设置失败: ms_refresh_token 含有换行符或控制字符',
      'The setting “ms_refresh_token” holds a line break or another control character'],
  ]],
  ['update', updateErrorText, 'updateErrors', [
    ['a transport failure after its prefix', 'fr', '检查更新请求失败: Could not resolve host: updates.example',
      'Impossible de joindre le service de mise à jour\u00a0: le nom du serveur est introuvable (l’ordinateur est-il connecté\u00a0?)'],
    ['a status after its prefix', 'en', '检查更新失败: HTTP 503 Service Unavailable', 'The update check failed: the server has a problem of its own; try again later (HTTP 503)'],
    ['an address after a prefix that holds parentheses', 'en', '更新包地址无效（只接受 https 地址）: http://x/p.zip',
      'The update package’s address is not valid (only https addresses are taken): http://x/p.zip'],
    ['the last update’s failure', 'ja', '写入新版本失败，已回滚', '前回のアップデートで新バージョンを書き込めなかったため、旧バージョンに戻しました'],
    ['a folder inside', 'ko', '没有权限写入 /opt/orvel，请手动下载安装新版本', '/opt/orvel에 쓸 권한이 없습니다. 새 버전을 직접 내려받아 설치하세요'],
    ['a helper line it does not know', 'en', '2024-05-01 10:00:00 FAIL: 磁盘已满', '2024-05-01 10:00:00 FAIL: 磁盘已满'],
  ]],
])('the %s error texts', (_, translate, section, cases) => {
  showsEachCase(translate, cases);

  everyCatalogTextIsKnown(section, translate);
});
