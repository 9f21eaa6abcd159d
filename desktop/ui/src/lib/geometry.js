// Where a page rectangle (page units, origin at the bottom left) lies on the
// page's frame (origin at the top left), as percentages of the frame, so the
// boxes follow the picture at any window width.
export function boxPercent(rect, pageWidth, pageHeight) {
  return {
    left: (100 * rect.l) / pageWidth,
    top: (100 * (pageHeight - rect.t)) / pageHeight,
    width: (100 * (rect.r - rect.l)) / pageWidth,
    height: (100 * (rect.t - rect.b)) / pageHeight,
  };
}

export function boxStyle(rect, pageWidth, pageHeight) {
  const p = boxPercent(rect, pageWidth, pageHeight);
  return {
    left: `${p.left}%`,
    top: `${p.top}%`,
    width: `${p.width}%`,
    height: `${p.height}%`,
  };
}

// Pages whose previews the page asks for once detection has ended: the worker
// renders page 0 by itself, and pages past the fiftieth keep their placeholder.
export function previewPagesToRequest(pages) {
  const out = [];
  for (let p = 1; p < Math.min(pages, 50); p++) out.push(p);
  return out;
}

export function isPaged(kind) {
  return kind === 'pdf' || kind === 'image';
}
