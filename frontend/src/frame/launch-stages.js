// The launch stages the pages recognise, compared literally: they are the back end's own texts.
import { onBeforeUnmount, onMounted } from 'vue';
import { listenLaunchStatus } from '../api/index.js';

export const STAGE_STARTING = '正在启动 Minecraft...';
export const STAGE_STARTED = '游戏已启动';
export const STAGE_EXITED = '游戏已退出';
export const STAGE_CRASHED = '游戏异常退出';

// A launch that found files missing tells the page, before it fetches them, how to install the
// version again (`reinstall`: a download_game config); when it then ends refusing the start for
// files still missing, that installation is what the page offers. So does a launch refused because
// the version it stands on is not installed, with the installation of that version.
const MISSING_FILES = /^缺少 \d+ 个游戏文件，无法启动/;
const MISSING_PARENT = /^版本 .+ 需要的版本 .+ 未安装，请先安装它后重试$/;
export function endedMissingFiles(error) {
  const text = typeof error === 'string' ? error : String(error?.message ?? '');
  return MISSING_FILES.test(text) || MISSING_PARENT.test(text);
}

export function stageOf(payload) {
  return typeof payload?.stage === 'string' ? payload.stage : '';
}

// Whether the game ended badly: it failed, or it exited with a code other than 0 (none counts as 0).
export function endedBadly(payload) {
  const stage = stageOf(payload);
  return stage === STAGE_CRASHED || (stage === STAGE_EXITED && (payload?.exit_code ?? 0) !== 0);
}

// Follows launch-status from the page's mount to its unmount.
export function useLaunchStatus(handler) {
  let unlisten = null;
  let unmounted = false;
  onMounted(async () => {
    const remove = await listenLaunchStatus(handler);
    if (unmounted) remove();
    else unlisten = remove;
  });
  onBeforeUnmount(() => {
    unmounted = true;
    unlisten?.();
  });
}
