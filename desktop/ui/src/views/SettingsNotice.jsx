import { settingsNotice } from '../frame/status_text.js';
import { setState } from '../state.js';

export function SettingsNotice({ app }) {
  const text = settingsNotice(app);
  if (text == null) return null;
  return (
    <div class="banner error" data-testid="settings-notice">
      <div class="banner-text">{text}</div>
      <button onClick={() => setState({ settingsOpen: true })}>Settings</button>
    </div>
  );
}
