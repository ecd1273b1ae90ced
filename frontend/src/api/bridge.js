// The page's side of the command bridge: commands go out through the shell's script message handlers,
// events come back through the listener registry that the shell calls for every emitted event, and
// local media are reached through the shell's loopback media server.

// Replies from the shell arrive either as the back end's message text or, depending on the web view,
// as an Error carrying it; callers always get the text itself so they can show it unchanged.
function messageOf(reason) {
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason.message === 'string') return reason.message;
  return String(reason);
}

function post(handlerName, cmd, args) {
  const handler = globalThis.window?.webkit?.messageHandlers?.[handlerName];
  if (!handler || typeof handler.postMessage !== 'function') {
    return Promise.reject(`命令通道不可用: ${cmd}`);
  }
  // The message goes out as plain JSON data. The web view clones what it is given, and a value it
  // cannot clone (a reactive proxy of the interface's state, a function) makes it drop the message
  // without ever settling the call; as JSON text a proxy sends its contents, and the arguments are
  // what the back end reads anyway (JSON drops undefined keys and functions here as it would there).
  let reply;
  try {
    reply = handler.postMessage(JSON.parse(JSON.stringify({ cmd, args })));
  } catch (err) {
    // Arguments JSON cannot hold (a cycle, a BigInt), or a message the web view refuses at once:
    // reported like any refused call.
    return Promise.reject(messageOf(err));
  }
  return Promise.resolve(reply).then(answerOf, (reason) => {
    throw messageOf(reason);
  });
}

// The shell answers with the JSON text of the back end's answer, not with a value the web view built:
// objects the web view builds come out in no fixed key order, while the records the back end sends
// give theirs (the settings record, a crash analysis, ...). Parsed here, the keys stay in that order.
function answerOf(reply) {
  if (typeof reply !== 'string') throw `命令返回格式无效: 应为 JSON 文本，实际为 ${typeof reply}`;
  try {
    return JSON.parse(reply);
  } catch (err) {
    throw `命令返回格式无效: ${messageOf(err)}`;
  }
}

// Calls one back-end command. Resolves with its JSON answer (parsed from the shell's JSON text); rejects
// with its message text unchanged.
export function invoke(cmd, args = {}) {
  return post('orvel', cmd, args);
}

// Calls one of the shell's own window services (close, drag, dialogs, opener, clipboard), which are not
// back-end commands and have a handler of their own.
export function invokeShell(cmd, args = {}) {
  return post('orvelWindow', cmd, args);
}

// Listener registry: event name -> registrations in the order they were made.
const listeners = new Map();

// Registers `handler` for the named event and returns the function that removes exactly this
// registration (calling it twice is harmless).
export function listen(event, handler) {
  if (typeof event !== 'string' || event === '') throw new TypeError('listen: event name must be a text');
  if (typeof handler !== 'function') throw new TypeError(`listen: handler for ${event} must be a function`);
  const entry = { handler };
  let list = listeners.get(event);
  if (!list) {
    list = [];
    listeners.set(event, list);
  }
  list.push(entry);
  return () => {
    const current = listeners.get(event);
    if (!current) return;
    const at = current.indexOf(entry);
    if (at >= 0) current.splice(at, 1);
    if (current.length === 0) listeners.delete(event);
  };
}

function deliver(name, payload) {
  const list = listeners.get(name);
  if (!list) return;
  for (const { handler } of list.slice()) {
    try {
      handler(payload);
    } catch (err) {
      console.error(`[events] ${name} 的监听器出错:`, err);
    }
  }
}

// Events that reach the page before its listeners exist are held, in order, until the entry point
// has mounted the interface: the shell's own early ones (those sent before this module ran, which it
// leaves in window.__orvelPendingEvents) and those arriving while the interface starts.
let held = [];
if (typeof window !== 'undefined' && Array.isArray(window.__orvelPendingEvents)) {
  for (const pair of window.__orvelPendingEvents) {
    if (Array.isArray(pair) && typeof pair[0] === 'string') held.push([pair[0], pair[1]]);
  }
  window.__orvelPendingEvents = [];
}

// Called by the shell for every event, in emission order. Handlers run in registration order, each
// with the payload unchanged; one that throws does not keep the event from the others. A handler
// added or removed while an event is delivered takes effect from the next event on.
export function dispatch(name, payload) {
  if (held) {
    held.push([name, payload]);
    return;
  }
  deliver(name, payload);
}

// Delivers the held events in the order they came and from then on every event at once. The entry
// point calls it right after mounting, when the interface's listeners are registered.
export function deliverHeldEvents() {
  const queue = held;
  held = null;
  if (!queue) return;
  for (const [name, payload] of queue) deliver(name, payload);
}

// The entry point the shell evaluates into the page: window.__orvelEvents.dispatch(name, payload).
// `listen` sits beside it so that scripts run in the window by the end-to-end tests can follow events
// through the same registry as the interface.
if (typeof window !== 'undefined') {
  window.__orvelEvents = Object.freeze({ dispatch, listen });
}

// The media server's base address, injected by the shell at document start (no trailing slash); empty
// when the shell could not start the server or the page runs outside the shell.
export function mediaBase() {
  const base = globalThis.window?.__ORVEL_MEDIA_BASE__;
  return typeof base === 'string' ? base.replace(/\/+$/, '') : '';
}

// The address at which the media server serves a local file of the asset scope (custom background
// pictures and videos, plugin icons). The whole path is one percent-encoded segment. Empty when there
// is no media server, so the picture or video simply does not show.
export function mediaUrl(localPath) {
  const base = mediaBase();
  if (!base || typeof localPath !== 'string' || localPath === '') return '';
  return `${base}/asset/${encodeURIComponent(localPath)}`;
}

// The address of a music library file, given its path relative to the library (playlist and file
// name): each "/"-separated segment percent-encoded on its own, so the separators stay. Empty when
// there is no media server.
export function musicStreamUrl(relativePath) {
  const base = mediaBase();
  if (!base || typeof relativePath !== 'string') return '';
  return `${base}/stream/${relativePath.split('/').map(encodeURIComponent).join('/')}`;
}
