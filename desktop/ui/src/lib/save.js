// The save dialog's proposal for a redacted copy: the document's own name with
// "_redacted" before its last extension, and a filter for that extension.

export function splitName(name) {
  const dot = name.lastIndexOf('.');
  if (dot > 0) return { stem: name.slice(0, dot), extension: name.slice(dot + 1) };
  return { stem: name, extension: '' };
}

export function saveProposal(name) {
  const { stem, extension } = splitName(name);
  return {
    defaultName: `${stem}_redacted.${extension}`,
    filters: extension ? [{ name: extension.toUpperCase(), extensions: [extension] }] : [],
  };
}

// The record the result banner shows when the command itself was refused.
export function failedResult(text) {
  return { ok: false, dest: null, pagesRasterized: [], warnings: [], error: text, ms: 0 };
}

// The line after the path of a successful save.
export function resultTail(result) {
  const n = result.pagesRasterized?.length ?? 0;
  return n > 0 ? ` (${result.ms} ms, ${n} page(s) rasterized). ` : ` (${result.ms} ms). `;
}
