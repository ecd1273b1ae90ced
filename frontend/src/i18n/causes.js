// The causes a library words in English inside a back end message (the network library, the system's
// file errors, the JSON reader, the archive reader), read as one plain cause with its key under
// `causes`. The library's own words stay in the message the page shows behind "Details".

// In order: the first that matches names the cause. A connection that failed for a name that could
// not be found says so before the general "could not connect". Only a name that cannot be found and a
// network that cannot be reached point at the computer's own link; a server that refuses or cannot be
// connected to is that one service being down (its sentence names no link), unless every source of
// the request failed so (./backend-text.js says that once for all of them).
const CAUSES = [
  [/Could(?:n't| not) resolve (?:host|proxy)|Name or service not known|Temporary failure in name resolution/i, 'unresolved'],
  [/Network is unreachable|No route to host|Host is unreachable/i, 'noNetwork'],
  [/Connection refused/i, 'refused'],
  [/Couldn't connect to server|Failed to connect to/i, 'noConnection'],
  [/Timeout was reached|timed? ?out|Operation too slow/i, 'timedOut'],
  [/certificate|SSL peer|CA cert/i, 'certificate'],
  [/SSL connect error|SSL_ERROR|TLS connect/i, 'secureFailed'],
  [/Server returned nothing|Empty reply from server/i, 'emptyAnswer'],
  [/Failure when receiving data|Failed sending data|Transferred a partial file|Connection reset|Connection died|Recv failure|Send failure|Error in the HTTP2 framing layer|Stream error in the HTTP\/2/i, 'interrupted'],
  [/Number of redirects hit maximum|Maximum \(\d+\) redirects/i, 'redirects'],
  [/parse error at line|syntax error while parsing|unexpected end of input|^type must be|\[json\.exception/i, 'unreadable'],
  [/Unrecognized archive format|Truncated ZIP|Damaged (?:ZIP|archive)|Invalid central directory|Truncated input/i, 'damagedArchive'],
  [/Permission denied|Operation not permitted|Access denied/i, 'permission'],
  [/No space left on device|Disk quota exceeded/i, 'diskFull'],
  [/Read-only file system/i, 'readOnly'],
  [/No such file or directory/i, 'noSuchFile'],
  [/File exists/i, 'fileExists'],
  [/Invalid cross-device link/i, 'otherDisk'],
  [/Directory not empty/i, 'notEmpty'],
  [/Is a directory/i, 'isFolder'],
  [/Not a directory/i, 'notFolder'],
  [/Too many open files/i, 'tooManyFiles'],
  [/Device or resource busy|Text file busy/i, 'busy'],
  [/Input\/output error/i, 'ioError'],
  [/Out of memory|Cannot allocate memory/i, 'outOfMemory'],
  [/org\.freedesktop\.secrets|Secret Service/i, 'noKeyring'],
];

// An HTTP status the message names ("HTTP 404 Not Found", "(HTTP 503)"), by what a player can do.
const STATUS = /\bHTTP (\d{3})\b/;

function statusCause(code) {
  const status = String(code);
  if (code === 404 || code === 410) return { key: 'httpNotFound', values: { status } };
  if (code === 401 || code === 403) return { key: 'httpDenied', values: { status } };
  if (code === 429) return { key: 'httpTooMany', values: { status } };
  if (code >= 500) return { key: 'httpServer', values: { status } };
  return { key: 'httpStatus', values: { status } };
}

// The cause a library's words give, { key, values }, or null where the text names none.
export function causeOf(text) {
  if (typeof text !== 'string' || text === '') return null;
  for (const [pattern, key] of CAUSES) if (pattern.test(text)) return { key, values: {} };
  const status = STATUS.exec(text);
  if (status) return statusCause(Number(status[1]));
  return null;
}

// Whether a text's cause is that no connection could be made at all (a name not found, a network or
// a server out of reach, a refusal): the request never reached anyone who could answer.
const CONNECTION_CAUSES = new Set(['unresolved', 'noNetwork', 'refused', 'noConnection']);
export function connectionFailed(text) {
  return CONNECTION_CAUSES.has(causeOf(text)?.key);
}

// Every cause key, for the catalogs' test.
export const CAUSE_KEYS = [...new Set([...CAUSES.map(([, key]) => key), 'httpNotFound', 'httpDenied', 'httpTooMany',
  'httpServer', 'httpStatus', 'noServerAnswered'])];
