import { convertFileSrc } from '../bridge.js';
import { boxStyle } from '../lib/geometry.js';
import { boxTitle } from '../lib/entities.js';
import { toggleEntity } from '../ops/review.js';

// Boxes of one page: one per rectangle of every entity on it, in list order.
function boxesOf(entities, page) {
  const out = [];
  entities.forEach((e, index) => {
    (e.rects ?? []).forEach((r, k) => {
      if (r.page === page) out.push({ e, index, r, key: `${index}.${k}` });
    });
  });
  return out;
}

function Frame({ page, pages, preview, entities }) {
  const n = page + 1;
  return (
    <div class="page-frame" data-page={page}>
      {preview ? (
        <>
          <img src={convertFileSrc(preview.path)} alt={`page ${n}`} />
          {boxesOf(entities, page).map(({ e, index, r, key }) => (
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
  const frames = [];
  for (let p = 0; p < doc.pages; p++) {
    frames.push(<Frame key={p} page={p} pages={doc.pages} preview={previews[p]} entities={entities} />);
  }
  return frames;
}
