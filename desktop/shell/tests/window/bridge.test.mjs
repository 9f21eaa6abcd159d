// The bridge in the real window: events from another thread arrive whole and
// in order, the page's security policy holds, preview images load from the
// preview folder only, and the page cannot be navigated away.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { appForFile } from './webdriver.mjs';

// A 2 x 1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAD0lEQVR4nGP8z8DAwMAAAAYIAQHLR3Z1AAAAAElFTkSuQmCC',
  'base64',
);

const shared = appForFile();

test('1,000 events emitted from another thread arrive in emission order', async () => {
  const received = await shared.app.executeAsync(`const done = arguments[0];
    const seen = [];
    const stop = window.__nuvrel.listen('test:burst', (payload) => {
      seen.push(payload.index);
      if (seen.length === 1000) { stop(); done(seen); }
    });
    window.__nuvrel.invoke('plugin:automation|emit_burst', { name: 'test:burst', count: 1000 })
      .catch((e) => done('rejected: ' + e));`);
  assert.deepEqual(received, Array.from({ length: 1000 }, (_, i) => i));
});

test('a script injected into the page does not run', async () => {
  const outcome = await shared.app.executeAsync(`const done = arguments[0];
    let violation = null;
    document.addEventListener('securitypolicyviolation', (e) => { violation = e.violatedDirective; }, { once: true });
    const script = document.createElement('script');
    script.textContent = 'window.__injected = true;';
    document.body.appendChild(script);
    const img = document.createElement('img');
    img.setAttribute('onerror', 'window.__handler = true');
    img.src = 'data:,not-an-image';
    document.body.appendChild(img);
    setTimeout(() => done({ injected: window.__injected === true, handler: window.__handler === true, violation }), 300);`);
  assert.equal(outcome.injected, false);
  assert.equal(outcome.handler, false);
  assert.match(outcome.violation ?? '', /script-src/);
});

test('preview images load from the preview folder and from nowhere else', async () => {
  const view = join(shared.home.cache, 'com.marlowick.nuvrel', 'view');
  mkdirSync(join(view, 'sub'), { recursive: true });
  writeFileSync(join(view, 'page0_1.png'), PNG);
  writeFileSync(join(view, 'sub', 'page1_2.png'), PNG);
  writeFileSync(join(shared.home.cache, 'com.marlowick.nuvrel', 'outside.png'), PNG);
  writeFileSync(join(shared.home.home, 'document.png'), PNG);
  const load = (path) =>
    shared.app.executeAsync(
      `const done = arguments[1];
       const img = new Image();
       img.onload = () => done('loaded ' + img.naturalWidth + 'x' + img.naturalHeight);
       img.onerror = () => done('failed');
       img.src = 'asset://localhost/' + encodeURIComponent(arguments[0]);`,
      path,
    );
  assert.equal(await load(join(view, 'page0_1.png')), 'loaded 2x1');
  assert.equal(await load(join(view, 'sub', 'page1_2.png')), 'loaded 2x1');
  assert.equal(await load(join(shared.home.cache, 'com.marlowick.nuvrel', 'outside.png')), 'failed');
  assert.equal(await load(join(shared.home.home, 'document.png')), 'failed');
  assert.equal(await load(join(view, '..', 'outside.png')), 'failed');
});

test('the page cannot be navigated away, and opens no windows', async () => {
  await shared.app.execute(`window.__marker = 'still here'; window.location.href = 'https://example.com/';`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await shared.app.execute('return window.__marker;'), 'still here');
  assert.equal(await shared.app.execute(`return window.open('https://example.com/') === null;`), true);
  const handles = await shared.app.command('GET', '/window/handles');
  assert.equal(handles.length, 1);
});

test('a message nested 300,000 deep is refused with a parse error and the window goes on', async () => {
  const answer = await shared.app.executeAsync(`const done = arguments[0];
    const deep = '['.repeat(300000) + ']'.repeat(300000);
    window.webkit.messageHandlers.nuvrel.postMessage('{"cmd":"get_status","args":{"x":' + deep + '}}')
      .then((reply) => done(JSON.parse(reply)), (error) => done('rejected: ' + error));`);
  assert.deepEqual(answer, { error: 'the bridge message is not valid JSON: recursion limit exceeded at line 1, column 159' });
  assert.ok((await shared.app.invoke('get_status')).ok);
});
