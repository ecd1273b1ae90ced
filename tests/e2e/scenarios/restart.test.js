// What must outlast a restart of the launcher: the page's local storage and the saved settings.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';

import { invoke, removeHome, startLauncher } from '../lib/harness.js';
import { writeClosedEndpoints } from '../lib/endpoints.js';

let home;
after(() => {
  if (home) removeHome(home);
});

test('local storage and settings survive a restart', async () => {
  const env = (layout) => ({ ORVEL_ENDPOINTS: writeClosedEndpoints(layout.home) });
  const first = await startLauncher('restart-1', { env });
  home = first.layout.home;
  const marker = `kept-${Date.now()}`;
  try {
    await first.browser.execute((marker) => localStorage.setItem('e2e-marker', marker), marker);
    const read = await invoke(first.browser, 'get_config');
    assert.equal(read.ok, true, read.message);
    const saved = await invoke(first.browser, 'save_config', { config: { ...read.value, username: 'Restarted' } });
    assert.equal(saved.ok, true, saved.message);
  } finally {
    await first.close({ keepHome: true });
  }

  const second = await startLauncher('restart-2', { env, home });
  try {
    const kept = await second.browser.execute(() => localStorage.getItem('e2e-marker'));
    assert.equal(kept, marker, 'local storage of orvel://localhost lasts');
    const config = await invoke(second.browser, 'get_config');
    assert.equal(config.value.username, 'Restarted');
  } finally {
    await second.close({ keepHome: true });
  }
});
