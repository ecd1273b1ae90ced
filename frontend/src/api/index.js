// The command and event client: the only way the page reaches the back end.
export { invoke, invokeShell, listen, dispatch, mediaBase, mediaUrl } from './bridge.js';
export * from './commands.js';
export { updateConfig } from './config.js';
