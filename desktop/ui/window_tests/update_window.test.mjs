// The update notice in the real window: the bar and the required-update
// overlay from update manifests served on 127.0.0.1.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appForTest, DEV_MODELS, makeHome, markOnboarded, startApp } from './app_session.mjs';
import { startApiServer } from './local_servers.mjs';
import { shot } from './review_helpers.mjs';


const manifest = (over) => ({ latest: '99.0.0', url: 'https://marlowick.com/download', notes: 'Faster OCR', minSupported: '0.0.1', ...over });

test('a newer version shows the bar until "Later"', async (t) => {
  const api = await startApiServer(manifest({}));
  t.after(() => api.close());
  const app = await appForTest(t, { env: { MARLOWICK_API_BASE: api.url } });
  await app.waitFor('return document.querySelector(".update-bar")', { what: 'the update bar' });
  assert.equal(await app.text('.update-bar .update-text'), 'Version 99.0.0 is available: Faster OCR.');
  assert.ok(api.seen.some((u) => u.startsWith('/api/updates/nuvrel')));
  await shot(app, 'update-bar');
  await app.clickText('.update-bar button', 'Later');
  assert.equal(await app.exec('return document.querySelector(".update-bar")'), null);
});

test('a required update blocks the window with its overlay', async (t) => {
  const api = await startApiServer(manifest({ minSupported: '99.0.0', notes: 'Security fixes' }));
  t.after(() => api.close());
  const app = await appForTest(t, { env: { MARLOWICK_API_BASE: api.url } });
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

test('settings that cannot be read: no update check, and the page says why', async (t) => {
  const api = await startApiServer(manifest({}));
  t.after(() => api.close());
  const home = makeHome();
  markOnboarded(home);
  t.after(() => home.remove());
  const damaged = '{"analytics": true, "checkUpdates": true, "terms": ["Jane';
  mkdirSync(home.appConfig, { recursive: true });
  writeFileSync(join(home.appConfig, 'settings.json'), damaged);
  const app = await startApp({ home, env: { NUVREL_MODEL_DIR: DEV_MODELS, MARLOWICK_API_BASE: api.url } });
  t.after(() => app.close());
  await app.waitFor('return document.querySelector("[data-testid=settings-notice]")', { what: 'the settings notice' });
  assert.equal(await app.text('[data-testid=settings-notice] .banner-text'),
    'Your saved settings could not be read. Usage statistics and update checks stay off until you save your settings.');
  assert.equal(await app.exec('return document.querySelector(".update-bar")'), null);
  assert.ok(!api.seen.some((u) => u.startsWith('/api/updates')), 'no update check was made');
  assert.equal(readFileSync(join(home.appConfig, 'settings.json'), 'utf8'), damaged, 'the file is left as it was');
  await shot(app, 'settings-unreadable');
});
