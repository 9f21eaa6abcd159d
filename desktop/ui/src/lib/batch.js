// The batch queue: entries {path, status, found, error, warnings}, unique by
// path, and the texts the batch view derives from it and from the run's
// events.

export const THRESHOLDS = [
  [0.3, '0.3 (catch more)'],
  [0.5, '0.5 (balanced)'],
  [0.7, '0.7 (only sure hits)'],
];

function pending(path) {
  return { path, status: 'pending', found: 0, error: null, warnings: [] };
}

export function addPaths(queue, paths) {
  const seen = new Set(queue.map((e) => e.path));
  const out = [...queue];
  for (const path of paths ?? []) {
    if (seen.has(path)) continue;
    seen.add(path);
    out.push(pending(path));
  }
  return out;
}

export function removeAt(queue, index) {
  return queue.filter((_, i) => i !== index);
}

export function resetForRun(queue) {
  return queue.map((e) => pending(e.path));
}

// Rows are matched by path alone: the queue cannot change while a run goes.
export function applyProgress(queue, payload) {
  const i = queue.findIndex((e) => e.path === payload.path);
  if (i < 0) return queue;
  const out = [...queue];
  out[i] = {
    path: queue[i].path,
    status: payload.ok ? 'done' : 'error',
    found: payload.found ?? 0,
    error: payload.error ?? null,
    warnings: Array.isArray(payload.warnings) ? payload.warnings.map(String) : [],
  };
  return out;
}

// How many files of the run failed, once it is over.
export function failedCount(queue) {
  return queue.filter((e) => e.status === 'error').length;
}

// The closing message and whether it reports a failure: the whole batch's,
// or `failed` files of it.
export function doneMessage(payload, failed = 0) {
  if (payload.error) return { text: payload.error, failed: true };
  const tail = failed > 0 ? ` ${failed} file(s) failed.` : '';
  const text = payload.cancelled
    ? `Cancelled after ${payload.done}/${payload.total} file(s).`
    : `Done: ${payload.done}/${payload.total} file(s) redacted into the output folder.`;
  return { text: text + tail, failed: failed > 0 };
}

export function statusMark(status) {
  return status === 'done' ? '✓' : status === 'error' ? '✗' : '•';
}

export function rowResult(entry) {
  if (entry.status === 'done') return `${entry.found} redacted`;
  if (entry.status === 'error') return entry.error ?? '';
  return '';
}

// The count of a done row's warnings; empty without any.
export function warningCount(entry) {
  const n = entry.status === 'done' ? entry.warnings?.length ?? 0 : 0;
  return n > 0 ? `⚠ ${n} warning(s)` : '';
}

export function runButtonText(count) {
  return `Redact ${count} file(s)`;
}
