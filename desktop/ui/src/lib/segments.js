// The text view cuts the document text at every entity boundary. Entity
// offsets are UTF-8 byte offsets, so the cutting works on the UTF-8 bytes and
// each piece is decoded on its own.

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

export function utf8Of(text) {
  return encoder.encode(text ?? '');
}

// segments: [{ text, idxs }], idxs being the positions in `entities` of the
// entities that cover the piece (empty for uncovered text).
export function textSegments(bytes, entities) {
  if (!bytes || bytes.length === 0) return [];
  const bounds = new Set([0, bytes.length]);
  for (const e of entities) {
    bounds.add(e.start);
    bounds.add(e.end);
  }
  const sorted = [...bounds].sort((x, y) => x - y);
  const segments = [];
  for (let k = 0; k + 1 < sorted.length; k++) {
    const a = sorted[k];
    const b = sorted[k + 1];
    const idxs = [];
    entities.forEach((e, i) => {
      if (e.start < b && a < e.end) idxs.push(i);
    });
    segments.push({ text: decoder.decode(bytes.subarray(a, b)), idxs });
  }
  return segments;
}
