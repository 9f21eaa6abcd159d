// The batch queue and its run; the run's events update the queue whatever
// view is in front.
import { invoke, dialogs } from '../bridge.js';
import { getState, setState, onAppEvent, asText } from '../state.js';
import { DOCUMENTS_FILTER } from '../lib/extensions.js';
import { addPaths, removeAt, resetForRun, applyProgress, doneMessage, failedCount } from '../lib/batch.js';

export function addBatchFiles() {
  dialogs.openMany({ filters: [DOCUMENTS_FILTER] }).then(
    (paths) => {
      if (paths && paths.length > 0) setState((s) => ({ batchQueue: addPaths(s.batchQueue, paths) }));
    },
    () => {},
  );
}

export function chooseOutDir() {
  dialogs.folder({}).then(
    (dir) => {
      if (dir) setState({ batchOutDir: dir });
    },
    () => {},
  );
}

export const removeBatchEntry = (index) => setState((s) => ({ batchQueue: removeAt(s.batchQueue, index) }));
export const setBatchThreshold = (value) => setState({ batchThreshold: value });

export function runBatch() {
  const s = getState();
  if (s.batchQueue.length === 0 || !s.batchOutDir) return;
  const queue = resetForRun(s.batchQueue);
  setState({ batchMessage: null, batchFailed: false, batchQueue: queue, batchRunning: true });
  invoke('batch_run', {
    paths: queue.map((e) => e.path),
    outDir: s.batchOutDir,
    threshold: s.batchThreshold,
  }).catch((e) => setState({ batchRunning: false, batchMessage: asText(e), batchFailed: true }));
}

export const cancelBatch = () => invoke('batch_cancel').catch(() => {});

onAppEvent('redact:batch-progress', (p) => setState((s) => ({ batchQueue: applyProgress(s.batchQueue, p) })));
onAppEvent('redact:batch-done', (p) =>
  setState((s) => {
    const { text, failed } = doneMessage(p, failedCount(s.batchQueue));
    return { batchRunning: false, batchMessage: text, batchFailed: failed };
  }));
