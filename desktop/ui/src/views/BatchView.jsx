// Placeholder: the batch view fills this slot.
export function BatchView() {
  return <div class="batch" />;
}
