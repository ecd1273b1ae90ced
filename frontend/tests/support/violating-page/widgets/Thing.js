// A folder the order does not place.
import { invoke } from '../api/index.js';

export const thing = () => invoke('thing');
