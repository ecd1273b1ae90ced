// The multiplayer service's known error texts in the page's language, their details kept as the back
// end wrote them. Any other text is shown unchanged.
import { textTable } from './backend-text.js';

export const roomErrorText = textTable({
  section: 'roomErrors',
  shapes: {
    '陶瓦联机未在端口 {port} 运行，请先启动联机': 'notRunning',
    '压缩包中未找到 Terracotta 可执行文件': 'noExecutable',
    '陶瓦联机组件校验失败: 可执行文件的 SHA-256 为 {actual}，应为 {expected}': 'executableDigest',
    '陶瓦联机组件校验失败: 压缩包的 SHA-256 为 {actual}，应为 {expected}': 'archiveDigest',
    '启动陶瓦联机失败: 守护进程已退出（退出码 {code}）': 'daemonExited',
    '陶瓦联机启动超时，请检查网络后重试': 'startTimedOut',
    '陶瓦联机启动后无响应，请重试': 'noAnswer',
    '房间码无效或当前状态无法加入（需先断开/退出当前房间）': 'cannotJoin',
    '操作失败：当前状态不允许该操作（需先回到待机状态）': 'notAllowed',
    '陶瓦联机 API HTTP {status}': 'apiStatus',
    '陶瓦联机状态异常，请重启启动器后再试': 'badState',
    '陶瓦联机组件不可用: 本版本没有固定组件的 SHA-256 校验值': 'noPin',
    '没有可用的下载源': 'noSource',
  },
  prefixes: {
    陶瓦联机组件下载失败: 'downloadFailed',
    解析压缩包失败: 'archiveParseFailed',
    解压失败: 'extractFailed',
    启动陶瓦联机失败: 'startFailed',
    陶瓦联机请求失败: 'requestFailed',
    解析响应失败: 'answerParseFailed',
    读取响应失败: 'answerReadFailed',
    无法创建陶瓦联机的私有文件夹: 'privateDirFailed',
    '陶瓦联机的私有文件夹不可信（不是当前用户的文件夹）': 'privateDirUntrusted',
    无法设置陶瓦联机私有文件夹的权限: 'privateDirMode',
  },
});
