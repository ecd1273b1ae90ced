// Closing the task panel the way a player does. The panel rises for a moment after it opens, and a
// press during the rise can be undone by it, so the close button is pressed again until the panel is
// gone and what lies under it can be reached.
const panelOpen = (browser) => browser.execute(() => !!document.querySelector('[data-test="task-panel"]'));

export async function closeTaskPanel(browser, { timeout = 15_000 } = {}) {
  await browser.waitUntil(async () => {
    const close = await browser.$('[data-test="task-close"]');
    if (await close.isExisting()) await close.click().catch(() => {});
    return browser.waitUntil(async () => !(await panelOpen(browser)), { timeout: 1_000 }).catch(() => false);
  }, { timeout, timeoutMsg: 'the task panel stayed open' });
}

// The panel at rest: its rise has ended, so a screenshot shows the whole of it.
export async function panelRisen(browser, { timeout = 5_000 } = {}) {
  await browser.waitUntil(() => browser.execute(() => {
    const sheet = document.querySelector('[data-test="task-panel"]');
    return !!sheet && sheet.getAnimations().length === 0;
  }), { timeout, interval: 50, timeoutMsg: 'the task panel never came to rest' });
}
