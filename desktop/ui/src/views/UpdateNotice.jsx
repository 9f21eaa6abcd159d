import { useRef } from 'preact/hooks';
import { useDialog } from '../components/useDialog.js';
import { updateNotice, requiredText, barText } from '../lib/update.js';
import { openUpdate, dismissUpdate } from '../ops/update.js';

// The overlay that blocks the window for a required version: no way out but
// the download, so no key closes it.
function RequiredCard({ info }) {
  const box = useRef(null);
  useDialog(box);
  return (
    <div class="update-card" role="dialog" aria-modal="true" tabindex="-1" ref={box}>
      <h2>Update needed</h2>
      <div>{requiredText(info.notes)}</div>
      <button class="primary" onClick={openUpdate}>Download the update</button>
    </div>
  );
}

export function RequiredUpdate({ app, inert }) {
  const info = app.updateInfo;
  if (updateNotice(info, app.updateDismissed) !== 'required') return null;
  return (
    <div class="update-overlay" inert={inert}>
      <RequiredCard info={info} />
    </div>
  );
}

// The bar under the header for an available version.
export function UpdateBar({ app }) {
  const info = app.updateInfo;
  if (updateNotice(info, app.updateDismissed) !== 'bar') return null;
  return (
    <div class="update-bar">
      <span class="update-text">{barText(info.latest, info.notes)}</span>
      <button class="primary" onClick={openUpdate}>Download</button>
      <button class="subtle" onClick={dismissUpdate}>Later</button>
    </div>
  );
}
