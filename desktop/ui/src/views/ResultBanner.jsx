import { resultTail } from '../lib/save.js';
import { clearResult } from '../ops/review.js';

// The outcome of the last save.
export function ResultBanner({ app }) {
  const result = app.result;
  if (!result) return null;
  const close = <button class="subtle" onClick={clearResult}>×</button>;
  if (!result.ok) {
    return (
      <div class="banner error" data-testid="result">
        <div class="banner-text">Redaction failed: {result.error}</div>
        {close}
      </div>
    );
  }
  return (
    <div class="banner ok" data-testid="result">
      <div class="banner-text">
        <div>Redacted copy saved to <b>{result.dest}</b>{resultTail(result)}</div>
        {(result.warnings ?? []).map((w) => <div class="warn">⚠ {w}</div>)}
      </div>
      {close}
    </div>
  );
}
