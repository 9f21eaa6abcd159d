// The main road as a person walks it, in the real window: a first start with
// an empty home, the set-up wizard skipped, a PDF with a text layer, a scan
// and a Word file opened through the page, entities reviewed and one left
// out, the copies saved and each checked with tools that share no code with
// the program; then the settings saved with the audit report on, and a batch
// of three files. One program for the whole road, as a user would have it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { privateHome, startApp, waitForMount } from '../../../shell/tests/window/webdriver.mjs';

const SOURCE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../..');
const DEV_MODELS = join(SOURCE_DIR, 'spike', 'models', 'nuvrel');
const PYTHON = '/usr/bin/python3';
const SSN = '078-05-1120';
const EMAIL = 'alice.smith@example.com';

let home;
let docs;
let app;
let answers;

// tesseract's OpenMP threads spin against each other on a busy machine (a
// page takes minutes instead of seconds): one thread each.
const TOOL_ENV = { ...process.env, OMP_THREAD_LIMIT: '1' };

function tool(...args) {
  return execFileSync(args[0], args.slice(1), { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], env: TOOL_ENV });
}

function makeDocuments(dir) {
  tool(PYTHON, join(SOURCE_DIR, 'tools', 'make_mcp_documents.py'), 'pdf', join(dir, 'letter.pdf'));
  tool(PYTHON, join(SOURCE_DIR, 'tools', 'make_mcp_documents.py'), 'docx', join(dir, 'letter.docx'));
  const fixtures = join(dir, 'fixtures');
  tool(PYTHON, join(SOURCE_DIR, 'tools', 'make_pdf_fixtures.py'), fixtures);
  copyFileSync(join(fixtures, 'scanned.pdf'), join(dir, 'scan.pdf'));
  writeFileSync(join(dir, 'note.txt'), `Alice Smith wrote from ${EMAIL}.\nHer SSN ${SSN} is on file.\n`);
}

// The next native dialogs' answers, in order (see the shell's dialog seam).
function answer(...values) {
  appendFileSync(answers, values.map((v) => JSON.stringify(v) + '\n').join(''));
}

const click = (selector, text) =>
  app.execute(
    `const all = [...document.querySelectorAll(arguments[0])];
     const el = arguments[1] === null ? all[0] : all.find((e) => e.textContent.trim() === arguments[1]);
     if (!el) return false;
     el.click();
     return true;`,
    selector,
    text ?? null,
  );

async function mustClick(selector, text) {
  assert.ok(await click(selector, text), `nothing to click at ${selector} ${text ?? ''}`);
}

const rowTexts = () =>
  app.execute('return [...document.querySelectorAll(".entity-row .entity-text")].map((e) => e.title || e.textContent);');

// Opens `path` as a user does, through "Browse…" and the open dialog, and
// waits until detection has ended.
async function openDocument(path) {
  if (await app.execute('return !!document.querySelector(".header .doc-name");')) await mustClick('.header button', 'Close');
  answer(path);
  await mustClick('button', 'Browse…');
  await app.waitFor(
    `const name = document.querySelector('.header .doc-name');
     const head = document.querySelector('.panel-head');
     return name && name.textContent === arguments[0] && head && !head.textContent.includes('Scanning') &&
       document.querySelector('.chip').textContent === 'ready';`,
    { timeout: 60000, what: `the review of ${path}` },
    path.split('/').at(-1),
  );
}

// Leaves the entity whose text is `text` out of the copy.
async function deselect(text) {
  const done = await app.execute(
    `const row = [...document.querySelectorAll('.entity-row')]
       .find((r) => (r.querySelector('.entity-text').title || r.querySelector('.entity-text').textContent) === arguments[0]);
     if (!row) return false;
     const box = row.querySelector('input');
     box.click();
     return !box.checked;`,
    text,
  );
  assert.ok(done, `no entity row for ${text}`);
}

// Saves the copy through the panel's button, the save dialog answered with
// `dest`; answers the result banner's text.
async function saveTo(dest) {
  answer(dest);
  await mustClick('.panel-foot button');
  await app.waitFor('return document.querySelector("[data-testid=result]") !== null;', {
    timeout: 60000,
    what: 'the result banner',
  });
  return app.findText('[data-testid=result] .banner-text');
}

// The pictures of a PDF's pages read back by tesseract.
function ocrPages(pdf) {
  const prefix = join(home.root, `ocr-${Date.now()}`);
  tool('pdftoppm', '-r', '150', '-png', pdf, prefix);
  return readdirSync(home.root)
    .filter((f) => f.startsWith(prefix.split('/').at(-1)) && f.endsWith('.png'))
    .sort()
    .map((f) => tool('tesseract', join(home.root, f), '-', '--psm', '6'));
}

// A Word file's paragraphs as python-docx reads them.
function docxText(path) {
  return tool(PYTHON, '-c', 'import docx, sys; print("\\n".join(p.text for p in docx.Document(sys.argv[1]).paragraphs))', path);
}

function checkPdf(pdf, pages) {
  tool('qpdf', '--check', pdf);
  assert.match(tool('pdfinfo', pdf), new RegExp(`^Pages:\\s+${pages}$`, 'm'));
}

before(async () => {
  home = privateHome();
  docs = join(home.root, 'docs');
  mkdirSync(docs);
  makeDocuments(docs);
  answers = join(home.root, 'answers.jsonl');
  writeFileSync(answers, '');
  app = await startApp({
    env: {
      ...home.env,
      NUVREL_MODEL_DIR: DEV_MODELS,
      NUVREL_DIALOG_ANSWERS: answers,
      NUVREL_DIALOG_LOG: join(home.root, 'dialogs.jsonl'),
    },
  });
  await waitForMount(app);
});

after(async () => {
  await app?.close();
  home?.remove();
});

test('the first start shows the set-up wizard, and skipping it leaves the drop view', async () => {
  await app.waitFor('return document.querySelector(".wizard") !== null;', { what: 'the set-up wizard' });
  await mustClick('.wizard button', 'Skip setup');
  await app.waitFor('return document.querySelector(".wizard") === null;', { what: 'the wizard to close' });
  assert.ok(await app.execute('return document.querySelector(".drop-view") !== null;'));
  assert.ok(existsSync(join(home.config, 'com.marlowick.nuvrel', 'onboarded')), 'the onboarding marker');
});

test('a PDF with a text layer: boxed entities, one left out, and a copy that keeps only it', async () => {
  await openDocument(join(docs, 'letter.pdf'));
  assert.equal(await app.execute('return document.querySelectorAll(".page-frame").length;'), 2);
  await app.waitFor(
    `const img = document.querySelector('.page-frame[data-page="0"] img');
     return img && img.complete && img.naturalWidth > 0;`,
    { what: 'the first page preview' },
  );
  const texts = await rowTexts();
  assert.ok(texts.includes(EMAIL) && texts.includes(SSN), texts.join(' | '));
  const boxes = await app.execute('return document.querySelectorAll(".page-frame[data-page=\\"0\\"] .box").length;');
  assert.ok(boxes >= texts.length, `${boxes} boxes for ${texts.length} entities`);
  await deselect(EMAIL);
  assert.equal(await app.execute('return document.querySelectorAll(".box.off").length;'), 1);
  // NUVREL_SCREENSHOTS names a folder for the README's picture (docs/).
  if (process.env.NUVREL_SCREENSHOTS) {
    // Two frames, so that the picture shows what the page now holds.
    await app.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[arguments.length - 1]));');
    await app.screenshot(join(process.env.NUVREL_SCREENSHOTS, 'review-view.png'));
  }

  const dest = join(home.root, 'letter_copy.pdf');
  assert.match(await saveTo(dest), /^Redacted copy saved to /);
  checkPdf(dest, 2);
  // The page with redactions is a picture now: its text comes back by OCR.
  const [first] = ocrPages(dest);
  assert.ok(!first.includes(SSN) && !first.includes('Alice Smith'), first);
  assert.ok(first.includes(EMAIL) && first.includes('Nothing else to report'), first);
  const layer = tool('pdftotext', dest, '-');
  assert.ok(!layer.includes(SSN) && !layer.includes('Alice Smith'), layer);
  assert.ok(layer.includes('A second page without findings.'), layer);
});

test('a scanned PDF: its entities come from OCR and the copy keeps the rest of the scan', async () => {
  await openDocument(join(docs, 'scan.pdf'));
  assert.ok((await app.findText('.panel-head')).includes('OCR'));
  assert.ok((await rowTexts()).includes(SSN));
  assert.ok(await app.execute('return document.querySelectorAll(".page-frame .box").length > 0;'));
  const dest = join(home.root, 'scan_copy.pdf');
  await saveTo(dest);
  checkPdf(dest, 1);
  const [page] = ocrPages(dest);
  assert.ok(!page.includes(SSN), page);
  assert.ok(page.includes('Keep this line'), page);
});

test('a Word file: one entity left out, the copy read back by python-docx', async () => {
  await openDocument(join(docs, 'letter.docx'));
  assert.ok((await rowTexts()).includes(SSN));
  await deselect(EMAIL);
  const dest = join(home.root, 'letter_copy.docx');
  await saveTo(dest);
  const text = docxText(dest);
  assert.ok(!text.includes(SSN) && !text.includes('Alice Smith'), text);
  assert.ok(text.includes(EMAIL) && text.includes('Nothing else to report.'), text);
});

test('the settings dialog saves the audit report switch, and the next copy gets its report', async () => {
  await mustClick('.settings-button');
  await app.waitFor('return document.querySelector(".modal") !== null;', { what: 'the settings dialog' });
  await app.execute(
    `const box = [...document.querySelectorAll('.modal .row-field')].find((l) => l.textContent.includes('audit CSV'))
       .querySelector('input');
     if (!box.checked) box.click();`,
  );
  await mustClick('.modal .actions button', 'Save');
  await app.waitFor('return document.querySelector(".modal") === null;', { what: 'the dialog to close' });
  const settings = JSON.parse(readFileSync(join(home.config, 'com.marlowick.nuvrel', 'settings.json'), 'utf8'));
  assert.equal(settings.audit, true);

  await openDocument(join(docs, 'note.txt'));
  const dest = join(home.root, 'note_copy.txt');
  await saveTo(dest);
  const copy = readFileSync(dest, 'utf8');
  assert.ok(!copy.includes(SSN) && !copy.includes(EMAIL), copy);
  const report = readFileSync(`${dest}.audit.csv`, 'utf8');
  assert.ok(report.includes(SSN) && report.includes(EMAIL), report);
});

test('a batch of three files lands redacted in the chosen folder', async () => {
  const out = join(home.root, 'batch-out');
  mkdirSync(out);
  await mustClick('.tabs button', 'Batch');
  answer([join(docs, 'letter.pdf'), join(docs, 'letter.docx'), join(docs, 'note.txt')]);
  await mustClick('.batch-bar button', 'Add files…');
  await app.waitFor('return document.querySelectorAll(".batch-row").length === 3;', { what: 'three queued files' });
  answer(out);
  await mustClick('.batch-bar .out-dir');
  await app.waitFor('return !document.querySelector(".batch-bar .primary").disabled;', { what: 'the run button' });
  await mustClick('.batch-bar .primary');
  await app.waitFor('return document.querySelector("[data-testid=batch-message]") !== null;', {
    timeout: 120000,
    what: 'the batch to end',
  });
  const statuses = await app.execute('return [...document.querySelectorAll(".batch-row")].map((r) => r.dataset.status);');
  assert.deepEqual(statuses, ['done', 'done', 'done']);
  const made = readdirSync(out).filter((f) => !f.endsWith('.audit.csv')).sort();
  assert.equal(made.length, 3, made.join(', '));
  for (const file of made) {
    const path = join(out, file);
    let text;
    if (file.endsWith('.pdf')) {
      checkPdf(path, 2);
      text = tool('pdftotext', path, '-') + ocrPages(path).join('\n');
    } else if (file.endsWith('.docx')) {
      text = docxText(path);
    } else {
      text = readFileSync(path, 'utf8');
    }
    assert.ok(!text.includes(SSN), `${file}: ${text}`);
  }
});
