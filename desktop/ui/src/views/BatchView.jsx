import { THRESHOLDS, statusMark, rowResult, runButtonText, warningCount } from '../lib/batch.js';
import {
  addBatchFiles, chooseOutDir, setBatchThreshold, runBatch, cancelBatch, removeBatchEntry,
} from '../ops/batch.js';

// A queue of files redacted without review into one folder.
export function BatchView({ app }) {
  const {
    batchQueue: queue, batchOutDir: outDir, batchThreshold, batchRunning: running, batchMessage, batchFailed,
  } = app;
  return (
    <div class="batch">
      <div class="batch-content">
        <div class="batch-bar">
          <button disabled={running} onClick={addBatchFiles}>Add files…</button>
          <button class="out-dir" disabled={running} onClick={chooseOutDir} title={outDir || undefined}>
            {outDir ? `Output: ${outDir}` : 'Choose output folder…'}
          </button>
          <label>
            Confidence ≥
            <select
              disabled={running}
              value={String(batchThreshold)}
              onChange={(ev) => setBatchThreshold(Number(ev.currentTarget.value))}
            >
              {THRESHOLDS.map(([v, text]) => <option value={String(v)}>{text}</option>)}
            </select>
          </label>
          <span class="spacer" />
          {running ? (
            <button onClick={cancelBatch}>Cancel</button>
          ) : (
            <button class="primary" disabled={queue.length === 0 || !outDir} onClick={runBatch}>
              {runButtonText(queue.length)}
            </button>
          )}
        </div>
        {batchMessage != null && (
          <div class={batchFailed ? 'banner error' : 'banner ok'} data-testid="batch-message">
            <div class="banner-text">{batchMessage}</div>
          </div>
        )}
        <div class="batch-list">
          {queue.length === 0 ? (
            <div class="panel-message muted">Add documents (PDF, DOCX, text, scans) to build a queue.</div>
          ) : (
            queue.map((e, i) => (
              <div class="batch-row" key={e.path} data-status={e.status}>
                <span class="mark-col">{statusMark(e.status)}</span>
                <span class="batch-path" title={e.path}>{e.path}</span>
                <span class="meta">{rowResult(e)}</span>
                {warningCount(e) && <span class="warn batch-warn-count">{warningCount(e)}</span>}
                {!running && <button class="mini" onClick={() => removeBatchEntry(i)}>×</button>}
                {e.status === 'done' && e.warnings.length > 0 && (
                  <div class="batch-warnings">{e.warnings.map((w) => <div class="warn">⚠ {w}</div>)}</div>
                )}
              </div>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
