// Placeholder: the result banner fills this slot.
export function ResultBanner() {
  return null;
}
