import { test } from 'node:test';
import assert from 'node:assert/strict';
import { extensionOf, refusalOf, ACCEPTED_EXTENSIONS } from '../src/lib/extensions.js';
import { utf8Of, textSegments } from '../src/lib/segments.js';
import { boxPercent, previewPagesToRequest } from '../src/lib/geometry.js';
import { saveProposal } from '../src/lib/save.js';

test('open refusals follow the extension of the whole path', () => {
  const cases = [
    ['/home/u/Contract.PDF', null],
    ['/home/u/notes.DocX', null],
    ['/home/u/scan.tiff', null],
    ['/home/u/sheet.xlsx', 'unsupported file type: .xlsx'],
    ['/home/u/My.Folder/README', 'unsupported file type: .folder/readme'],
    ['/home/U/README', 'unsupported file type: ./home/u/readme'],
    ['/home/u/archive.', 'unsupported file type: .'],
  ];
  for (const [path, want] of cases) assert.equal(refusalOf(path), want, path);
  assert.equal(ACCEPTED_EXTENSIONS.length, 13);
  assert.equal(extensionOf('a.b.JPEG'), 'jpeg');
});

function segs(text, spans) {
  const entities = spans.map(([start, end]) => ({ start, end }));
  return textSegments(utf8Of(text), entities).map((s) => [s.text, s.idxs]);
}

test('text segments cut at byte offsets and name every covering entity', () => {
  assert.deepEqual(segs('', [[0, 0]]), []);
  assert.deepEqual(segs('call Ann now', []), [['call Ann now', []]]);
  assert.deepEqual(segs('call Ann now', [[5, 8]]), [['call ', []], ['Ann', [0]], [' now', []]]);
  // Overlapping entities: the shared stretch names both.
  assert.deepEqual(segs('Ann Lee Smith', [[0, 7], [4, 13]]), [
    ['Ann ', [0]], ['Lee', [0, 1]], [' Smith', [1]],
  ]);
  // "é" and "東" take 2 and 3 bytes: the mark must land on "José" exactly
  // and the text must end with its last character.
  const text = 'Sr. José 東京 ok';
  const start = utf8Of('Sr. ').length;
  const end = start + utf8Of('José').length;
  assert.deepEqual(segs(text, [[start, end]]), [['Sr. ', []], ['José', [0]], [' 東京 ok', []]]);
  assert.equal(segs('x😀', [[1, 5]])[1][0], '😀');
});

test('boxes are the page rectangle as percentages of a top-left frame', () => {
  const b = boxPercent({ l: 61.2, b: 792 - 100, r: 122.4, t: 792 - 80 }, 612, 792);
  assert.ok(Math.abs(b.left - 10) < 1e-9);
  assert.ok(Math.abs(b.top - (100 * 80) / 792) < 1e-9);
  assert.ok(Math.abs(b.width - 10) < 1e-9);
  assert.ok(Math.abs(b.height - (100 * 20) / 792) < 1e-9);
});

test('previews are asked for pages 1 to min(pages, 50) - 1', () => {
  assert.deepEqual(previewPagesToRequest(1), []);
  assert.deepEqual(previewPagesToRequest(3), [1, 2]);
  const many = previewPagesToRequest(120);
  assert.equal(many.length, 49);
  assert.equal(many[0], 1);
  assert.equal(many.at(-1), 49);
});

test('the save proposal puts _redacted before the last dot only', () => {
  const cases = [
    ['contract.pdf', 'contract_redacted.pdf', [{ name: 'PDF', extensions: ['pdf'] }]],
    ['Scan.v2.PNG', 'Scan.v2_redacted.PNG', [{ name: 'PNG', extensions: ['PNG'] }]],
    ['.bashrc', '.bashrc_redacted.', []],
    ['README', 'README_redacted.', []],
  ];
  for (const [name, defaultName, filters] of cases) {
    assert.deepEqual(saveProposal(name), { defaultName, filters }, name);
  }
});

test('the segment sweep agrees with the definition on random overlapping entities', () => {
  let seed = 7;
  const rand = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const text = 'Ünïcödé and ASCII mixed, 東京 twice 東京 — end.';
  const bytes = utf8Of(text);
  const charStarts = [];
  for (let i = 0, off = 0; i < text.length; i++) {
    charStarts.push(off);
    off += utf8Of(text[i]).length;
  }
  charStarts.push(bytes.length);
  for (let round = 0; round < 50; round++) {
    const entities = [];
    for (let k = rand(6); k > 0; k--) {
      const a = charStarts[rand(charStarts.length)];
      const b = charStarts[rand(charStarts.length)];
      entities.push({ start: Math.min(a, b), end: Math.max(a, b) });
    }
    const got = textSegments(bytes, entities);
    assert.equal(got.map((s) => s.text).join(''), text);
    let at = 0;
    for (const s of got) {
      const end = at + utf8Of(s.text).length;
      const want = entities.flatMap((e, i) => (e.start < end && at < e.end ? [i] : []));
      assert.deepEqual(s.idxs, want);
      at = end;
    }
  }
});
