// The account services on one loopback server for the end-to-end scenarios: the Microsoft device-code
// and token endpoints, Xbox Live user authentication, XSTS authorization, the Minecraft services login
// and profile, and the player-face service, each under a path prefix of its own. A sign-in succeeds
// after `pendingPolls` pending answers; `scriptPolls(errors)` makes the next device-token polls answer
// those OAuth errors first ("slow_down", "expired_token", ...). Every request is recorded with its time.
import http from 'node:http';
import { solidPng } from './harness.js';

export const FAKE_PLAYER = {
  id: '5f8eb73b31e04d3cb6a8c0b9e1a2d3c4',
  name: 'Fake_Player',
  accessToken: 'fake-minecraft-access-token',
  refreshToken: 'fake-refresh-token',
};

function json(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

export async function startAccountServices({ pendingPolls = 1 } = {}) {
  const requests = [];
  let polls = 0;
  const scripted = [];
  const face = solidPng(8, 8, [200, 140, 90]);
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      const path = req.url.split('?')[0];
      requests.push({ method: req.method, path, body, headers: req.headers, at: Date.now() });
      const form = Object.fromEntries(new URLSearchParams(body));
      switch (path) {
        case '/ms/consumers/oauth2/v2.0/devicecode':
          // A plain-http address: the launcher shows it but opens no browser for it.
          return json(res, 200, {
            user_code: 'E2E-CODE',
            device_code: 'e2e-device-code',
            verification_uri: `http://127.0.0.1:${server.address().port}/link`,
            expires_in: 900,
            interval: 5,
            message: 'To sign in, open the page and enter the code.',
          });
        case '/ms/consumers/oauth2/v2.0/token':
          if (form.grant_type !== 'refresh_token' && scripted.length > 0) return json(res, 400, { error: scripted.shift() });
          if (form.grant_type === 'refresh_token' || polls++ >= pendingPolls) {
            return json(res, 200, { token_type: 'Bearer', access_token: 'fake-ms-access', refresh_token: FAKE_PLAYER.refreshToken });
          }
          return json(res, 400, { error: 'authorization_pending' });
        case '/xbl/user/authenticate':
          return json(res, 200, { Token: 'fake-xbl', DisplayClaims: { xui: [{ uhs: 'fake-uhs' }] } });
        case '/xsts/xsts/authorize':
          return json(res, 200, { Token: 'fake-xsts', DisplayClaims: { xui: [{ uhs: 'fake-uhs' }] } });
        case '/mc/authentication/login_with_xbox':
          return json(res, 200, { access_token: FAKE_PLAYER.accessToken, token_type: 'Bearer' });
        case '/mc/minecraft/profile':
          return json(res, 200, { id: FAKE_PLAYER.id, name: FAKE_PLAYER.name });
        default:
          if (path.startsWith('/avatar/face/128/')) {
            res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': face.length });
            return res.end(face);
          }
          res.writeHead(404);
          return res.end();
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    requests,
    scriptPolls: (errors) => scripted.push(...errors),
    // The accounts section of the endpoints override.
    endpoints: {
      microsoft_login: `${base}/ms`,
      xbox_user_auth: `${base}/xbl`,
      xsts_auth: `${base}/xsts`,
      minecraft_services: `${base}/mc`,
      avatar_service: `${base}/avatar`,
      device_login: `${base}/devicelogin-page`,
    },
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        // The web view keeps its connection for the face picture alive.
        server.closeAllConnections();
      }),
  };
}
