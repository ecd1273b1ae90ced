// Every table of the back end's texts, loaded together at the start: a message of one subsystem often
// carries another's as its cause, and each table reads the others' for it. The order here is the order
// in which the others are tried.
import './content-errors.js';
import './stage-texts.js';
import './common-errors.js';
import './account-errors.js';
import './assistant-errors.js';
import './settings-errors.js';
import './music-errors.js';
import './plugin-errors.js';
import './room-errors.js';
import './update-errors.js';
