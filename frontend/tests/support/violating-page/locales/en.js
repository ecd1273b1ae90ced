// A catalog handing on the bridge.
import shared from './shared.js';
export { invoke } from '../api/index.js';

export default { ...shared };
