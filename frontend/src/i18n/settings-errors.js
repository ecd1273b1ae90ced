// The settings' known error texts from the back end (a background picture or video taken in, a key
// refused by a save) in the page's language, their details kept as the back end wrote them. Any other
// text is shown unchanged.
import { textTable } from './backend-text.js';
import { settingPathLabel } from './setting-labels.js';

export const settingsErrorText = textTable({
  section: 'settingsErrors',
  shapes: {
    '文件不存在，或选中的不是一个文件': 'notAFile',
    无法识别文件类型: 'typeUnknown',
    '不支持的背景文件类型：.{extension}': 'typeUnsupported',
    '保存设置失败: {setting} 含有换行符或控制字符': 'keyHasControl',
    '命令 save_config 的参数 `{setting}` 无效: 文本中含有 NUL 字符': 'settingHasNul',
    '位置 {position} 的字符不是 Base64 字符': 'base64Character',
    '长度 {length} 不是 4 的倍数（缺少 = 填充？）': 'base64Length',
    '位置 {position} 的末尾字符无效': 'base64End',
    '复制文件失败': 'copyFailedAlone',
    '写入图片失败': 'writeFailedAlone',
  },
  // A refused key is named as the settings page labels its field.
  holes: { setting: settingPathLabel },
  prefixes: {
    创建目录失败: 'folderCreateFailed',
    复制文件失败: 'copyFailed',
    解码图片失败: 'decodeFailed',
    写入图片失败: 'writeFailed',
    删除图片失败: 'deleteFailed',
  },
});
