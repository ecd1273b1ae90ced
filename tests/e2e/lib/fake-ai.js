// Fake chat services on loopback for the assistant's scenarios: an OpenAI-compatible service and an
// Anthropic Messages service that answer each chat request from a queue of scripted passes (written
// as a server-sent-events stream, piece by piece), their model lists, and a MediaWiki API.
import http from 'node:http';

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

// OpenAI-compatible stream pieces.
export const openai = {
  text: (text) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: text } }] })}\n\n`,
  tool: (index, id, name, args) =>
    `data: ${JSON.stringify({
      choices: [{ index: 0, delta: { tool_calls: [{ index, id, type: 'function', function: { name, arguments: args } }] } }],
    })}\n\n`,
  usage: (prompt, completion) =>
    `data: ${JSON.stringify({ choices: [], usage: { prompt_tokens: prompt, completion_tokens: completion, total_tokens: prompt + completion } })}\n\n`,
  done: 'data: [DONE]\n\n',
};

// Anthropic Messages stream pieces.
const event = (payload) => `event: ${payload.type}\ndata: ${JSON.stringify(payload)}\n\n`;
export const anthropic = {
  start: (input) => event({ type: 'message_start', message: { usage: { input_tokens: input, output_tokens: 1 } } }),
  text: (index, text) => event({ type: 'content_block_delta', index, delta: { type: 'text_delta', text } }),
  end: (output) =>
    event({ type: 'message_delta', delta: { stop_reason: 'end_turn' }, usage: { output_tokens: output } }) +
    event({ type: 'message_stop' }),
};

// One chat service. Scripted passes answer the chat requests in order: each is a list of pieces
// (texts) written one after the other, each once the one before has left.
export async function startChatService({ path, models }) {
  const state = { requests: [], passes: [], modelRequests: [] };
  const server = http.createServer(async (req, res) => {
    const body = await readBody(req);
    const url = new URL(req.url, 'http://x');
    if (req.method === 'GET' && url.pathname === '/v1/models') {
      state.modelRequests.push({ headers: req.headers });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ object: 'list', data: models.map((id) => ({ id, object: 'model' })) }));
      return;
    }
    if (req.method !== 'POST' || url.pathname !== path) {
      res.writeHead(404);
      res.end('not here');
      return;
    }
    state.requests.push({ headers: req.headers, body: JSON.parse(body) });
    const pieces = state.passes.shift();
    if (!pieces) {
      res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end('no pass scripted');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
    res.flushHeaders();
    for (const piece of pieces) {
      await new Promise((resolve) => res.write(piece, resolve));
    }
    res.end();
  });
  const port = await listen(server);
  return {
    base: `http://127.0.0.1:${port}/v1`,
    state,
    script(...passes) {
      state.passes.push(...passes);
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A MediaWiki API at /api.php: every search finds `titles`, every extract request gets `pages`.
export async function startFakeWiki({ titles = [], pages = [] } = {}) {
  const state = { requests: [], titles, pages };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    state.requests.push({ query: url.search, headers: req.headers });
    res.writeHead(200, { 'Content-Type': 'application/json' });
    if (url.searchParams.get('list') === 'search') {
      res.end(JSON.stringify({ batchcomplete: '', query: { search: state.titles.map((title) => ({ ns: 0, title })) } }));
    } else {
      res.end(JSON.stringify({ batchcomplete: true, query: { pages: state.pages } }));
    }
  });
  const port = await listen(server);
  return { root: `http://127.0.0.1:${port}`, state, close: () => new Promise((resolve) => server.close(resolve)) };
}
