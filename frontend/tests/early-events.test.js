import { expect, it, vi } from 'vitest';

// This file loads its own copy of the client, with the shell's early events waiting on the window.
it('replays the early events, then those of the start-up, in order, and later ones at once', async () => {
  vi.resetModules();
  window.__orvelPendingEvents = [
    ['launch-status', { stage: '正在启动 Minecraft...' }],
    ['touchbar-action', 'launch'],
    'not a pair',
  ];
  const bridge = await import('../src/api/bridge.js');
  expect(window.__orvelPendingEvents).toEqual([]);

  const log = [];
  bridge.listen('launch-status', (p) => log.push(p.stage));
  // Arrives while the interface is starting: held behind the early ones.
  window.__orvelEvents.dispatch('launch-status', { stage: '游戏已启动', pid: 7 });
  expect(log).toEqual([]);
  bridge.listen('touchbar-action', (a) => log.push(`touchbar:${a}`));

  bridge.deliverHeldEvents();
  expect(log).toEqual(['正在启动 Minecraft...', 'touchbar:launch', '游戏已启动']);

  window.__orvelEvents.dispatch('launch-status', { stage: '游戏已退出', exit_code: 0 });
  bridge.deliverHeldEvents();
  expect(log).toEqual(['正在启动 Minecraft...', 'touchbar:launch', '游戏已启动', '游戏已退出']);
});
