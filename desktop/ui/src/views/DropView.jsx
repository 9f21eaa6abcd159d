// Placeholder: the drop view and opening a document fill this slot.
export function DropView() {
  return (
    <div class="drop-view">
      <div class="drop-area">
        <div class="drop-icon">⇣</div>
        <div>Drop a document here</div>
      </div>
    </div>
  );
}
