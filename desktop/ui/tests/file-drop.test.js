// Files dragged onto the window, as the program reports the drag: the
// outline follows the drag, and a drop opens the first file it carries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installFakeNative, tick } from './fake-native.js';

const native = installFakeNative();
Object.assign(native.answers, {
  get_settings: { dpi: 300, audit: false, terms: [], analytics: false, checkUpdates: false },
  model_status: { installed: true, total: 1, received: 1 },
  onboarded: true,
  get_status: { state: 'ready', message: null },
  open_document: 5,
});

const state = await import('../src/state.js');
await import('../src/ops/review.js');
const { getState } = state;
state.startApp();
await tick();

const at = { x: 10, y: 20 };
const drag = (type, paths = []) => native.emit(`drag-${type}`, { paths, position: at });

test('the outline is set while files are over the window and cleared when they leave', () => {
  drag('enter', ['/docs/letter.pdf']);
  drag('over');
  assert.equal(getState().dragOver, true);
  drag('over');
  assert.equal(getState().dragOver, true);
  drag('leave');
  assert.equal(getState().dragOver, false);
  assert.deepEqual(native.named('open_document'), []);
});

test('a drop clears the outline and opens the first path only', async () => {
  drag('enter', ['/docs/letter.pdf', '/docs/scan.png']);
  drag('over');
  drag('drop', ['/docs/letter.pdf', '/docs/scan.png']);
  await tick();
  assert.equal(getState().dragOver, false);
  assert.deepEqual(native.named('open_document'), [{ path: '/docs/letter.pdf' }]);
  assert.equal(getState().openError, null);
});

test('a drop without paths only clears the outline', async () => {
  const before = native.calls.length;
  const doc = getState().doc;
  drag('over');
  assert.equal(getState().dragOver, true);
  drag('drop', []);
  // A payload the program could not fill counts as no paths.
  drag('over');
  native.emit('drag-drop', {});
  await tick();
  assert.equal(getState().dragOver, false);
  assert.equal(native.calls.length, before);
  assert.equal(getState().doc, doc);
  assert.equal(getState().openError, null);
});

test('a dropped file of a kind that cannot be opened shows why and asks nothing', async () => {
  const before = native.calls.length;
  drag('over');
  drag('drop', ['/docs/sheet.xlsx', '/docs/letter.pdf']);
  await tick();
  assert.equal(getState().dragOver, false);
  assert.equal(getState().openError, 'unsupported file type: .xlsx');
  assert.equal(native.calls.length, before);
});
