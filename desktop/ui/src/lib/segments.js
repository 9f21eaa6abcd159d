// The text view cuts the document text at every entity boundary. Entity
// offsets are UTF-8 byte offsets, so the cutting works on the UTF-8 bytes and
// each piece is decoded on its own.

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

export function utf8Of(text) {
  return encoder.encode(text ?? '');
}

// segments: [{ text, idxs }], idxs being the positions in `entities` of the
// entities that cover the piece (empty for uncovered text). Every start and
// end is a boundary, so an entity covers a piece exactly when it started at
// or before the piece and has not ended yet: one sweep finds them all.
export function textSegments(bytes, entities) {
  if (!bytes || bytes.length === 0) return [];
  const bounds = new Set([0, bytes.length]);
  const starting = new Map();
  const ending = new Map();
  const push = (map, key, i) => {
    const list = map.get(key);
    if (list) list.push(i);
    else map.set(key, [i]);
  };
  entities.forEach((e, i) => {
    bounds.add(e.start);
    bounds.add(e.end);
    if (e.start < e.end) {
      push(starting, e.start, i);
      push(ending, e.end, i);
    }
  });
  const sorted = [...bounds].sort((x, y) => x - y);
  const active = new Set();
  const segments = [];
  for (let k = 0; k + 1 < sorted.length; k++) {
    const a = sorted[k];
    const b = sorted[k + 1];
    for (const i of ending.get(a) ?? []) active.delete(i);
    for (const i of starting.get(a) ?? []) active.add(i);
    const idxs = [...active].sort((x, y) => x - y);
    segments.push({ text: decoder.decode(bytes.subarray(a, b)), idxs });
  }
  return segments;
}
