// The native dialogs as automation mode lets tests answer them, and later
// starts of the program while the window is open.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { test } from 'node:test';
import { appBinary, appForFile } from './webdriver.mjs';

const ANSWERS = ['"/docs/letter.pdf"', '["/docs/a.txt","/docs/b.png"]', 'null', '"/out"', '"/out/letter_redacted.pdf"', 'true'];
let answers;
let log;
const shared = appForFile({
  env: (home) => {
    answers = join(home.root, 'answers.jsonl');
    log = join(home.root, 'dialogs.jsonl');
    writeFileSync(answers, ANSWERS.join('\n') + '\n');
    return { NUVREL_DIALOG_ANSWERS: answers, NUVREL_DIALOG_LOG: log };
  },
});

test('dialogs take their answers from the queue in order and log what they were asked', async () => {
  const filters = [{ name: 'Documents', extensions: ['pdf', 'docx'] }];
  assert.deepEqual(await shared.app.invoke('plugin:dialog|open', { title: 'Open', filters }), { ok: '/docs/letter.pdf' });
  assert.deepEqual(await shared.app.invoke('plugin:dialog|open', { multiple: true }), { ok: ['/docs/a.txt', '/docs/b.png'] });
  assert.deepEqual(await shared.app.invoke('plugin:dialog|open', {}), { ok: null });
  assert.deepEqual(await shared.app.invoke('plugin:dialog|folder', {}), { ok: '/out' });
  assert.deepEqual(await shared.app.invoke('plugin:dialog|save', { defaultPath: 'letter_redacted.pdf', filters }), {
    ok: '/out/letter_redacted.pdf',
  });
  assert.equal(await shared.app.execute(`return window.confirm('Replace it?');`), true);
  // An empty queue cancels.
  assert.deepEqual(await shared.app.invoke('plugin:dialog|save', {}), { ok: null });

  const asked = readFileSync(log, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(asked.map((entry) => entry.kind), ['open', 'open', 'open', 'folder', 'save', 'confirm', 'save']);
  assert.deepEqual(asked[0].args.filters, filters);
  assert.equal(asked[4].args.defaultPath, 'letter_redacted.pdf');
  assert.equal(asked[5].message, 'Replace it?');
});

test('the opener refuses every address but the maker\'s https site', async () => {
  for (const url of ['http://marlowick.com/', 'https://marlowick.com.evil.example/', 'file:///etc/passwd']) {
    assert.deepEqual(await shared.app.invoke('plugin:opener|open_url', { url }), { error: `Not allowed to open url ${url}` });
  }
});

test('a second start shows the running window and ends with status 0', () => {
  const second = spawnSync(appBinary(), ['--whatever'], {
    env: { ...process.env, ...shared.home.env },
    timeout: 20000,
    cwd: shared.home.root,
  });
  assert.equal(second.status, 0, String(second.stderr));
});

const instanceFolder = () => join(shared.home.runtime, 'com.marlowick.nuvrel');

test('a second start that cannot reach the running program says why and ends, touching none of its files', () => {
  const view = join(shared.home.cache, 'com.marlowick.nuvrel', 'view');
  mkdirSync(view, { recursive: true });
  writeFileSync(join(view, 'page0_1.jpg'), 'the picture under review');
  const socket = join(instanceFolder(), 'instance.sock');
  const aside = join(instanceFolder(), 'aside.sock');
  renameSync(socket, aside);
  let second;
  try {
    second = spawnSync(appBinary(), [], { env: { ...process.env, ...shared.home.env }, timeout: 40000 });
  } finally {
    renameSync(aside, socket);
  }
  // Ended by itself, not by the time-out of a second window.
  assert.equal(second.signal, null, String(second.stderr));
  assert.equal(second.status, 1);
  assert.match(String(second.stderr), /another copy of the program is running but cannot be reached/);
  assert.equal(readFileSync(join(view, 'page0_1.jpg'), 'utf8'), 'the picture under review');
});

test('a local process that trickles bytes into the instance socket never freezes the window', async () => {
  const trickler = connect(join(instanceFolder(), 'instance.sock'));
  let dropped = false;
  trickler.on('close', () => (dropped = true));
  trickler.on('error', () => (dropped = true));
  // Never the closing empty field: a server that waits per read waits forever.
  const timer = setInterval(() => trickler.write('x'), 200);
  try {
    await new Promise((resolve) => trickler.once('connect', resolve));
    // The window answers while the trickle goes on.
    const status = await shared.app.invoke('get_status');
    assert.ok(status.ok, JSON.stringify(status));
    for (let i = 0; i < 200 && !dropped; i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(dropped, 'the silent client was let go');
  } finally {
    clearInterval(timer);
    trickler.destroy();
  }
  const later = spawnSync(appBinary(), [], { env: { ...process.env, ...shared.home.env }, timeout: 20000 });
  assert.equal(later.status, 0, String(later.stderr));
});
