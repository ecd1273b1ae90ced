// The entry point starts event delivery once the interface is mounted; the tests drive the client
// without an interface, so delivery starts at once.
import { deliverHeldEvents } from '../src/api/bridge.js';

deliverHeldEvents();
