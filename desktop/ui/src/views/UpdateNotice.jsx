// Placeholder: the update notice fills this slot.
export function UpdateNotice() {
  return null;
}
