// A file host on loopback for the downloader (and any service that answers a fixed document): answers
// HEAD with the length and byte ranges, serves ranges (206) and whole bodies (200), records every
// request, and can hold back the piece that ends a file until the test lets it go, so a download can
// be watched half done.
import http from 'node:http';

export async function startFileServer(files) {
  const requests = [];
  let holdLast = false;
  let releaseHeld = null;
  const held = new Promise((resolve) => {
    releaseHeld = resolve;
  });

  const server = http.createServer(async (req, res) => {
    const body = files[new URL(req.url, 'http://x').pathname];
    requests.push({
      method: req.method,
      url: req.url,
      range: req.headers.range ?? null,
      authorization: req.headers.authorization ?? null,
    });
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    if (req.method === 'HEAD') {
      res.writeHead(200, { 'content-length': body.length, 'accept-ranges': 'bytes' }).end();
      return;
    }
    const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
    if (!range) {
      res.writeHead(200, { 'content-length': body.length }).end(body);
      return;
    }
    const start = Number(range[1]);
    const end = range[2] === '' ? body.length - 1 : Math.min(Number(range[2]), body.length - 1);
    if (holdLast && end === body.length - 1) await held;
    res.writeHead(206, {
      'content-length': end - start + 1,
      'content-range': `bytes ${start}-${end}/${body.length}`,
    });
    res.end(body.subarray(start, end + 1));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    requests,
    // From now on the last piece of a file waits for release().
    holdLastPiece() {
      holdLast = true;
    },
    release() {
      releaseHeld();
    },
    close() {
      releaseHeld();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
