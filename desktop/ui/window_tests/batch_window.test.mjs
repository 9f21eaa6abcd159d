// The batch view in the real window: a queue of four files (one the reader
// refuses) redacted into a folder and checked file by file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { appForTest } from './app_session.mjs';
import { makeDocuments, shot } from './review_helpers.mjs';


const rows = (app) =>
  app.exec(`return [...document.querySelectorAll('.batch-row')].map((r) =>
    [r.querySelector('.mark-col').textContent, r.querySelector('.batch-path').textContent, r.querySelector('.meta').textContent])`);

test('a batch of four files into a folder, one of them refused', async (t) => {
  const app = await appForTest(t);
  const docs = makeDocuments();
  writeFileSync(join(docs, 'notes.xyz'), 'Alice Smith\n');
  const out = join(app.home.root, 'out', 'redacted');
  const paths = ['letter.txt', 'letter.pdf', 'notes.xyz', 'letter.docx'].map((n) => join(docs, n));

  await app.clickText('.tabs button', 'Batch');
  assert.equal(await app.text('.batch-list'), 'Add documents (PDF, DOCX, text, scans) to build a queue.');
  app.answerDialogs(paths.slice(0, 3), [paths[0], paths[3]], out);
  await app.clickText('.batch-bar button', 'Add files…');
  await app.waitFor('return document.querySelectorAll(".batch-row").length === 3');
  assert.equal(await app.exec('return document.querySelector(".batch-bar .primary").disabled'), true);
  await app.clickText('.batch-bar button', 'Add files…');
  await app.waitFor('return document.querySelectorAll(".batch-row").length === 4');
  await app.clickText('.batch-bar button', 'Choose output folder…');
  await app.waitFor(`return document.querySelector('.out-dir').textContent === arguments[0]`, {}, `Output: ${out}`);
  assert.equal(app.dialogLog().find((d) => d.kind === 'open').args.filters[0].name, 'Documents');
  assert.deepEqual((await rows(app)).map(([m, p]) => [m, p]), paths.map((p) => ['•', p]));
  assert.equal(await app.text('.batch-bar .primary'), 'Redact 4 file(s)');
  await app.exec(`const s = document.querySelector('.batch-bar select'); s.value = '0.5'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
  await shot(app, 'batch-queue');

  await app.click('.batch-bar .primary');
  await app.waitFor('return document.querySelector("[data-testid=batch-message]")', { timeout: 60000, what: 'the closing message' });
  assert.equal(await app.text('[data-testid=batch-message]'),
    'Done: 3/4 file(s) redacted into the output folder. 1 file(s) failed.');
  // A batch with a failure never ends in the look of success.
  assert.equal(await app.exec('return document.querySelector("[data-testid=batch-message]").className'), 'banner error');
  const done = await rows(app);
  assert.deepEqual(done.map(([m]) => m), ['✓', '✓', '✗', '✓']);
  const markColours = await app.exec(`return [...document.querySelectorAll('.batch-row .mark-col')].map((m) => getComputedStyle(m).color)`);
  assert.notEqual(markColours[2], markColours[0], 'the failed row is not in the colour of success');
  assert.equal(done[2][2], 'unsupported file type: .xyz');
  for (const i of [0, 1, 3]) assert.match(done[i][2], /^[1-9]\d* redacted$/);
  // Each row shows its copy's warnings: their count and, under it, the lines
  // as the review's banner words them (the Word copy keeps its customXml).
  const warnings = await app.exec(`return [...document.querySelectorAll('.batch-row')].map((r) =>
    [r.querySelector('.batch-warn-count')?.textContent ?? '', [...r.querySelectorAll('.batch-warnings .warn')].map((w) => w.textContent)])`);
  assert.deepEqual(warnings[2], ['', []]);
  assert.deepEqual(warnings[3], ['⚠ 1 warning(s)', ['⚠ customXml parts copied unprocessed — review manually']]);
  await shot(app, 'batch-done');

  assert.deepEqual(readdirSync(out).sort(), ['letter_redacted.docx', 'letter_redacted.pdf', 'letter_redacted.txt']);
  const txt = readFileSync(join(out, 'letter_redacted.txt'), 'utf8');
  const pdf = execFileSync('pdftotext', [join(out, 'letter_redacted.pdf'), '-'], { encoding: 'utf8' });
  const docx = execFileSync('/usr/bin/python3', ['-c',
    'import docx,sys; print("\\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))', join(out, 'letter_redacted.docx')],
  { encoding: 'utf8' });
  for (const [name, text] of [['txt', txt], ['pdf', pdf], ['docx', docx]]) {
    for (const gone of ['Alice Smith', '078-05-1120', 'alice.smith@example.com']) assert.ok(!text.includes(gone), `${gone} in ${name}`);
  }
  assert.ok(txt.includes('Nothing else to report.'));
  assert.ok(!existsSync(join(out, 'notes_redacted.xyz')));
});
