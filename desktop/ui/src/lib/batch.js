// The batch queue: entries {path, status, found, error}, unique by path, and
// the texts the batch view derives from it and from the run's events.

export const THRESHOLDS = [
  [0.3, '0.3 (catch more)'],
  [0.5, '0.5 (balanced)'],
  [0.7, '0.7 (only sure hits)'],
];

function pending(path) {
  return { path, status: 'pending', found: 0, error: null };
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
  };
  return out;
}

export function doneMessage(payload) {
  if (payload.error) return payload.error;
  if (payload.cancelled) return `Cancelled after ${payload.done}/${payload.total} file(s).`;
  return `Done: ${payload.done}/${payload.total} file(s) redacted into the output folder.`;
}

export function statusMark(status) {
  return status === 'done' ? '✓' : status === 'error' ? '✗' : '•';
}

export function rowResult(entry) {
  if (entry.status === 'done') return `${entry.found} redacted`;
  if (entry.status === 'error') return entry.error ?? '';
  return '';
}

export function runButtonText(count) {
  return `Redact ${count} file(s)`;
}
