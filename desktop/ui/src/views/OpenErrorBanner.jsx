import { clearOpenError } from '../ops/review.js';

export function OpenErrorBanner({ app }) {
  if (app.openError == null) return null;
  return (
    <div class="banner error" data-testid="open-error">
      <div class="banner-text">{app.openError}</div>
      <button class="subtle" onClick={clearOpenError}>×</button>
    </div>
  );
}
