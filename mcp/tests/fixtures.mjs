// The documents the integration tests run the tools on, one entry per kind
// of file whose reader the core has, each with how to check the answers.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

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
    async checkCopy(original, copy, entities) {
      assert.equal(fs.readFileSync(copy, 'utf8'), maskedText(original, entities));
    },
  };
}

export function documentKinds() {
  return [plainTextKind('txt'), plainTextKind('md')];
}
