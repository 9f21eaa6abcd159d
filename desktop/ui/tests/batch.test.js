import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addPaths, removeAt, resetForRun, applyProgress, doneMessage, statusMark, rowResult, runButtonText, warningCount,
  failedCount,
} from '../src/lib/batch.js';

test('adding files queues each path once, in dialog order', () => {
  let q = addPaths([], ['/a.pdf', '/b.txt', '/a.pdf']);
  q = addPaths(q, ['/b.txt', '/c.png']);
  assert.deepEqual(q.map((e) => e.path), ['/a.pdf', '/b.txt', '/c.png']);
  assert.deepEqual(q[0], { path: '/a.pdf', status: 'pending', found: 0, error: null, warnings: [] });
  assert.deepEqual(removeAt(q, 1).map((e) => e.path), ['/a.pdf', '/c.png']);
  assert.equal(runButtonText(3), 'Redact 3 file(s)');
});

test('progress marks the row of its path and the run resets every row', () => {
  let q = addPaths([], ['/a.pdf', '/b.xyz', '/c.txt']);
  q = applyProgress(q, { path: '/a.pdf', ok: true, found: 4, error: null });
  q = applyProgress(q, { path: '/b.xyz', ok: false, found: 0, error: 'unsupported file type: .xyz' });
  q = applyProgress(q, { path: '/elsewhere.pdf', ok: true, found: 1, error: null });
  assert.deepEqual(q.map((e) => [statusMark(e.status), rowResult(e)]), [
    ['✓', '4 redacted'], ['✗', 'unsupported file type: .xyz'], ['•', ''],
  ]);
  q = resetForRun(q);
  assert.ok(q.every((e) => e.status === 'pending' && e.found === 0 && e.error === null));
});

test('the closing message says how many files failed and is a failure then', () => {
  const cases = [
    [{ done: 3, total: 3, cancelled: false }, 0, 'Done: 3/3 file(s) redacted into the output folder.', false],
    [{ done: 1, total: 3, cancelled: false }, 2, 'Done: 1/3 file(s) redacted into the output folder. 2 file(s) failed.', true],
    [{ done: 1, total: 5, cancelled: true }, 0, 'Cancelled after 1/5 file(s).', false],
    [{ done: 1, total: 5, cancelled: true }, 1, 'Cancelled after 1/5 file(s). 1 file(s) failed.', true],
    [{ done: 0, total: 0, error: 'the model is not installed yet' }, 0, 'the model is not installed yet', true],
  ];
  for (const [payload, failed, text, isFailure] of cases) {
    assert.deepEqual(doneMessage(payload, failed), { text, failed: isFailure });
  }
});

test('a row keeps its copy\'s warnings, and only a done row shows them', () => {
  const warnings = ['document has form fields; affected pages are flattened', 'pictures on page 2 copied unprocessed — review manually'];
  let q = addPaths([], ['/a.pdf', '/b.pdf', '/c.pdf']);
  q = applyProgress(q, { path: '/a.pdf', ok: true, found: 6, error: null, warnings });
  q = applyProgress(q, { path: '/b.pdf', ok: true, found: 2, error: null, warnings: [] });
  q = applyProgress(q, { path: '/c.pdf', ok: false, found: 0, error: 'damaged', warnings: ['stale'] });
  assert.deepEqual(q[0].warnings, warnings);
  assert.deepEqual(q.map(warningCount), ['⚠ 2 warning(s)', '', '']);
  assert.equal(failedCount(q), 1);
  // An event of an older program without the key.
  assert.deepEqual(applyProgress(q, { path: '/a.pdf', ok: true, found: 1, error: null })[0].warnings, []);
});
