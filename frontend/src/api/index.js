// The command and event client: the only way the page reaches the back end.
export {
  invoke,
  invokeShell,
  listen,
  dispatch,
  deliverHeldEvents,
  mediaBase,
  mediaUrl,
  musicStreamUrl,
} from './bridge.js';
export * from './commands.js';
export { updateConfig } from './config.js';
