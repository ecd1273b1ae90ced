// The music page and the player bar in the frame, against a fake library: selection, imports with
// their messages, removals with the frame's confirmation, and the bar that stays while pages change.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import App from '../src/App.vue';
import { applyLocale, i18n } from '../src/i18n/index.js';
import { answerConfirm } from '../src/components/confirm.js';
import { playerState, stopIfCurrent } from '../src/frame/player.js';
import { installFakeShell, removeFakeShell, settle } from './support/fake-shell.js';
import { readNote } from './support/failure-note.js';

let mounted = null;

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
});
afterEach(() => {
  stopIfCurrent(playerState.current?.playlist, playerState.current?.song?.filename);
  mounted?.unmount();
  mounted = null;
  removeFakeShell();
  applyLocale('zh-CN');
});

const song = (playlist, filename, size = 2048) => ({ filename, relPath: `${playlist}/${filename}`, size });

// A library in memory with the five commands; `dialog` answers the shell's open dialog.
function backend({ library = {}, dialog = () => null, importResult, failures = {} } = {}) {
  const state = { library: structuredClone(library), imports: [] };
  const list = () =>
    Object.keys(state.library)
      .sort()
      .filter((name) => state.library[name].length > 0)
      .map((name) => ({ name, songs: state.library[name].map((f) => song(name, f)) }));
  const shell = installFakeShell({
    get_app_version: () => '1.0.0-beta.3',
    get_config: () => ({ username: 'P', max_memory: 2048, use_rosetta: false, sidebar_visible: {} }),
    touchbar_update_active_items: () => null,
    plugin_list: () => [],
    music_list: () => {
      if (failures.list) throw failures.list;
      return list();
    },
    music_import_paths: ({ playlist, paths }) => {
      state.imports.push({ playlist, paths });
      if (failures.import) throw failures.import;
      state.library[playlist] = [...(state.library[playlist] ?? []), ...paths.map((p) => p.split('/').pop())];
      return importResult ?? { imported: paths.length, skipped: 0 };
    },
    music_import_folder: ({ folder }) => {
      state.imports.push({ folder });
      return importResult ?? { imported: 0, skipped: 0 };
    },
    music_delete_playlist: ({ playlist }) => {
      delete state.library[playlist];
      return null;
    },
    music_remove_song: ({ playlist, filename }) => {
      if (failures.remove) throw failures.remove;
      state.library[playlist] = state.library[playlist].filter((f) => f !== filename);
      return null;
    },
  });
  window.webkit.messageHandlers.orvelWindow.postMessage = (message) => {
    shell.shellCalls.push(message);
    return Promise.resolve(JSON.stringify(dialog(message.args) ?? null));
  };
  return { state, shell };
}

async function openMusic() {
  mounted = mount(App, { attachTo: document.body, global: { plugins: [i18n] } });
  await settle();
  await mounted.get('[data-test="nav-music"]').trigger('click');
  await settle();
  return mounted;
}

const playlistNames = (w) => w.findAll('[data-test="music-playlist"]').map((r) => r.attributes('data-name'));
const songNames = (w) => w.findAll('[data-test="music-song"]').map((r) => r.attributes('data-name'));
const row = (w, kind, name) => w.findAll(`[data-test="${kind}"]`).find((r) => r.attributes('data-name') === name);

async function confirmNext() {
  await settle();
  answerConfirm(true);
  await settle(10);
}

describe('music page', () => {
  it('lists the playlists, selects the first, and shows its songs with badges and sizes', async () => {
    backend({ library: { Road: ['a.mp3', 'clip.mp4'], Calm: ['z.ogg'] } });
    const w = await openMusic();
    expect(playlistNames(w)).toEqual(['Calm', 'Road']);
    expect(songNames(w)).toEqual(['z.ogg']);
    await row(w, 'music-playlist', 'Road').trigger('click');
    expect(songNames(w)).toEqual(['a.mp3', 'clip.mp4']);
    expect(w.get('[data-test="music-song-count"]').text()).toBe('2 首');
    expect(row(w, 'music-song', 'clip.mp4').find('.badge').text()).toBe('视频');
    expect(row(w, 'music-song', 'a.mp3').find('.badge').exists()).toBe(false);
    expect(row(w, 'music-song', 'a.mp3').text()).toContain('2 KB');
  });

  it('shows the library failure in the error line, in the page’s language, and reads the library again on Retry', async () => {
    const failures = { list: '读取音乐库失败: Permission denied' };
    backend({ library: { Mix: ['a.mp3'] }, failures });
    const w = await openMusic();
    expect(w.get('[data-test="music-error"] [data-test="failure-text"]').text()).toBe('读取音乐库失败: 没有权限');
    applyLocale('en');
    await settle();
    expect(w.get('[data-test="music-error"] [data-test="failure-text"]').text()).toBe('Could not read the music library: permission was denied');
    delete failures.list;
    await w.get('[data-test="music-error"] [data-test="failure-retry"]').trigger('click');
    await settle();
    expect(w.find('[data-test="music-error"]').exists()).toBe(false);
    expect(w.findAll('[data-test="music-playlist"]').map((p) => p.attributes('data-name'))).toEqual(['Mix']);
  });

  it('imports files into the default playlist of the interface language when none is selected', async () => {
    applyLocale('en');
    const { state } = backend({
      dialog: () => ['/home/u/Music/x.png', '/home/u/Music/y.txt'],
      importResult: { imported: 0, skipped: 2 },
    });
    const w = await openMusic();
    expect(w.find('[data-test="music-no-playlists"]').text()).toContain('No playlists yet.');
    await w.get('[data-test="music-import-files"]').trigger('click');
    await settle(10);
    expect(state.imports).toEqual([{ playlist: 'Default playlist', paths: ['/home/u/Music/x.png', '/home/u/Music/y.txt'] }]);
    expect(w.get('[data-test="music-import-message"]').text()).toBe('Imported 0 songs (skipped 2 non-audio files)');
  });

  it('imports into the selected playlist and says how many came in', async () => {
    const { shell, state } = backend({ library: { Road: ['a.mp3'] }, dialog: () => ['/m/b.mp3'] });
    const w = await openMusic();
    await w.get('[data-test="music-import-files"]').trigger('click');
    await settle(10);
    const dialog = shell.shellCalls.find((c) => c.cmd === 'open_dialog');
    expect(dialog.args.multiple).toBe(true);
    expect(dialog.args.filters[0].extensions).toContain('flac');
    expect(state.imports).toEqual([{ playlist: 'Road', paths: ['/m/b.mp3'] }]);
    expect(songNames(w)).toEqual(['a.mp3', 'b.mp3']);
    expect(w.get('[data-test="music-import-message"]').text()).toBe('导入完成：1 首');
  });

  it.each([
    ['a cancelled dialog imports nothing', () => null, undefined, null],
    ['an empty folder', () => '/m/Empty', undefined, '没有导入任何文件'],
  ])('%s', async (_, dialog, importFailure, message) => {
    const { state } = backend({ dialog, failures: { import: importFailure } });
    const w = await openMusic();
    const button = typeof dialog() === 'string' ? 'music-import-folder' : 'music-import-files';
    await w.get(`[data-test="${button}"]`).trigger('click');
    await settle(10);
    if (message === null) {
      expect(state.imports).toEqual([]);
      expect(w.find('[data-test="music-import-message"]').exists()).toBe(false);
    } else {
      expect(w.get('[data-test="music-import-message"]').text()).toBe(message);
    }
  });

  it.each([
    ['zh-CN', '无法创建歌单目录: 磁盘是只读的'],
    ['en', 'Could not create the playlist folder: the disk is read-only'],
  ])('a failed import reads as a sentence in %s, the back end’s words behind Details, until the next import', async (locale, sentence) => {
    applyLocale(locale);
    const failures = { import: '无法创建歌单目录: Read-only file system' };
    backend({ dialog: () => ['/m/a.mp3'], failures });
    const w = await openMusic();
    await w.get('[data-test="music-import-files"]').trigger('click');
    await settle(10);
    expect(w.find('[data-test="music-import-message"]').exists()).toBe(false);
    expect(await readNote(w, 'music-import-error')).toEqual({
      text: sentence, details: '无法创建歌单目录: Read-only file system', retry: false,
    });
    delete failures.import;
    await w.get('[data-test="music-import-files"]').trigger('click');
    await settle(10);
    expect(w.find('[data-test="music-import-error"]').exists()).toBe(false);
    expect(w.find('[data-test="music-import-message"]').exists()).toBe(true);
  });

  it('deleting the selected playlist selects the first one left', async () => {
    backend({ library: { A: ['1.mp3'], B: ['2.mp3'], C: ['3.mp3'] } });
    const w = await openMusic();
    await row(w, 'music-playlist', 'B').trigger('click');
    await row(w, 'music-playlist', 'B').get('[data-test="music-delete-playlist"]').trigger('click');
    await confirmNext();
    expect(playlistNames(w)).toEqual(['A', 'C']);
    expect(songNames(w)).toEqual(['1.mp3']);
  });

  it('plays a song in the bar, which stays while other pages are shown', async () => {
    window.__ORVEL_MEDIA_BASE__ = 'http://127.0.0.1:9/tok';
    backend({ library: { Road: ['a.mp3', 'b.mp3'] } });
    const w = await openMusic();
    expect(w.get('[data-test="player-bar"]').classes()).not.toContain('shown');
    await row(w, 'music-song', 'b.mp3').trigger('dblclick');
    await settle();
    const bar = w.get('[data-test="player-bar"]');
    expect(bar.classes()).toContain('shown');
    expect(w.get('[data-test="player-title"]').text()).toBe('b.mp3');
    expect(w.get('[data-test="player-audio"]').element.src).toBe('http://127.0.0.1:9/tok/stream/Road/b.mp3');
    expect(row(w, 'music-song', 'b.mp3').classes()).toContain('active');
    expect(w.get('[data-test="player-prev"]').attributes('title')).toBe('上一首');

    await w.get('[data-test="nav-settings"]').trigger('click');
    await settle();
    expect(w.find('[data-test="music-view"]').exists()).toBe(false);
    expect(w.get('[data-test="player-bar"]').classes()).toContain('shown');
    await w.get('[data-test="player-next"]').trigger('click');
    expect(w.get('[data-test="player-title"]').text()).toBe('a.mp3');
    delete window.__ORVEL_MEDIA_BASE__;
  });

  it('removing the playing song hides the bar; removing another keeps playing', async () => {
    backend({ library: { Road: ['a.mp3', 'b.mp3', 'c.mp3'] } });
    const w = await openMusic();
    await row(w, 'music-song', 'a.mp3').get('[data-test="music-play"]').trigger('click');
    await row(w, 'music-song', 'c.mp3').get('[data-test="music-remove-song"]').trigger('click');
    await confirmNext();
    expect(songNames(w)).toEqual(['a.mp3', 'b.mp3']);
    expect(playerState.current.song.filename).toBe('a.mp3');
    expect(playerState.queue).toHaveLength(3);

    await row(w, 'music-song', 'a.mp3').get('[data-test="music-remove-song"]').trigger('click');
    await confirmNext();
    expect(playerState.current).toBe(null);
    expect(w.get('[data-test="player-bar"]').classes()).not.toContain('shown');
  });

  it('a refused removal shows its text and leaves the list', async () => {
    backend({ library: { Road: ['a.mp3'] }, failures: { remove: '删除歌曲失败: Permission denied' } });
    const w = await openMusic();
    await row(w, 'music-song', 'a.mp3').get('[data-test="music-remove-song"]').trigger('click');
    await confirmNext();
    expect(w.get('[data-test="music-error"] [data-test="failure-text"]').text()).toBe('删除歌曲失败: 没有权限');
    expect(songNames(w)).toEqual(['a.mp3']);
  });
});
