// Markdown of the assistant's replies. The reply is the model's text, which a page or a file it read
// may have steered: no raw HTML, no pictures (a picture would load an outside address by itself), and
// links only to http, https and mailto addresses, which the page opens through the system opener.
import MarkdownIt from 'markdown-it';

const ALLOWED_LINK = /^(https?|mailto):/i;

const md = new MarkdownIt({ html: false, linkify: true, breaks: true });

// A link whose target is not allowed is not made: its text stays as written.
md.validateLink = (url) => ALLOWED_LINK.test(url.trim());

// A picture is shown as its description, as plain text.
md.renderer.rules.image = (tokens, idx) => md.utils.escapeHtml(tokens[idx].content);

export function renderMarkdown(text) {
  return md.render(typeof text === 'string' ? text : '');
}

// The address of the link a click landed in (inside `root`), or null.
export function clickedLink(event, root) {
  let node = event.target;
  while (node && node !== root) {
    if (node.tagName === 'A' && node.hasAttribute('href')) return node.getAttribute('href');
    node = node.parentNode;
  }
  return null;
}
