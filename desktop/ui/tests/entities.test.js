import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  groupEntities, selectedCount, toggleEntity, toggleSegment, setCategory, spansOf,
  cutLabel, pageTag, scoreTag, boxTitle, redactButtonText, withSelection, ocrTitle,
} from '../src/lib/entities.js';

const E = (category, start, end, extra = {}) => ({
  category, start, end, text: `t${start}`, label: 'person', confidence: 0.9, source: 'ml', rects: [], ...extra,
});

test('groups follow the heading order and keep each entity\'s list index', () => {
  const list = withSelection([E('email', 0, 3), E('name', 4, 6), E('custom', 7, 9), E('name', 10, 12)]);
  const groups = groupEntities(list);
  assert.deepEqual(groups.map((g) => [g.label, g.items.map((i) => i.index)]), [
    ['Names', [1, 3]], ['Email addresses', [0]], ['Custom terms', [2]],
  ]);
});

test('toggles, groups and segments change the selection and the spans', () => {
  let list = withSelection([E('name', 0, 5), E('name', 3, 9), E('phone', 20, 30)]);
  assert.equal(selectedCount(list), 3);
  list = toggleEntity(list, 0);
  assert.deepEqual(spansOf(list), [[3, 9], [20, 30]]);
  // Shared stretch with one of two unselected: selects both.
  list = toggleSegment(list, [0, 1]);
  assert.equal(selectedCount(list), 3);
  // Both selected: clears both.
  list = toggleSegment(list, [0, 1]);
  assert.deepEqual(spansOf(list), [[20, 30]]);
  list = setCategory(list, 'name', true);
  assert.deepEqual(spansOf(list), [[0, 5], [3, 9], [20, 30]]);
  list = setCategory(list, 'phone', false);
  assert.equal(selectedCount(list), 2);
});

test('row texts are cut at 46 UTF-16 units', () => {
  const s46 = 'a'.repeat(46);
  const s47 = 'b'.repeat(47);
  assert.equal(cutLabel(s46), s46);
  assert.equal(cutLabel(s47), `${'b'.repeat(45)}…`);
  // An astral character counts as two units.
  assert.equal(cutLabel('😀'.repeat(23)), '😀'.repeat(23));
  assert.equal(cutLabel('😀'.repeat(24)).length, 46);
});

test('row tags, box titles and the foot button read as the panel shows them', () => {
  const rule = E('gov_id', 0, 11, { source: 'rule', confidence: 0.97, label: 'us_ssn', rects: [{ page: 2, l: 0, b: 0, r: 1, t: 1 }] });
  assert.equal(scoreTag(rule), '✓');
  assert.equal(boxTitle(rule), 'us_ssn (97%) — click to toggle');
  assert.equal(scoreTag(E('name', 0, 1, { confidence: 0.845 })), '85%');
  assert.equal(pageTag('pdf', rule), 'p.3');
  assert.equal(pageTag('image', rule), null);
  assert.equal(pageTag('pdf', E('name', 0, 1)), null);
  assert.equal(redactButtonText(1, false), 'Redact 1 item & save…');
  assert.equal(redactButtonText(0, false), 'Redact 0 items & save…');
  assert.equal(redactButtonText(7, false), 'Redact 7 items & save…');
  assert.equal(redactButtonText(7, true), 'Redacting…');
  assert.equal(ocrTitle([0]), 'Text on 1 page(s) was recovered by OCR — review extra carefully');
});
