// The interface's entry point: choose the locale from the settings and the system language, then
// mount the root component on #app.
import { createApp } from 'vue';
// First, so that the shell's event entry point exists as early as possible.
import { deliverHeldEvents } from './api/bridge.js';
// Before the root component, so that each page's own rules come after the shared controls.
import './styles/controls.css';
// Before the pages, which read the back end's texts through them.
import './i18n/every-table.js';
import App from './App.vue';
import { getConfig } from './api/index.js';
import { i18n, applyLocale, chooseLocale, systemLanguage } from './i18n/index.js';
import './styles/app.css';

async function start() {
  let language = 'auto';
  try {
    const config = await getConfig();
    if (typeof config?.language === 'string' && config.language !== '') language = config.language;
  } catch {
    // Without the settings the page follows the system language.
  }
  applyLocale(chooseLocale(language, systemLanguage()));
  createApp(App).use(i18n).mount('#app');
  deliverHeldEvents();
}

start();
