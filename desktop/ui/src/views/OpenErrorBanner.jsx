// Placeholder: the open-error banner fills this slot.
export function OpenErrorBanner() {
  return null;
}
