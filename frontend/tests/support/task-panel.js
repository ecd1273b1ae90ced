// The task panel mounted on its own, with a task store of its own provided as the frame provides
// one; the store follows the progress events until the panel is unmounted.
import { mount } from '@vue/test-utils';
import DownloadDetailPanel from '../../src/frame/DownloadDetailPanel.vue';
import { createTaskStore, TASK_STORE } from '../../src/frame/task-store.js';
import { i18n } from '../../src/i18n/index.js';

export function mountTaskPanel(props = { visible: true }) {
  const store = createTaskStore();
  store.start();
  const wrapper = mount(DownloadDetailPanel, {
    props,
    attachTo: document.body,
    global: { plugins: [i18n], provide: { [TASK_STORE]: store } },
  });
  const unmount = wrapper.unmount.bind(wrapper);
  wrapper.unmount = () => {
    store.stop();
    unmount();
  };
  wrapper.store = store;
  return wrapper;
}
