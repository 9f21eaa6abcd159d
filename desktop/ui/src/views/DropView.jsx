import { browse } from '../ops/review.js';

// What the main area shows while no document is open.
export function DropView({ app }) {
  return (
    <div class="drop-view">
      <div class="drop-area">
        <div class="drop-icon">▮▮▮</div>
        <h2>Drop a document to find PII</h2>
        <p class="muted">PDF, DOCX or plain text — nothing ever leaves this computer.</p>
        <button class="primary" onClick={browse}>Browse…</button>
        {app.detecting && <p class="muted">working…</p>}
      </div>
    </div>
  );
}
