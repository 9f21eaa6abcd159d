import { test } from 'node:test';
import assert from 'node:assert/strict';
import { OpenTracker } from '../src/lib/open-tracker.js';

function tracker() {
  const got = [];
  const t = new OpenTracker((name, p) => got.push(`${name}#${p.id}`));
  return { t, got };
}

test('events of jobs queued before the newest open are dropped', () => {
  const { t, got } = tracker();
  t.begin();
  t.answered(1);
  t.offer('redact:opened', { id: 1 });
  t.offer('redact:preview', { id: 3 }); // a preview the page asked for later
  t.begin();
  t.answered(4);
  for (const name of ['redact:opened', 'redact:opened-error', 'redact:progress', 'redact:entities', 'redact:preview']) {
    t.offer(name, { id: 1 });
  }
  t.offer('redact:preview', { id: 3 });
  t.offer('redact:done', { id: 2 }); // a save keeps its outcome
  t.offer('redact:entities', { id: 4 });
  assert.deepEqual(got, ['redact:opened#1', 'redact:preview#3', 'redact:done#2', 'redact:entities#4']);
});

test('events that beat the open\'s answer wait for it and keep their order', () => {
  const { t, got } = tracker();
  t.begin();
  t.answered(1);
  t.begin();
  t.offer('redact:entities', { id: 1 }); // the superseded detection ends
  t.offer('redact:opened', { id: 2 });
  t.offer('redact:status', { id: undefined });
  t.offer('redact:preview', { id: 2 });
  assert.deepEqual(got, ['redact:status#undefined']);
  t.answered(2);
  assert.deepEqual(got, ['redact:status#undefined', 'redact:opened#2', 'redact:preview#2']);
});

test('two opens in a row: only the second one\'s events survive', () => {
  const { t, got } = tracker();
  t.begin();
  t.begin();
  t.answered(5);
  t.offer('redact:opened', { id: 5 });
  t.answered(6);
  t.offer('redact:opened', { id: 6 });
  assert.deepEqual(got, ['redact:opened#6']);
});

test('a refused open leaves nothing of the earlier document to come back', () => {
  const { t, got } = tracker();
  t.begin();
  t.answered(1);
  t.offer('redact:opened', { id: 1 });
  t.begin();
  t.offer('redact:progress', { id: 1 });
  t.rejected();
  t.offer('redact:entities', { id: 1 });
  assert.deepEqual(got, ['redact:opened#1']);
});
