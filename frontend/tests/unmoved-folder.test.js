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
      + '/home/u/Library/Application Support/Orvel (Invalid cross-device link). Move what it holds into '
      + '/home/u/.local/share/com.quendry.orvel by hand; the launcher tries again at each start.');
    await tellUnmovedFolderOnce();
    expect(toasts).toHaveLength(1);
    expect(localStorage.getItem(TOLD_KEY)).toBe(FOLDER.path);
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
