// The content back end's known error texts in the page's language: the prefix translated, the detail
// kept exactly, or the whole text known by its shape with its values kept; and the pages that show such
// a text showing it translated.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n, applyLocale } from '../src/i18n/index.js';
import { contentErrorText } from '../src/i18n/content-errors.js';
import DownloadView from '../src/views/download/DownloadView.vue';
import ModView from '../src/views/content/ModView.vue';
import ModpackInstallModal from '../src/frame/ModpackInstallModal.vue';
import { mountTaskPanel } from './support/task-panel.js';
import VersionManageView from '../src/views/versions/VersionManageView.vue';
import { toasts } from '../src/components/toast.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';
import { everyCatalogTextIsKnown, showsEachCase } from './support/backend-texts.js';

const t = (key, params) => i18n.global.t(key, params);
const inLocale = (code, message) => {
  applyLocale(code);
  return contentErrorText(t, message);
};

let wrapper = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

describe('the content error texts', () => {
  showsEachCase(contentErrorText, [
    ['a library only the installer carries, named as such', 'en',
      'Forge 安装器缺少 1 个应随附的依赖库: net/minecraftforge/forge/1.12.2/forge-1.12.2.jar，已停止安装：安装器可能不完整，请重新安装或换一个版本',
      'The Forge installer lacks libraries it should carry (1: net/minecraftforge/forge/1.12.2/forge-1.12.2.jar), so the installation stopped: the installer may be incomplete; install again or choose another version'],
    ['a colon prefix, a library’s cause read', 'en', '下载失败: Connection reset by peer', 'Download failed: the connection broke off during the transfer'],
    ['a detail of no known kind kept', 'en', '下载失败: connection gone', 'Download failed: connection gone'],
    ['a full-width colon', 'en', '获取版本列表失败：网络不可用', 'Could not load the game’s version list from its download servers: 网络不可用'],
    ['a stored key refused before the request, not as the prefix', 'ko', '官方 API 请求失败: curseforge_api_key 含有换行符或控制字符，请在设置中重新填写',
      'CurseForge 키에 줄바꿈 또는 다른 제어 문자가 들어 있습니다. 설정에서 다시 입력하세요'],
    ['the locale’s own punctuation', 'fr', '整合包过大: 2 GiB', 'Modpack trop volumineux\u00a0: 2 GiB'],
    ['full-width in Japanese, a status by what it means', 'ja', 'Modrinth 搜索失败: HTTP 503',
      'Modrinth の検索に失敗しました：サーバー側で問題が起きています。しばらくしてから再試行してください（HTTP 503）'],
    ['Traditional Chinese, the detail too', 'zh-TW', '不是有效的 zip 压缩包: 文件开头没有 ZIP 签名', '不是有效的 zip 壓縮檔：檔案開頭沒有 ZIP 簽章'],
    ['an address before the detail goes to the details', 'en', '下载模组文件失败 [https://cdn.test/a.jar]: HTTP 404',
      'Could not download the mod file: the server has no such item (HTTP 404)'],
    ['a known text inside the detail is read too', 'ko', '安装游戏版本失败: 所有源均无法下载: https://x.test/c.jar',
      '게임 버전을 설치하지 못했습니다: 모든 다운로드 소스에서 다운로드하지 못했습니다: https://x.test/c.jar'],
    ['no source delivered offline: the official address’s cause, the address to the details', 'en',
      '安装游戏版本失败: 所有源均无法下载: https://x.test/c.jar：Couldn\'t resolve host name: Could not resolve host: x.test',
      'Could not install the game version: No source could deliver the download: the server’s name could not be found (is the computer online?)'],
    ['no source delivered: a time limit', 'ja', '所有源均无法下载: https://x.test/c.jar：请求超时',
      'どのダウンロード元からもダウンロードできませんでした：サーバーが時間内に応答しませんでした'],
    ['no source delivered: the check that refused the bytes', 'fr', '所有源均无法下载: https://x.test/c.jar：SHA1 校验失败: 期望 aa11 实际 bb22',
      'Aucune source n’a pu fournir le téléchargement\u00a0: Le SHA-1 ne correspond pas (attendu aa11, obtenu bb22)'],
    ['no source delivered: the bytes that arrived', 'en', '所有源均无法下载: https://x.test/c.jar：文件不完整: 期望 5003 字节, 实际 1000 字节',
      'No source could deliver the download: the file is incomplete: 1000 of 5003 bytes arrived'],
    ['no source delivered: the file could not be made', 'ko', '所有源均无法下载: https://x.test/c.jar：创建临时文件失败: No space left on device',
      '모든 다운로드 소스에서 다운로드하지 못했습니다: 임시 파일을 만들지 못했습니다: 디스크 공간이 부족합니다'],
    ['a loader’s library is a file, no mod file', 'en',
      '预下载 Forge 依赖库 a/b.jar 失败: 下载文件失败 [https://x.test/b.jar]: HTTP 404 Not Found',
      'Could not download the Forge library a/b.jar in advance: Could not download the file: the server has no such item (HTTP 404)'],
    ['a plain file’s check, its values kept, its address behind Details', 'zh-TW', '文件 SHA1 校验失败（预期 aa11，实际 bb22）[https://x.test/b.jar]，坏文件保留在 "/g/b.jar.bad"',
      '檔案 SHA1 校驗失敗（預期 aa11，實際 bb22），損壞的檔案保留在 "/g/b.jar.bad"'],
    ['notes of several servers none of which could be reached, said once', 'en',
      '获取版本列表失败：https://a.test/m.json：Couldn\'t resolve host name: Could not resolve host: a.test；https://b.test/m.json：Couldn\'t resolve host name: Could not resolve host: b.test',
      'Could not load the game’s version list from its download servers: none of its servers could be reached (is the computer online?)'],
    ['the same on the Chinese page, after the back end’s prefix', 'zh-CN',
      '获取版本列表失败：https://a.test/m.json：Couldn\'t connect to server；https://b.test/m.json：Failed to connect to b.test port 443: Connection refused',
      '获取版本列表失败：所有服务器都无法连接（请检查网络连接）'],
    ['one server down among several that answered names no link', 'en',
      '获取版本列表失败：https://a.test/m.json：Couldn\'t connect to server；https://b.test/m.json：Timeout was reached',
      'Could not load the game’s version list from its download servers: no connection to the server could be made; the server did not answer in time'],
    ['notes of different causes, and an answer that cannot be read', 'fr',
      '获取版本列表失败：https://a.test/m.json：Timeout was reached；https://b.test/m.json：解析响应失败: parse error at line 1, column 1',
      'Impossible de charger la liste des versions du jeu depuis ses serveurs de téléchargement\u00a0: le serveur n’a pas répondu à temps\u00a0; la réponse est illisible'],
    ['a loader list: each source’s cause, the same one once', 'ja',
      '获取 Forge 版本失败：https://a.test/m.xml：Timeout was reached；https://b.test/m.xml：HTTP 503 Service Unavailable；https://c.test/m.xml：Timeout was reached',
      'Forge のバージョンを取得できませんでした：サーバーが時間内に応答しませんでした；サーバー側で問題が起きています。しばらくしてから再試行してください（HTTP 503）'],
    ['message syntax in the detail is text', 'en', '解压失败: {path} | @:x', 'Extraction failed: {path} | @:x'],
    ['an empty detail', 'en', '读取数据失败: ', 'Could not read the data: '],
    ['a prefix with a longer head is unknown', 'en', '下载失败了: x', '下载失败了: x'],
    ['a prefix without its separator is unknown', 'en', '下载失败', '下载失败'],
    ['a text no table knows', 'en', '游戏崩了', '游戏崩了'],
    ['a text another table knows', 'en', '游戏异常退出', 'The game exited abnormally'],
    ['by its shape: a value inside', 'en', '版本 1.20.1 不存在', 'Version 1.20.1 does not exist'],
    ['by its shape: a value with blanks', 'fr', '名称 My Pack 2 已存在', 'Le nom My Pack 2 existe déjà'],
    ['by its shape: two values side by side', 'ja', '该模组没有适配 fabric 1.20.1 的版本', 'この Mod には fabric 1.20.1 対応のバージョンがありません'],
    ['by its shape: an empty value', 'en', '版本  不存在', 'Version  does not exist'],
    ['by its shape: a fixed text', 'ko', '新名称不能为空', '새 이름은 비워 둘 수 없습니다'],
    ['by its shape: a text of backslashes', 'en', '名称不能包含 / \\ : 字符', 'A name cannot contain / \\ or :'],
    ['by its shape: values over several lines', 'en',
      'Forge 安装器执行失败，处理器 net.minecraftforge:binarypatcher 退出码: 1\nline a\nline b',
      'The Forge installation failed: processor net.minecraftforge:binarypatcher exited with code 1\nline a\nline b'],
    ['by its shape: a message inside a message inside a message', 'fr',
      '预下载 Forge 依赖库 a/b.jar 失败: 从安装器提取 maven/a/b.jar 失败: SHA-1 不符（预期 aa11，实际 bb22）',
      'Impossible de précharger la bibliothèque Forge a/b.jar : Impossible d’extraire maven/a/b.jar de l’installateur : Le SHA-1 ne correspond pas (attendu aa11, obtenu bb22)'],
    ['by its shape: a shape that begins with a known prefix', 'en', '下载模组数据失败 [https://cdn.test/a.jar]: 30 秒内速度低于 1024 字节/秒',
      'Could not download the mod data [https://cdn.test/a.jar]: slower than 1024 bytes/s for 30 s'],
    ['by its shape: a loader name takes no other message’s head', 'en', '安装游戏版本失败: forge 安装任务失败: boom',
      'Could not install the game version: The forge installation task failed: boom'],
    ['by its shape: message syntax in a value is text', 'en', '版本 {x}@:y|z 不存在', 'Version {x}@:y|z does not exist'],
    ['a document nested too deeply, the file named', 'en', '解析版本 json /g/versions/a/a.json 失败: JSON 嵌套超过 512 层',
      'Could not parse the version json /g/versions/a/a.json: the JSON is nested more than 512 levels deep'],
    ['an installer entry nested too deeply', 'ja', '解析安装器中的 install_profile.json 失败: JSON 嵌套超过 512 层',
      'インストーラー内の install_profile.json を解析できませんでした：JSON の入れ子が 512 段を超えています'],
    ['a parent not installed', 'fr', '版本 fabric-loader-0.16.9-1.21.1 需要的版本 1.21.1 未安装，请先安装它后重试',
      'La version fabric-loader-0.16.9-1.21.1 a besoin de 1.21.1, qui n’est pas installée ; installez-la puis réessayez'],
    ['an installer for another game version', 'en', 'NeoForge 安装器适用于 Minecraft 1.21.4，不是正在安装的 1.21.1，已拒绝安装，请选择适用于 1.21.1 的 NeoForge 版本',
      'This NeoForge installer is for Minecraft 1.21.4, not 1.21.1, which is being installed, so the installation was refused; choose a NeoForge version made for 1.21.1'],
    ['by its shape: a text around its shape is unknown', 'en', '错误: 版本 1.20.1 不存在', '错误: 版本 1.20.1 不存在'],
    ['a Quilt metadata status before the general failure', 'en', '获取 Quilt 元数据失败: HTTP 404 Not Found',
      'Could not get the Quilt metadata: HTTP 404 Not Found'],
    ['a Quilt metadata time-out', 'ja', '获取 Quilt 元数据失败: 请求超时', 'Quilt のメタデータを取得できませんでした: リクエストがタイムアウトしました'],
    ['a Quilt metadata failure with another detail', 'en', '获取 Quilt 元数据失败: Could not resolve host',
      'Could not get the Quilt metadata: the server’s name could not be found (is the computer online?)'],
    ['Quilt metadata without its loader', 'ja', 'Quilt 元数据缺少 quilt-loader 依赖库', 'Quilt のメタデータに quilt-loader ライブラリがありません'],
    ['a loader’s libraries still missing', 'en', '仍有 2 个 Quilt 依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试',
      '2 Quilt libraries still could not be downloaded; the installation stopped so that nothing the game needs is missing. Check the network and try again'],
    ['an unsupported loader', 'ja', '不支持的模组加载器: liteloader', '対応していない Mod ローダーです: liteloader'],
    ['pack files CurseForge does not know, the list kept', 'en', 'CurseForge 未找到整合包中的 2 个文件，无法安装: 项目 10 的文件 11、文件 12',
      'CurseForge did not find 2 of the modpack’s files, so it cannot be installed: file 11 of project 10; file 12'],
    ['pack files to fetch by hand, one a line', 'ja', '有 2 个整合包文件无法下载，请手动下载:\na.jar: HTTP 404\nb.jar: HTTP 403',
      'Mod パックのファイル 2 個をダウンロードできませんでした。手動でダウンロードしてください:\na.jar: サーバーにその項目がありません（HTTP 404）\nb.jar: サーバーがアクセスを拒否しました（HTTP 403）'],
    ['a modpack that is not a regular file', 'en', '无法打开整合包文件: 不是普通文件', 'Could not open the modpack file: it is not a regular file'],
    ['by its shape: an unknown text with a value inside', 'en', '版本 1.20.1 已损坏', '版本 1.20.1 已损坏'],
  ]);

  it.each([
    ['an error object', { message: '解压失败: bad entry' }, 'Extraction failed: bad entry'],
    ['nothing', undefined, ''],
  ])('takes %s', (_, value, expected) => {
    expect(inLocale('en', value)).toBe(expected);
  });

  everyCatalogTextIsKnown('contentErrors', contentErrorText);
});

describe('the pages show the back end’s errors translated', () => {
  const mountIn = async (code, component, props = {}) => {
    applyLocale(code);
    wrapper = mount(component, { props, attachTo: document.body, global: { plugins: [i18n] } });
    await settle();
    return wrapper;
  };

  it('the version list', async () => {
    installFakeShell({ get_versions: () => { throw '获取版本列表失败：timed out'; }, get_local_versions: () => [] });
    const page = await mountIn('en', DownloadView);
    expect(page.get('[data-test="version-empty"] [data-test="failure-text"]').text())
      .toBe('Could not load the game’s version list from its download servers: the server did not answer in time');
  });

  it('the search page', async () => {
    installFakeShell({ search_mods: () => { throw 'Modrinth 搜索请求失败: Connection refused'; }, get_versions: () => [] });
    const page = await mountIn('fr', ModView);
    expect(page.get('[data-test="content-error"] [data-test="failure-text"]').text())
      .toBe('Échec de la recherche\u00a0: Impossible de joindre Modrinth\u00a0: le serveur a refusé la connexion');
  });

  it('the modpack dialog, and it follows a change of language', async () => {
    installFakeShell({ inspect_modpack: () => { throw '整合包过大: 3 GiB unpacked'; }, get_local_versions: () => [] });
    const dialog = await mountIn('en', ModpackInstallModal, { visible: true, packPath: '/home/u/p.mrpack' });
    const shown = () => dialog.get('[data-test="modpack-error"] [data-test="failure-text"]').text();
    expect(shown()).toBe('The modpack is too large: 3 GiB unpacked');
    applyLocale('ja');
    await settle();
    expect(shown()).toBe('Mod パックが大きすぎます：3 GiB unpacked');
  });

  it.each([
    ['zh-CN', '请填写一个未被占用的新版本名'],
    ['en', 'Please enter a new version name that is not in use'],
  ])('the modpack dialog’s own refusal of a taken name is a failure note with nothing behind it (%s)', async (code, sentence) => {
    installFakeShell({
      inspect_modpack: () => ({ format: 'modrinth', name: 'Pack', mcVersion: '1.20.1', loader: '', fileCount: 3 }),
      get_taken_version_names: () => ['1.20.1', 'Pack'],
    });
    const dialog = await mountIn(code, ModpackInstallModal, { visible: true, packPath: '/home/u/p.mrpack' });
    const start = dialog.get('[data-test="modpack-start"]');
    expect(start.attributes('disabled')).toBeDefined();
    // Started all the same (the button is only the first guard): the dialog refuses, installs nothing.
    start.element.disabled = false;
    await start.trigger('click');
    expect(dialog.emitted('install-request')).toBeUndefined();
    const alert = dialog.get('[data-test="modpack-alert"]');
    expect(alert.get('[data-test="failure-text"]').text()).toBe(sentence);
    expect(alert.find('[data-test="failure-details-toggle"]').exists()).toBe(false);
    await dialog.get('[data-test="modpack-custom-name"]').setValue('Pack 2');
    expect(dialog.find('[data-test="modpack-alert"]').exists()).toBe(false);
  });

  it('the version page’s rename, delete and mods', async () => {
    installFakeShell({
      rename_version: () => { throw '名称 1.20.1-b 已存在'; },
      delete_version: () => { throw '删除版本失败: Permission denied'; },
      list_mods: () => [{ fileName: 'a.jar', displayName: 'a', enabled: true, size: 10 }],
      delete_mod: () => { throw '删除模组失败（若游戏正在运行，请先关闭游戏）: Device or resource busy'; },
    });
    const page = await mountIn('fr', VersionManageView, { version: '1.20.1' });
    await page.get('[data-test="rename-input"]').setValue('1.20.1-b');
    await page.get('[data-test="rename-button"]').trigger('click');
    await settle();
    expect(page.get('[data-test="rename-error"] [data-test="failure-text"]').text()).toBe('Le nom 1.20.1-b existe déjà');
    await page.get('[data-test="rename-error"] [data-test="failure-details-toggle"]').trigger('click');
    expect(page.get('[data-test="rename-error"] [data-test="failure-details"]').text()).toBe('名称 1.20.1-b 已存在');
    await page.get('[data-test="delete-version"]').trigger('click');
    await page.get('[data-test="delete-version"]').trigger('click');
    await settle();
    expect(toasts.at(-1).message).toBe(t('versionManage.deleteFailed', { msg: 'Impossible de supprimer la version\u00a0: l’accès a été refusé' }));
    await page.get('[data-test="mod-delete"]').trigger('click');
    await page.get('[data-test="mod-delete"]').trigger('click');
    await settle();
    expect(toasts.at(-1).message).toBe(t('versionManage.deleteFailed', {
      msg: 'Impossible de supprimer le mod (fermez d’abord le jeu s’il est lancé)\u00a0: le fichier est en cours d’utilisation (le jeu est-il lancé\u00a0?)',
    }));
  });

  it('a failed task in the task panel: the sentence, the back end’s words behind Details, the card’s own buttons', async () => {
    const failure = '所有源均无法下载: https://x.test/client.jar';
    installFakeShell({ download_game: () => { throw failure; } });
    applyLocale('en');
    const panel = (wrapper = mountTaskPanel());
    await settle();
    panel.store.addDownloadTask({ version: '1.20.1', displayName: '1.20.1', loader: 'none', loaderVersion: '', installFabricApi: false });
    await settle();
    const card = panel.get('[data-test="task-card"][data-status="error"]');
    expect(card.get('[data-test="task-error"] [data-test="failure-text"]').text()).toBe('No source could deliver the download: https://x.test/client.jar');
    expect(card.find('[data-test="failure-details"]').exists()).toBe(false);
    await card.get('[data-test="failure-details-toggle"]').trigger('click');
    expect(card.get('[data-test="failure-details"]').text()).toBe(failure);
    expect(card.find('[data-test="failure-retry"]').exists()).toBe(false);
    expect(card.findAll('.action').map((b) => b.text())).toEqual(['Retry', 'Cancel']);
  });
});
