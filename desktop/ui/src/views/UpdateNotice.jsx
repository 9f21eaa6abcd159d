import { updateNotice, requiredText, barText } from '../lib/update.js';
import { openUpdate, dismissUpdate } from '../ops/update.js';

// The bar under the header for an available version, or the overlay that
// blocks the window for a required one.
export function UpdateNotice({ app }) {
  const info = app.updateInfo;
  const what = updateNotice(info, app.updateDismissed);
  if (what === 'required') {
    return (
      <div class="update-overlay">
        <div class="update-card">
          <h2>Update needed</h2>
          <div>{requiredText(info.notes)}</div>
          <button class="primary" onClick={openUpdate}>Download the update</button>
        </div>
      </div>
    );
  }
  if (what === 'bar') {
    return (
      <div class="update-bar">
        <span class="update-text">{barText(info.latest, info.notes)}</span>
        <button class="primary" onClick={openUpdate}>Download</button>
        <button class="subtle" onClick={dismissUpdate}>Later</button>
      </div>
    );
  }
  return null;
}
