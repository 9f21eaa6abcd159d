// The review of paged documents in the real window: page pictures with a box
// over every detected place, toggling boxes, and saved copies checked by
// independent readers (poppler, tesseract).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { appForFile } from './app_session.mjs';
import { makeDocuments, openThroughBrowse, panelHead, footButton, rowTexts, saveAs, shot } from './review_helpers.mjs';

const docs = makeDocuments();
let app;
let home;
appForFile({ ready: (f) => ({ app, home } = f) });

// Waits until `count` page pictures have loaded.
const pictures = (count) => app.waitFor(
  `const imgs = [...document.querySelectorAll('.page-frame img')];
   return imgs.length === arguments[0] && imgs.every((i) => i.complete && i.naturalWidth > 0) && imgs.length;`,
  { what: `${count} page pictures` },
  count,
);

// Word boxes that poppler reads from the PDF, in points from the top left.
function popplerWords(pdf) {
  const html = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', pdf, '-'], { encoding: 'utf8' });
  const page = /<page width="([\d.]+)" height="([\d.]+)"/.exec(html);
  const words = [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
    .map((m) => ({ x0: +m[1], y0: +m[2], x1: +m[3], y1: +m[4], text: m[5] }));
  return { width: +page[1], height: +page[2], words };
}

// The first page of a PDF as a picture, for tesseract.
function pageImage(pdf, name) {
  execFileSync('pdftoppm', ['-png', '-r', '150', '-f', '1', '-l', '1', '-singlefile', pdf, join(home.root, name)]);
  return join(home.root, `${name}.png`);
}

function ocrText(image) {
  // One thread: tesseract's thread pool spins for long on a busy machine.
  return execFileSync('tesseract', [image, '-', '--psm', '6'], {
    encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, OMP_THREAD_LIMIT: '1' },
  });
}

test('a PDF: each box lies over its words on the page picture', async () => {
  await openThroughBrowse(app, join(docs, 'letter.pdf'));
  assert.equal(await app.exec('return document.querySelectorAll(".page-frame").length'), 2);
  assert.equal(await pictures(2), 2);
  assert.equal(await app.text('.page-frame .page-number'), '1 / 2');
  assert.deepEqual(
    await app.exec('return [...document.querySelectorAll(".entity-row .meta:not(.rule)")].map((m) => m.textContent)'),
    ['p.1', '98%', 'p.1', '95%', 'p.1', '97%', 'p.1', 'p.1'],
  );
  const { width, height, words } = popplerWords(join(docs, 'letter.pdf'));
  const ssn = words.find((w) => w.text === '078-05-1120');
  const onScreen = await app.exec(`
    const img = document.querySelector('.page-frame[data-page="0"] img').getBoundingClientRect();
    const row = [...document.querySelectorAll('.entity-row')].find((r) => r.textContent.startsWith('078-05-1120'));
    const box = document.querySelector('.box[data-entity="' + row.dataset.entity + '"]').getBoundingClientRect();
    return { img: [img.left, img.top, img.width, img.height], box: [box.left, box.top, box.right, box.bottom] };`);
  const [left, top, w, h] = onScreen.img;
  const want = [left + (ssn.x0 / width) * w, top + (ssn.y0 / height) * h, left + (ssn.x1 / width) * w, top + (ssn.y1 / height) * h];
  const lineHeight = want[3] - want[1];
  // Across the line both readers agree to a pixel or two; up and down the
  // box is the line's and the word box the font's, so they share most of it.
  assert.ok(Math.abs(onScreen.box[0] - want[0]) < 3 && Math.abs(onScreen.box[2] - want[2]) < 3, JSON.stringify({ onScreen, want }));
  const overlap = Math.min(onScreen.box[3], want[3]) - Math.max(onScreen.box[1], want[1]);
  assert.ok(overlap > 0.6 * lineHeight, JSON.stringify({ onScreen, want }));
  await shot(app, 'review-pdf');

  // Clicking a box unticks its entity: its row, the counts and the button.
  await app.exec(`const row = [...document.querySelectorAll('.entity-row')].find((r) => r.textContent.startsWith('Acme Corp'));
    document.querySelector('.box[data-entity="' + row.dataset.entity + '"]').click();`);
  assert.equal(await panelHead(app), '5 found, 4 selected');
  assert.equal(await footButton(app), 'Redact 4 items & save…');
  assert.equal(await app.exec('return document.querySelectorAll(".box.off").length'), 1);
  assert.match(await app.exec('return document.querySelector(".box").title'), /^person \(\d+%\) — click to toggle$/);

  const dest = join(home.home, 'letter_copy.pdf');
  const banner = await saveAs(app, dest);
  assert.match(banner, /^Redacted copy saved to .*letter_copy\.pdf \(\d+ ms(, \d+ page\(s\) rasterized)?\)\. /);
  // Neither the text layer nor the picture of the page keeps what was
  // selected; the unticked organisation stays readable.
  const text = execFileSync('pdftotext', [dest, '-'], { encoding: 'utf8' });
  const seen = text + ocrText(pageImage(dest, 'letter_copy'));
  for (const gone of ['Alice', 'Bob Jones', '078-05-1120', 'alice.smith@example.com']) assert.ok(!seen.includes(gone), gone);
  assert.ok(seen.includes('Acme Corp'), seen);
  await shot(app, 'review-pdf-saved');
});

test('a scanned PDF: OCR tag, boxes from the read text, and a copy without what was found', async () => {
  await openThroughBrowse(app, join(docs, 'scan.pdf'));
  assert.equal(await pictures(1), 1);
  assert.equal(await app.exec('return document.querySelector(".panel-head .tag").title'),
    'Text on 1 page(s) was recovered by OCR — review extra carefully');
  const found = await rowTexts(app);
  assert.ok(found.includes('Alice Smith'), found.join());
  assert.equal(await app.exec('return document.querySelectorAll(".box").length'), found.length);
  await shot(app, 'review-scan');
  const dest = join(home.home, 'scan_copy.pdf');
  await saveAs(app, dest);
  const read = ocrText(pageImage(dest, 'scan_copy'));
  assert.ok(read.includes('Nothing else to report'), read);
  for (const gone of found) assert.ok(!read.includes(gone), `${gone} in ${read}`);
});

test('a PNG: one frame from the worker, no page tags, and a redacted picture', async () => {
  await app.recordEvents(['redact:opened', 'redact:preview']);
  await openThroughBrowse(app, join(docs, 'letter.png'));
  assert.equal(await pictures(1), 1);
  const seen = await app.seenEvents();
  const opened = seen.find(([n]) => n === 'redact:opened')[1];
  // The only picture is the one the open job rendered: nothing was asked for.
  assert.deepEqual(seen.filter(([n]) => n === 'redact:preview').map(([, p]) => [p.id, p.page]), [[opened.id, 0]]);
  assert.equal(await app.exec('return [...document.querySelectorAll(".entity-row .meta")].some((m) => m.textContent.startsWith("p."))'), false);
  assert.equal(await app.text('.panel-head .tag'), 'OCR');
  await shot(app, 'review-png');
  const dest = join(home.home, 'letter_copy.png');
  const banner = await saveAs(app, dest);
  assert.match(banner, /^Redacted copy saved to /);
  const read = ocrText(dest);
  assert.ok(read.includes('Nothing else to report'), read);
  assert.ok(!/078-05-1120|Alice Smith/.test(read), read);
});
