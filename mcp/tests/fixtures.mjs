// The documents the integration tests run the tools on, one entry per kind
// of file whose reader the core has, each with how to check the answers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const sourceDir = process.env.NUVREL_SOURCE_DIR;
const PYTHON = '/usr/bin/python3';

const MASK = '\u2588';

// Words the development span model and the rules are known to report.
export const PLAIN_TEXT =
  'Meeting notes, 3 March\n' +
  'Alice Smith (alice.smith@example.com) met Bob Jones of Acme Corp.\n' +
  'Her SSN 078-05-1120 is on file; condition: diabetes. Café € ok.\n' +
  'Nothing else to report.\n';

// The text with every non-white-space character of the entity ranges
// replaced by the mask: what a redacted plain-text copy must hold.
export function maskedText(bytes, entities) {
  const covered = new Uint8Array(bytes.length);
  for (const e of entities) covered.fill(1, e.start, e.end);
  let out = '';
  let i = 0;
  while (i < bytes.length) {
    let j = i + 1;
    while (j < bytes.length && covered[j] === covered[i]) j++;
    const piece = bytes.subarray(i, j).toString('utf8');
    out += covered[i] ? piece.replace(/[^\s]/gu, MASK) : piece;
    i = j;
  }
  return out;
}

function plainTextKind(ext) {
  return {
    name: `plain text (.${ext})`,
    async make(folder) {
      const file = path.join(folder, `notes-${ext}.${ext}`);
      fs.writeFileSync(file, PLAIN_TEXT);
      return file;
    },
    async checkEntities(file, entities) {
      const bytes = fs.readFileSync(file);
      for (const e of entities) {
        assert.equal(bytes.subarray(e.start, e.end).toString('utf8'), e.text, JSON.stringify(e));
      }
      const found = (text, category, source) =>
        entities.some((e) => e.text === text && e.category === category && e.source === source);
      assert.ok(found('Alice Smith', 'name', 'ml'), JSON.stringify(entities));
      assert.ok(found('Acme Corp', 'organization', 'ml'), JSON.stringify(entities));
      assert.ok(found('alice.smith@example.com', 'email', 'rule'), JSON.stringify(entities));
      assert.ok(found('078-05-1120', 'gov_id', 'rule'), JSON.stringify(entities));
    },
    async checkCopy({ original, copy, entities }) {
      assert.equal(fs.readFileSync(copy, 'utf8'), maskedText(original, entities));
    },
  };
}

// The lines of tools/make_mcp_documents.py, which writes the PDF, Word and
// picture documents.
const DOCUMENT_LINES = [
  'Alice Smith met Bob Jones of Acme Corp.',
  'Write to alice.smith@example.com today.',
  'Her SSN 078-05-1120 is on file.',
  'Nothing else to report.',
];

// One thread for tesseract: its OpenMP threads only spin on a busy machine.
function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, OMP_THREAD_LIMIT: '1' } });
}

// What every kind must find in those lines, whatever reads them.
function checkDocumentEntities(entities) {
  for (const e of entities) {
    assert.ok(DOCUMENT_LINES.some((line) => line.includes(e.text)), JSON.stringify(e));
  }
  const found = (text, category) => entities.some((e) => e.text === text && e.category === category);
  assert.ok(found('Alice Smith', 'name'), JSON.stringify(entities));
  assert.ok(found('Acme Corp', 'organization'), JSON.stringify(entities));
  assert.ok(found('078-05-1120', 'gov_id'), JSON.stringify(entities));
}

// Nothing an entity covered can be read back from the copy, and what no
// entity covered still can.
function checkReadBack(copyText, entities, kept) {
  for (const e of entities) assert.ok(!copyText.includes(e.text), `"${e.text}" is still in the copy:\n${copyText}`);
  assert.ok(copyText.includes(kept), `"${kept}" is gone from the copy:\n${copyText}`);
}

function generatedKind(name, ext, checkCopy) {
  return {
    name,
    async make(folder) {
      const file = path.join(folder, `letter-${ext}.${ext}`);
      run(PYTHON, [path.join(sourceDir, 'tools', 'make_mcp_documents.py'), ext, file]);
      return file;
    },
    async checkEntities(file, entities) { checkDocumentEntities(entities); },
    checkCopy,
  };
}

const pdfKind = generatedKind('PDF', 'pdf', async ({ input, copy, entities }) => {
  run('qpdf', ['--check', copy]);
  assert.match(run('pdfinfo', [copy]), /^Pages:\s+2$/m);
  // The page with findings is a picture now; the other keeps its text.
  const text = run('pdftotext', ['-layout', copy, '-']);
  checkReadBack(text, entities, 'A second page without findings.');
  assert.ok(!text.includes('Nothing else to report'), 'the redacted page is rasterized');
});

const docxKind = generatedKind('Word document', 'docx', async ({ input, copy, entities }) => {
  const script = 'import sys, docx\n' +
    'd = docx.Document(sys.argv[1])\n' +
    'print("\\n".join(p.text for p in d.paragraphs))\n' +
    'print("author=" + d.core_properties.author)\n';
  const text = run(PYTHON, ['-c', script, copy]);
  checkReadBack(text, entities, 'Nothing else to report.');
  assert.ok(text.includes(MASK), text);
  assert.match(text, /^author=$/m);
});

function pictureKind(ext) {
  return generatedKind(`picture (.${ext})`, ext, async ({ input, copy, entities }) => {
    // A second reader, not ours: tesseract finds the text the copy shows.
    const before = run('tesseract', [input, '-']);
    assert.ok(before.includes('Alice Smith'), before);
    const text = run('tesseract', [copy, '-']);
    checkReadBack(text, entities, 'Nothing else to report');
  });
}

export function documentKinds() {
  return [plainTextKind('txt'), plainTextKind('md'), pdfKind, docxKind, pictureKind('png'), pictureKind('jpg')];
}
