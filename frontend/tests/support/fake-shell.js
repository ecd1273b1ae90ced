// A stand-in for the shell's script message handlers: records every message and answers it from a
// table of command handlers, asynchronously like the real bridge. A handler returns the answer or
// throws the message text; commands without a handler are refused the way the shell refuses them.
// As in WebKitGTK, a refused message rejects the page's promise with an Error carrying the text.
export function installFakeShell(handlers = {}) {
  const calls = [];
  const shellCalls = [];
  const later = () => new Promise((resolve) => setTimeout(resolve, 0));

  const orvel = {
    postMessage(message) {
      calls.push(message);
      const { cmd, args } = message;
      return later().then(async () => {
        const handler = handlers[cmd];
        if (!handler) throw new Error(`Command ${cmd} not found`);
        try {
          return await handler(args);
        } catch (text) {
          throw new Error(typeof text === 'string' ? text : text.message);
        }
      });
    },
  };
  const orvelWindow = {
    postMessage(message) {
      shellCalls.push(message);
      return later().then(() => null);
    },
  };
  window.webkit = { messageHandlers: { orvel, orvelWindow } };
  return { calls, shellCalls, handlers };
}

export function removeFakeShell() {
  delete window.webkit;
}

// Lets every pending reply and the promise callbacks after it run.
export async function settle(rounds = 5) {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
