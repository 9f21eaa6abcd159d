// The detected entities as the review edits them: each record of
// `redact:entities` plus the page's own flag `selected`.

export const CATEGORY_LABELS = [
  ['name', 'Names'],
  ['organization', 'Organizations'],
  ['address', 'Addresses'],
  ['date', 'Dates'],
  ['phone', 'Phone numbers'],
  ['email', 'Email addresses'],
  ['gov_id', 'Government IDs'],
  ['financial', 'Financial'],
  ['medical', 'Medical'],
  ['ip', 'IP addresses'],
  ['custom', 'Custom terms'],
];

export function withSelection(list) {
  return (list ?? []).map((e) => ({ ...e, selected: true }));
}

// Groups in the headings' order; items keep their index in the entity list,
// which is how boxes, marks and rows name an entity.
export function groupEntities(entities) {
  const groups = [];
  for (const [category, label] of CATEGORY_LABELS) {
    const items = [];
    entities.forEach((e, index) => {
      if (e.category === category) items.push({ entity: e, index });
    });
    if (items.length > 0) groups.push({ category, label, items });
  }
  return groups;
}

export function selectedCount(entities) {
  return entities.reduce((n, e) => n + (e.selected ? 1 : 0), 0);
}

export function toggleEntity(entities, index) {
  return entities.map((e, i) => (i === index ? { ...e, selected: !e.selected } : e));
}

// A stretch covered by several entities acts on all of them: it clears them
// when all are selected and selects them otherwise.
export function toggleSegment(entities, idxs) {
  const on = !idxs.every((i) => entities[i].selected);
  const set = new Set(idxs);
  return entities.map((e, i) => (set.has(i) ? { ...e, selected: on } : e));
}

export function setCategory(entities, category, on) {
  return entities.map((e) => (e.category === category ? { ...e, selected: on } : e));
}

// One [start, end] pair per selected entity, in list order, overlaps included:
// the writer merges them itself.
export function spansOf(entities) {
  return entities.filter((e) => e.selected).map((e) => [e.start, e.end]);
}

export function percentOf(confidence) {
  return Math.round((confidence ?? 0) * 100);
}

// Row texts are cut at 46 UTF-16 code units, the measure the row uses.
export function cutLabel(text) {
  return text.length > 46 ? `${text.slice(0, 45)}…` : text;
}

// "p.{n}" for PDF entities that lie on a page; none for other kinds.
export function pageTag(kind, entity) {
  if (kind !== 'pdf' || !entity.rects || entity.rects.length === 0) return null;
  return `p.${entity.rects[0].page + 1}`;
}

export function scoreTag(entity) {
  return entity.source === 'rule' ? '✓' : `${percentOf(entity.confidence)}%`;
}

export function boxTitle(entity) {
  return `${entity.label} (${percentOf(entity.confidence)}%) — click to toggle`;
}

export function redactButtonText(count, redacting) {
  if (redacting) return 'Redacting…';
  return count === 1 ? `Redact ${count} item & save…` : `Redact ${count} items & save…`;
}

export function ocrTitle(scannedPages) {
  return `Text on ${scannedPages.length} page(s) was recovered by OCR — review extra carefully`;
}
