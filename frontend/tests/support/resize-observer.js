// jsdom lays nothing out and has no ResizeObserver: this stand-in keeps the observers the page makes,
// and a test tells them a size changed with `resized()`, as the window would after a layout.
const active = new Set();

export class FakeResizeObserver {
  constructor(callback) {
    this.callback = callback;
    this.targets = new Set();
  }

  observe(target) {
    this.targets.add(target);
    active.add(this);
  }

  unobserve(target) {
    this.targets.delete(target);
  }

  disconnect() {
    this.targets.clear();
    active.delete(this);
  }
}

export function resized() {
  for (const observer of [...active]) {
    observer.callback([...observer.targets].map((target) => ({ target })), observer);
  }
}
