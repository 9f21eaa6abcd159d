import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addPaths, removeAt, resetForRun, applyProgress, doneMessage, statusMark, rowResult, runButtonText,
} from '../src/lib/batch.js';

test('adding files queues each path once, in dialog order', () => {
  let q = addPaths([], ['/a.pdf', '/b.txt', '/a.pdf']);
  q = addPaths(q, ['/b.txt', '/c.png']);
  assert.deepEqual(q.map((e) => e.path), ['/a.pdf', '/b.txt', '/c.png']);
  assert.deepEqual(q[0], { path: '/a.pdf', status: 'pending', found: 0, error: null });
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

test('the closing message', () => {
  const cases = [
    [{ done: 3, total: 3, cancelled: false }, 'Done: 3/3 file(s) redacted into the output folder.'],
    [{ done: 1, total: 5, cancelled: true }, 'Cancelled after 1/5 file(s).'],
    [{ done: 0, total: 0, error: 'the model is not installed yet' }, 'the model is not installed yet'],
  ];
  for (const [payload, want] of cases) assert.equal(doneMessage(payload), want);
});
