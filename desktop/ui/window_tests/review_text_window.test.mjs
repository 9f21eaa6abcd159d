// The review of text and Word documents in the real window: marks, the panel,
// saving, markup shown as text, and events of a superseded open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { appForFile } from './app_session.mjs';
import { makeDocuments, openThroughBrowse, reviewReady, panelHead, footButton, rowTexts, saveAs, shot } from './review_helpers.mjs';

const docs = makeDocuments();
let app;
let home;
appForFile({ ready: (f) => ({ app, home } = f) });

const marks = () =>
  app.exec('return [...document.querySelectorAll(".text-view .mark")].map((m) => [m.textContent, m.className])');

test('a text file: marks, toggles, counts and a saved copy', async () => {
  await openThroughBrowse(app, join(docs, 'letter.txt'));
  assert.deepEqual(await rowTexts(app), ['Alice Smith', 'Bob Jones', 'Acme Corp', 'alice.smith@example.com', '078-05-1120']);
  assert.deepEqual((await marks()).map(([t]) => t), ['Alice Smith', 'Bob Jones', 'Acme Corp', 'alice.smith@example.com', '078-05-1120']);
  assert.equal(await panelHead(app), '5 found, 5 selected');
  assert.equal(await footButton(app), 'Redact 5 items & save…');

  // A click on a mark unticks its entity, Enter on it ticks it again.
  await app.exec('document.querySelectorAll(".text-view .mark")[1].click()');
  assert.equal((await marks())[1][1], 'mark off');
  assert.equal(await panelHead(app), '5 found, 4 selected');
  await app.exec(`const m = document.querySelectorAll(".text-view .mark")[1]; m.focus();
    m.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`);
  assert.equal(await panelHead(app), '5 found, 5 selected');

  // The group checkbox of the names unticks both names.
  await app.exec('document.querySelector("[data-category=name] .group-head input").click()');
  assert.equal(await panelHead(app), '5 found, 3 selected');
  assert.equal(await footButton(app), 'Redact 3 items & save…');
  assert.deepEqual((await marks()).map(([, c]) => c), ['mark off', 'mark off', 'mark', 'mark', 'mark']);
  // Unticking the rest one row at a time reaches the singular and then 0.
  await app.exec('document.querySelector("[data-category=organization] .entity-row").click()');
  await app.exec('document.querySelector("[data-category=email] .entity-row input").click()');
  assert.equal(await footButton(app), 'Redact 1 item & save…');
  await app.exec('document.querySelector("[data-category=gov_id] .group-head").click()');
  assert.equal(await footButton(app), 'Redact 0 items & save…');
  assert.equal(await app.exec('return document.querySelector(".panel-foot button").disabled'), true);
  await app.exec('document.querySelector("[data-category=gov_id] .group-head input").click()');
  await app.exec('document.querySelector("[data-category=name] .group-head input").click()');
  await shot(app, 'review-text');

  const dest = join(home.home, 'letter_copy.txt');
  const banner = await saveAs(app, dest);
  const proposal = app.dialogLog().at(-1);
  assert.equal(proposal.kind, 'save');
  assert.match(JSON.stringify(proposal.args), /letter_redacted\.txt/);
  assert.match(banner, new RegExp(`^Redacted copy saved to ${dest} \\(\\d+ ms\\)\\. `));
  const copy = readFileSync(dest, 'utf8');
  for (const gone of ['Alice Smith', 'Bob Jones', '078-05-1120']) assert.ok(!copy.includes(gone), gone);
  for (const kept of ['Acme Corp', 'alice.smith@example.com', 'Nothing else to report.']) assert.ok(copy.includes(kept), kept);
  await shot(app, 'review-saved');
});

test('a Word file is shown as text and its copy is redacted', async () => {
  await openThroughBrowse(app, join(docs, 'letter.docx'));
  assert.equal(await app.exec('return document.querySelectorAll(".page-frame").length'), 0);
  assert.equal(await panelHead(app), '5 found, 5 selected');
  await app.exec('document.querySelector("[data-category=organization] .entity-row input").click()');
  const dest = join(home.home, 'letter_copy.docx');
  await saveAs(app, dest);
  const text = execFileSync('/usr/bin/python3', ['-c',
    'import docx,sys; print("\\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))', dest], { encoding: 'utf8' });
  assert.ok(!text.includes('078-05-1120') && !text.includes('Alice Smith'), text);
  assert.ok(text.includes('Acme Corp'), text);
});

test('markup in a document is shown as its characters and runs nothing', async () => {
  await openThroughBrowse(app, join(docs, 'markup.txt'));
  const shown = await app.exec(`const v = document.querySelector('.text-view');
    return [v.textContent, v.querySelectorAll('*:not(.mark)').length, window.__pwned ?? null];`);
  assert.equal(shown[0], readFileSync(join(docs, 'markup.txt'), 'utf8'));
  assert.deepEqual(shown.slice(1), [0, null]);
  await shot(app, 'review-markup');
});

test('events of a superseded open never reach the document that replaced it', async () => {
  await app.clickText('.header button', 'Close');
  await app.recordEvents(['redact:opened', 'redact:entities', 'redact:preview']);
  // Every document name the header shows from now on.
  await app.exec(`window.__names = [];
    new MutationObserver(() => {
      const n = document.querySelector('.header .doc-name')?.textContent;
      if (n && window.__names.at(-1) !== n) window.__names.push(n);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
  // Two opens in a row: the PDF's detection is cancelled by the second open,
  // but its events still come.
  app.answerDialogs(join(docs, 'letter.pdf'), join(docs, 'letter.txt'));
  await app.exec(`const b = [...document.querySelectorAll('button')].find((e) => e.textContent === 'Browse…');
    b.click(); b.click();`);
  await app.waitFor('return document.querySelector(".header .doc-name")?.textContent === "letter.txt"', { timeout: 30000 });
  await reviewReady(app);
  await app.waitFor(`return window.__seen.filter(([n]) => n === 'redact:entities').length === 2`, { what: 'both detections to end' });
  const seen = await app.seenEvents();
  const pdfOpen = seen.find(([n, p]) => n === 'redact:opened' && p.name === 'letter.pdf');
  assert.ok(pdfOpen, 'the superseded open did report');
  assert.ok(seen.some(([n, p]) => n === 'redact:preview' && p.id === pdfOpen[1].id), 'and its first page');
  const s = await app.exec(`return [document.querySelector('.header .doc-name').textContent,
    document.querySelectorAll('.page-frame').length, document.querySelectorAll('.text-view .mark').length]`);
  assert.deepEqual(s, ['letter.txt', 0, 5]);
  assert.deepEqual(await app.exec('return window.__names'), ['letter.txt']);
  assert.equal(await panelHead(app), '5 found, 5 selected');
  // The spans saved are the text file's own.
  const dest = join(home.home, 'after_stale.txt');
  await saveAs(app, dest);
  assert.ok(!readFileSync(dest, 'utf8').includes('078-05-1120'));
});

test('an unsupported file is refused in the open-error banner', async () => {
  app.answerDialogs(join(docs, 'notes.XYZ'));
  await app.clickText('.header button', 'Close');
  await app.clickText('button', 'Browse…');
  await app.waitFor('return document.querySelector("[data-testid=open-error]")');
  assert.equal(await app.text('[data-testid=open-error] .banner-text'), 'unsupported file type: .xyz');
  await shot(app, 'open-error');
  await app.click('[data-testid=open-error] button');
  assert.equal(await app.exec('return document.querySelector("[data-testid=open-error]")'), null);
});
