import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  downloadItems, percentText, primaryLabel, cardStateText, cardDisabled, readyNote,
} from '../src/lib/wizard.js';
import { fieldsFromAnswer, termsFromText, settingsPayload, mergeAnswer } from '../src/lib/settings.js';
import { updateNotice, requiredText, barText } from '../src/lib/update.js';

const TOTAL = 236592589;

test('the download card follows the model status', () => {
  const cases = [
    // status, downloading, card text, step-1 label, ready note
    [null, false, '… · click to download', 'Download and continue',
      'Detection models is not downloaded yet. Marlowick Nuvrel offers it again when you need it, or from Settings.'],
    [{ installed: false, total: TOTAL, received: 0 }, false, '237 MB · click to download', 'Download and continue',
      'Detection models is not downloaded yet. Marlowick Nuvrel offers it again when you need it, or from Settings.'],
    [{ installed: false, total: TOTAL, received: 0 }, true, '0%', 'Continue',
      'Downloading Detection models: 0%. It keeps going after you close this.'],
    [{ installed: false, total: TOTAL, received: 99366887 }, true, '42%', 'Continue',
      'Downloading Detection models: 42%. It keeps going after you close this.'],
    [null, true, '…', 'Continue', 'Downloading Detection models: …. It keeps going after you close this.'],
    [{ installed: true, total: TOTAL, received: TOTAL }, false, 'Installed', 'Continue', null],
  ];
  for (const [status, downloading, card, label, note] of cases) {
    const items = downloadItems(status, downloading);
    assert.equal(cardStateText(items[0]), card);
    assert.equal(primaryLabel(1, items), label);
    assert.equal(primaryLabel(0, items), 'Continue');
    assert.equal(primaryLabel(2, items), 'Open Marlowick Nuvrel');
    assert.equal(readyNote(items), note);
    assert.equal(cardDisabled(items[0], items), Boolean(downloading || status?.installed));
  }
  assert.equal(percentText(downloadItems({ installed: false, total: 0, received: 0 }, true)[0]), '…');
});

test('stored settings fill the fields; absent switches count as on', () => {
  assert.deepEqual(fieldsFromAnswer({ dpi: null, audit: null, terms: null, analytics: null, checkUpdates: null }),
    { dpi: 200, audit: false, termsText: '', analytics: true, checkUpdates: true });
  assert.deepEqual(fieldsFromAnswer({ dpi: 72, audit: true, terms: ['ACME', 'Jane Doe'], analytics: false, checkUpdates: false }),
    { dpi: 72, audit: true, termsText: 'ACME\nJane Doe', analytics: false, checkUpdates: false });
});

test('terms keep trimmed lines of two or more characters, whatever the line ends', () => {
  const lf = '  ACME Corp \n\nx\nJane Doe\n  \nJane Doe\n';
  const crlf = lf.replace(/\n/g, '\r\n');
  const want = ['ACME Corp', 'Jane Doe', 'Jane Doe'];
  assert.deepEqual(termsFromText(lf), want);
  assert.deepEqual(termsFromText(crlf), want);
  assert.deepEqual(termsFromText(''), []);
  assert.deepEqual(Object.keys(settingsPayload({ dpi: 300, audit: true, termsText: crlf, analytics: false, checkUpdates: true })),
    ['dpi', 'audit', 'terms', 'analytics', 'checkUpdates']);
});

test('a late settings answer keeps the fields the user changed', () => {
  const current = { dpi: 200, audit: false, termsText: '', analytics: false, checkUpdates: true };
  const stored = { dpi: 300, audit: true, terms: ['ACME'], analytics: true, checkUpdates: false };
  assert.deepEqual(mergeAnswer(current, stored, new Set(['analytics'])),
    { dpi: 300, audit: true, termsText: 'ACME', analytics: false, checkUpdates: false });
});

test('the update notice', () => {
  const info = (required, available, notes = '') => ({ latest: '0.7.0', url: 'https://x', notes, updateAvailable: available, updateRequired: required });
  assert.equal(updateNotice(null, false), null);
  assert.equal(updateNotice(info(true, true), false), 'required');
  assert.equal(updateNotice(info(true, false), true), 'required');
  assert.equal(updateNotice(info(false, true), false), 'bar');
  assert.equal(updateNotice(info(false, true), true), null);
  assert.equal(updateNotice(info(false, false), false), null);
  assert.equal(requiredText('Security fixes'),
    'This version of Marlowick Nuvrel has to be updated before it can keep running (Security fixes). The download only takes a moment.');
  assert.equal(requiredText(''),
    'This version of Marlowick Nuvrel has to be updated before it can keep running. The download only takes a moment.');
  assert.equal(barText('0.7.0', ''), 'Version 0.7.0 is available.');
  assert.equal(barText('0.7.0', 'Faster OCR'), 'Version 0.7.0 is available: Faster OCR.');
});
