// The update notice in the real window: the bar and the required-update
// overlay from update manifests served on 127.0.0.1.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, markOnboarded, startApp, removeHome, DEV_MODELS } from './app_session.mjs';
import { startApiServer } from './local_servers.mjs';
import { shot } from './review_helpers.mjs';

const cleanups = [];
after(async () => {
  for (const c of cleanups.reverse()) await c();
});

async function session(env = {}) {
  const home = makeHome();
  markOnboarded(home);
  const app = await startApp({ home, env: { NUVREL_MODEL_DIR: DEV_MODELS, ...env } });
  cleanups.push(async () => {
    await app.close();
    removeHome(home);
  });
  return app;
}

const manifest = (over) => ({ latest: '99.0.0', url: 'https://marlowick.com/download', notes: 'Faster OCR', minSupported: '0.0.1', ...over });

test('a newer version shows the bar until "Later"', async () => {
  const api = await startApiServer(manifest({}));
  cleanups.push(() => api.close());
  const app = await session({ MARLOWICK_API_BASE: api.url });
  await app.waitFor('return document.querySelector(".update-bar")', { what: 'the update bar' });
  assert.equal(await app.text('.update-bar .update-text'), 'Version 99.0.0 is available: Faster OCR.');
  assert.ok(api.seen.some((u) => u.startsWith('/api/updates/nuvrel')));
  await shot(app, 'update-bar');
  await app.clickText('.update-bar button', 'Later');
  assert.equal(await app.exec('return document.querySelector(".update-bar")'), null);
});

test('a required update blocks the window with its overlay', async () => {
  const api = await startApiServer(manifest({ minSupported: '99.0.0', notes: 'Security fixes' }));
  cleanups.push(() => api.close());
  const app = await session({ MARLOWICK_API_BASE: api.url });
  await app.waitFor('return document.querySelector(".update-overlay")', { what: 'the overlay' });
  assert.equal(await app.exec('return document.querySelector(".update-bar")'), null);
  assert.equal(await app.text('.update-card div'),
    'This version of Marlowick Nuvrel has to be updated before it can keep running (Security fixes). The download only takes a moment.');
  // Nothing under the overlay can be reached; a click on it changes nothing.
  await app.exec('document.querySelector(".update-overlay").click()');
  assert.ok(await app.exec('return document.querySelector(".update-overlay")'));
  assert.equal(await app.exec(`const r = document.querySelector('.settings-button').getBoundingClientRect();
    return document.elementFromPoint(r.left + 2, r.top + 2).closest('.update-overlay') !== null`), true);
  await shot(app, 'update-required');
});
