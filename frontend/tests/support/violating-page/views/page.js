// A page reaching the frame's root; the plugins and the package's version are its to use.
import '../plugins/signal.js';
import pkg from '../../package.json';
import App from '../App.vue';

export const version = pkg.version;
export const root = App;
