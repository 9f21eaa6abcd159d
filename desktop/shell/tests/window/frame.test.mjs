// The program's real window under a virtual display, driven by WebDriver:
// the page mounts, the window's title and size, the bridge's answers.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appForFile } from './webdriver.mjs';

const shared = appForFile();

test('the page mounts in a window titled and sized as configured', async () => {
  assert.equal(await shared.app.title(), 'Marlowick Nuvrel');
  const [width, height] = await shared.app.execute('return [window.innerWidth, window.innerHeight];');
  assert.deepEqual([width, height], [1220, 820]);
  assert.equal(await shared.app.findText('.product'), 'Marlowick\u00a0Nuvrel');
  const tabs = await shared.app.execute(`return [...document.querySelectorAll('.tabs button')].map((b) => b.textContent);`);
  assert.deepEqual(tabs, ['Review', 'Batch']);
});

test('a command the dispatcher does not know is rejected with its exact text', async () => {
  for (const name of ['no_such_command', 'Get_status', 'get_status ', 'plugin:nothing|here']) {
    assert.deepEqual(await shared.app.invoke(name), { error: `Command ${name} not found` });
  }
});

test('answers keep the key order of their records', async () => {
  const keys = await shared.app.executeAsync(`const done = arguments[0];
    window.__nuvrel.invoke('get_settings').then((s) => done(Object.keys(s).join(',')), (e) => done('rejected: ' + e));`);
  assert.equal(keys, 'dpi,audit,terms,analytics,checkUpdates');
  assert.deepEqual(await shared.app.invoke('onboarded'), { ok: false });
});

test('the window cannot be made smaller than 860 x 560 and has no upper limit', async () => {
  const small = await shared.app.command('POST', '/window/rect', { width: 500, height: 300 });
  assert.deepEqual([small.width, small.height], [860, 560]);
  const large = await shared.app.command('POST', '/window/rect', { width: 1500, height: 900 });
  assert.deepEqual([large.width, large.height], [1500, 900]);
});
