// Placeholder: the review pages and the entity panel fill this slot.
export function ReviewView() {
  return <div class="review" />;
}
