// What the assistant page makes of the back end's answers, apart from showing them.

// The text of the status line for one tool the assistant runs.
export function statusLine(payload, t) {
  const labels = { list_dir: 'ai.toolList', read_file: 'ai.toolRead' };
  const tool = typeof payload?.tool === 'string' ? payload.tool : '';
  const label = labels[tool] ? t(labels[tool]) : tool;
  const path = typeof payload?.path === 'string' ? payload.path : '';
  return path === '' ? label : `${label} ${path}`;
}

// The reply with the wiki's attribution appended once, when the wiki was used and the reply does not
// already name it.
export function withAttribution(reply, usedWiki, attribution) {
  if (typeof reply !== 'string' || reply.trim() === '' || usedWiki !== true || reply.includes('Minecraft Wiki')) {
    return reply;
  }
  return `${reply}\n\n${attribution}`;
}

// The file operations that modify_files calls propose: each with an action and a path, as
// {action, path, content}.
export function proposedOperations(toolCalls) {
  const ops = [];
  for (const call of Array.isArray(toolCalls) ? toolCalls : []) {
    if (call?.name !== 'modify_files') continue;
    const operations = call.arguments?.operations;
    if (!Array.isArray(operations)) continue;
    for (const op of operations) {
      if (!op || typeof op.action !== 'string' || op.action === '' || typeof op.path !== 'string' || op.path === '') continue;
      ops.push({ action: op.action, path: op.path, content: typeof op.content === 'string' ? op.content : undefined });
    }
  }
  return ops;
}

// The conversation the back end is sent: every message but the reply being written, as {role, content}.
export function conversationOf(messages, placeholder) {
  return messages.filter((m) => m !== placeholder).map((m) => ({ role: m.role, content: m.content }));
}

// Gathers streamed text and hands it on at most once per frame: a reply of thousands of pieces is
// drawn (and its Markdown rendered) once per frame instead of once per piece.
export function createTextBatcher(apply) {
  let pending = '';
  let scheduled = false;
  const frame = globalThis.requestAnimationFrame ?? ((fn) => setTimeout(fn, 16));
  function flush() {
    scheduled = false;
    if (pending === '') return;
    const text = pending;
    pending = '';
    apply(text);
  }
  return {
    push(text) {
      pending += text;
      if (!scheduled) {
        scheduled = true;
        frame(flush);
      }
    },
    flush,
  };
}
