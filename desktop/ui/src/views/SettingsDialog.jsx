// Placeholder: the settings dialog fills this slot (shown while settingsOpen holds).
export function SettingsDialog() {
  return null;
}
