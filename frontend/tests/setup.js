// The entry point starts event delivery once the interface is mounted; the tests drive the client
// without an interface, so delivery starts at once.
import { deliverHeldEvents } from '../src/api/bridge.js';
import { FakeResizeObserver } from './support/resize-observer.js';

deliverHeldEvents();
globalThis.ResizeObserver ??= FakeResizeObserver;
