// The entry point starts event delivery once the interface is mounted; the tests drive the client
// without an interface, so delivery starts at once.
import { deliverHeldEvents } from '../src/api/bridge.js';
import { FakeResizeObserver } from './support/resize-observer.js';
// As the entry point does: every table of the back end's texts, so that each reads the others' texts.
import '../src/i18n/every-table.js';

deliverHeldEvents();
globalThis.ResizeObserver ??= FakeResizeObserver;
