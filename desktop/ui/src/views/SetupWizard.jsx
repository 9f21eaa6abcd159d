// Placeholder: the setup wizard fills this slot (shown while showWizard holds).
export function SetupWizard() {
  return null;
}
