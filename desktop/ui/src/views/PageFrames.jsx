import { useMemo } from 'preact/hooks';
import { convertFileSrc } from '../bridge.js';
import { boxStyle } from '../lib/geometry.js';
import { boxTitle } from '../lib/entities.js';
import { toggleEntity } from '../ops/review.js';

// The boxes of every page, by page: one per rectangle of every entity on it,
// in list order. Made once for a list of entities, not once a page on every
// render (progress and previews re-render the review many times).
function boxesByPage(entities) {
  const byPage = new Map();
  entities.forEach((e, index) => {
    (e.rects ?? []).forEach((r, k) => {
      let boxes = byPage.get(r.page);
      if (!boxes) byPage.set(r.page, (boxes = []));
      boxes.push({ e, index, r, key: `${index}.${k}` });
    });
  });
  return byPage;
}

const NO_BOXES = [];

function Frame({ page, pages, preview, boxes }) {
  const n = page + 1;
  return (
    <div class="page-frame" data-page={page}>
      {preview ? (
        <>
          <img src={convertFileSrc(preview.path)} alt={`page ${n}`} />
          {boxes.map(({ e, index, r, key }) => (
            <button
              key={key}
              class={e.selected ? 'box' : 'box off'}
              data-entity={index}
              aria-label="toggle redaction"
              title={boxTitle(e)}
              style={boxStyle(r, preview.pageWidth, preview.pageHeight)}
              onClick={() => toggleEntity(index)}
            />
          ))}
        </>
      ) : (
        <div class="page-placeholder">page {n}…</div>
      )}
      <div class="page-number">{n} / {pages}</div>
    </div>
  );
}

export function PageFrames({ doc, entities, previews }) {
  const byPage = useMemo(() => boxesByPage(entities), [entities]);
  const frames = [];
  for (let p = 0; p < doc.pages; p++) {
    frames.push(<Frame key={p} page={p} pages={doc.pages} preview={previews[p]} boxes={byPage.get(p) ?? NO_BOXES} />);
  }
  return frames;
}
