// A stand-in for the shell's script message handlers: records every message and answers it from a
// table of command handlers, asynchronously like the real bridge. A handler returns the answer or
// throws the message text; commands without a handler are refused the way the shell refuses them.
// As in the window, an answer reaches the page as its JSON text (the page parses it, so a page that
// took the reply for the value itself fails here too), and a refused message rejects the page's
// promise with an Error carrying the text.
//
// `shellHandlers` answer the window's own requests (dialogs, the opener, ...) by name; a request
// without one answers null, as a cancelled dialog does.
export function installFakeShell(handlers = {}, shellHandlers = {}) {
  const calls = [];
  const shellCalls = [];
  const later = () => new Promise((resolve) => setTimeout(resolve, 0));

  const answer = async (handler, args) => {
    let value;
    try {
      value = await handler(args);
    } catch (text) {
      throw new Error(typeof text === 'string' ? text : text.message);
    }
    return replyText(value);
  };

  const orvel = {
    postMessage(message) {
      calls.push(message);
      const { cmd, args } = message;
      return later().then(() => {
        const handler = handlers[cmd];
        if (!handler) throw new Error(`Command ${cmd} not found`);
        return answer(handler, args);
      });
    },
  };
  const orvelWindow = {
    postMessage(message) {
      shellCalls.push(message);
      const { cmd, args } = message;
      return later().then(() => answer(shellHandlers[cmd] ?? (() => null), args));
    },
  };
  window.webkit = { messageHandlers: { orvel, orvelWindow } };
  return { calls, shellCalls, handlers, shellHandlers };
}

// The back end answers every command with a JSON value; a handler that returns nothing answers null.
export function replyText(value) {
  return JSON.stringify(value === undefined ? null : value);
}

export function removeFakeShell() {
  delete window.webkit;
}

// Lets every pending reply and the promise callbacks after it run.
export async function settle(rounds = 5) {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
