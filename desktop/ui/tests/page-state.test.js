// The page's operations against a stand-in of the desktop program: the order
// of answers and events is what these tests control.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installFakeNative, tick } from './fake-native.js';

const native = installFakeNative();
Object.assign(native.answers, {
  get_settings: { dpi: 300, audit: true, terms: ['ACME Corporation', 'Jane Doe'], analytics: false, checkUpdates: false },
  model_status: { installed: false, total: 236592589, received: 0 },
  onboarded: false,
  get_status: { state: 'ready', message: null },
});
native.hold.add('get_settings');

const state = await import('../src/state.js');
const review = await import('../src/ops/review.js');
const batch = await import('../src/ops/batch.js');
const { getState } = state;
state.startApp();
await tick();

test('settings are not written before they were read', async () => {
  assert.equal(getState().showWizard, true);
  // The wizard's end comes before the stored settings did: nothing is sent
  // until they are in, and the unticked box keeps the user's choice.
  state.setField('checkUpdates', true);
  state.finishOnboarding();
  await tick();
  assert.deepEqual(native.named('set_settings'), []);
  native.release('get_settings');
  await tick();
  await tick();
  assert.deepEqual(native.named('set_settings'), [{
    settings: { dpi: 300, audit: true, terms: ['ACME Corporation', 'Jane Doe'], analytics: false, checkUpdates: true },
  }]);
});

test('a refused extension changes nothing but the banner', () => {
  const before = native.calls.length;
  review.openPath('/home/u/Book.XLSX');
  assert.equal(getState().openError, 'unsupported file type: .xlsx');
  assert.equal(native.calls.length, before);
});

test('events of a superseded open never reach the new document', async () => {
  let nextId = 10;
  native.answers.open_document = () => nextId++;
  native.answers.request_preview = () => nextId++;
  review.openPath('/docs/first.pdf');
  await tick();
  native.emit('redact:opened', { id: 10, name: 'first.pdf', kind: 'pdf', pages: 3, scannedPages: [], text: null });
  native.hold.add('open_document');
  review.openPath('/docs/second.txt');
  // The old detection ends, and the new open's first event beats its answer.
  native.emit('redact:entities', { id: 10, cancelled: true, entities: [{ start: 0, end: 4, category: 'name', rects: [] }] });
  native.emit('redact:preview', { id: 10, page: 0, path: '/cache/view/page0_1.jpg', pageWidth: 612, pageHeight: 792 });
  native.emit('redact:opened', { id: 11, name: 'second.txt', kind: 'text', pages: 1, scannedPages: [], text: 'Call Jane Doe' });
  assert.equal(getState().doc, null);
  native.release('open_document');
  await tick();
  native.hold.delete('open_document');
  const s = getState();
  assert.equal(s.doc.name, 'second.txt');
  assert.deepEqual(s.entities, []);
  assert.deepEqual(s.previews, {});
  assert.equal(s.detecting, true);
  // No previews are asked for the superseded PDF.
  assert.deepEqual(native.named('request_preview'), []);
  native.emit('redact:entities', { id: 11, cancelled: false, entities: [{ start: 5, end: 13, category: 'name', rects: [] }] });
  assert.equal(getState().entities.length, 1);
  assert.equal(getState().detecting, false);
});

test('previews are asked for after detection, for pages 1 to 49 at most', async () => {
  native.answers.open_document = () => 40;
  review.openPath('/docs/long.pdf');
  await tick();
  native.emit('redact:opened', { id: 40, name: 'long.pdf', kind: 'pdf', pages: 120, scannedPages: [], text: null });
  native.emit('redact:entities', { id: 40, cancelled: false, entities: [] });
  await tick();
  const pages = native.named('request_preview').map((a) => a.page);
  assert.equal(pages.length, 49);
  assert.deepEqual([pages[0], pages.at(-1)], [1, 49]);
});

test('saving sends every selected span of the open document and shows a refusal', async () => {
  native.answers.open_document = () => 60;
  review.openPath('/docs/letter.txt');
  await tick();
  native.emit('redact:opened', { id: 60, name: 'letter.v2.txt', kind: 'text', pages: 1, scannedPages: [], text: 'Jane Doe, 555-0142' });
  native.emit('redact:entities', {
    id: 60,
    cancelled: false,
    entities: [
      { start: 0, end: 8, category: 'name', rects: [] },
      { start: 0, end: 4, category: 'name', rects: [] },
      { start: 10, end: 18, category: 'phone', rects: [] },
    ],
  });
  review.toggleEntity(1);
  native.answers['plugin:dialog|save'] = '/out/letter.v2_redacted.txt';
  native.answers.redact_document = { reject: 'worker is not running' };
  await review.saveRedactedCopy();
  await tick();
  assert.deepEqual(native.named('plugin:dialog|save').at(-1).defaultPath, 'letter.v2_redacted.txt');
  assert.deepEqual(native.named('plugin:dialog|save').at(-1).filters, [{ name: 'TXT', extensions: ['txt'] }]);
  assert.deepEqual(native.named('redact_document').at(-1), { spans: [[0, 8], [10, 18]], dest: '/out/letter.v2_redacted.txt' });
  assert.equal(getState().redacting, false);
  assert.deepEqual(getState().result, {
    ok: false, dest: null, pagesRasterized: [], warnings: [], error: 'worker is not running', ms: 0,
  });
  // A cancelled dialog leaves the banner as it was.
  native.answers['plugin:dialog|save'] = null;
  const sent = native.named('redact_document').length;
  await review.saveRedactedCopy();
  assert.equal(native.named('redact_document').length, sent);
  assert.equal(getState().result.error, 'worker is not running');
});

test('the batch queue follows the run\'s events whatever view is shown', async () => {
  native.answers['plugin:dialog|open'] = (a) => (a.multiple ? ['/d/a.pdf', '/d/b.xyz', '/d/a.pdf'] : null);
  native.answers['plugin:dialog|folder'] = '/d/out';
  batch.addBatchFiles();
  batch.chooseOutDir();
  await tick();
  batch.setBatchThreshold(0.7);
  native.answers.batch_run = 77;
  batch.runBatch();
  assert.deepEqual(native.named('batch_run').at(-1), { paths: ['/d/a.pdf', '/d/b.xyz'], outDir: '/d/out', threshold: 0.7 });
  native.emit('redact:batch-progress', {
    error: null, found: 2, id: 77, index: 0, ok: true, path: '/d/a.pdf', total: 2,
    warnings: ['document has form fields; affected pages are flattened'],
  });
  native.emit('redact:batch-progress', { error: 'unsupported file type: .xyz', found: 0, id: 77, index: 1, ok: false, path: '/d/b.xyz', total: 2 });
  native.emit('redact:batch-done', { cancelled: false, done: 1, id: 77, total: 2 });
  const s = getState();
  assert.equal(s.batchRunning, false);
  assert.equal(s.batchMessage, 'Done: 1/2 file(s) redacted into the output folder. 1 file(s) failed.');
  assert.equal(s.batchFailed, true);
  assert.deepEqual(s.batchQueue.map((e) => [e.status, e.found, e.error, e.warnings]), [
    ['done', 2, null, ['document has form fields; affected pages are flattened']],
    ['error', 0, 'unsupported file type: .xyz', []],
  ]);
  // The next run starts without the last one's failure.
  batch.runBatch();
  assert.equal(getState().batchFailed, false);
  assert.equal(getState().batchMessage, null);
});
