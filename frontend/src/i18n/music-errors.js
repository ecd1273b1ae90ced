// The music library's known error texts in the page's language, their details and names kept as the
// back end wrote them. Any other text is shown unchanged.
import { textTable } from './backend-text.js';

export const musicErrorText = textTable({
  section: 'musicErrors',
  shapes: {
    '无法创建歌单目录: 歌单目录指向音乐库以外': 'playlistOutsideLibrary',
    '读取歌单 {name} 失败: {detail}': 'playlistReadFailed',
    '源文件在复制时改变了大小 ({expected} → {actual} 字节)': 'sourceChanged',
    歌单名不能为空: 'playlistNameEmpty',
    歌单名不合法: 'playlistNameInvalid',
    文件名不能为空: 'fileNameEmpty',
    文件名不合法: 'fileNameInvalid',
    无法获取文件夹名: 'folderNameUnknown',
    文件夹名不是有效文本: 'folderNameNotText',
    所选路径不是文件夹: 'notAFolder',
    歌单不存在: 'playlistMissing',
    歌曲不存在: 'songMissing',
  },
  prefixes: {
    无法定位应用数据目录: 'dataFolderUnknown',
    无法创建音乐库目录: 'libraryCreateFailed',
    无法创建歌单目录: 'playlistCreateFailed',
    读取音乐库失败: 'libraryReadFailed',
    删除歌曲失败: 'songDeleteFailed',
    删除歌单失败: 'playlistDeleteFailed',
  },
});
