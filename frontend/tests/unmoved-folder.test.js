// The one notice that the earlier version's folder could not be moved: shown once per folder, in the
// page's language, with where it is, why and where it belongs; nothing when it moved.
import { afterEach, describe, expect, it } from 'vitest';
import { applyLocale } from '../src/i18n/index.js';
import { toasts } from '../src/components/toast.js';
import { TOLD_KEY, tellUnmovedFolderOnce } from '../src/frame/unmoved-folder.js';
import { installFakeShell, removeFakeShell } from './support/fake-shell.js';

const FOLDER = {
  path: '/home/u/Library/Application Support/Orvel',
  target: '/home/u/.local/share/com.quendry.orvel',
  cause: 'Invalid cross-device link',
};

afterEach(() => {
  removeFakeShell();
  toasts.splice(0);
  localStorage.clear();
  applyLocale('zh-CN');
});

describe('the unmoved folder notice', () => {
  it('tells where the folder is, why and where it belongs, once', async () => {
    applyLocale('en');
    installFakeShell({ get_unmoved_folder: () => FOLDER });
    await tellUnmovedFolderOnce();
    expect(toasts).toHaveLength(1);
    expect(toasts[0].type).toBe('error');
    expect(toasts[0].message).toBe('The folder of the earlier version could not be moved and is still at '
      + '/home/u/Library/Application Support/Orvel (the two folders are on different disks). Move what it holds into '
      + '/home/u/.local/share/com.quendry.orvel by hand; the launcher tries again at each start.');
    await tellUnmovedFolderOnce();
    expect(toasts).toHaveLength(1);
    expect(localStorage.getItem(TOLD_KEY)).toBe(FOLDER.path);
  });

  it.each([
    ['fr', 'File exists: /home/u/.local/share/com.quendry.orvel/updates/last-apply.log',
      '(un fichier de ce nom existe déjà\u00a0: /home/u/.local/share/com.quendry.orvel/updates/last-apply.log)'],
    ['ja', 'Invalid cross-device link', '（2 つのフォルダーが別々のディスクにあります）'],
    ['zh-CN', 'File exists: /x/y', '（同名文件已存在：/x/y）'],
  ])('in %s reads the cause %j in the page\'s language', async (locale, cause, shown) => {
    applyLocale(locale);
    installFakeShell({ get_unmoved_folder: () => ({ ...FOLDER, cause }) });
    await tellUnmovedFolderOnce();
    expect(toasts[0].message).toContain(shown);
  });

  it.each([
    ['the folder moved', { get_unmoved_folder: () => null }],
    ['a back end that does not know the command', {}],
  ])('says nothing when %s', async (_, handlers) => {
    installFakeShell(handlers);
    await tellUnmovedFolderOnce();
    expect(toasts).toHaveLength(0);
  });
});
