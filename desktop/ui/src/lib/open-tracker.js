// Keeps the events of a superseded open away from the document that replaced
// it. Job ids grow in the order the commands ran, so every event of the open,
// preview and detection kinds whose job was queued before the newest open is
// stale. The newest open's id is known only once `open_document` answers,
// and its first events may come before that answer: while an open waits for
// its answer those events are held, then sorted out once the id is known.

export const OPEN_EVENTS = new Set([
  'redact:opened',
  'redact:opened-error',
  'redact:progress',
  'redact:entities',
  'redact:preview',
]);

export class OpenTracker {
  constructor(deliver) {
    this.deliver = deliver;
    this.floor = 0; // id of the newest answered open
    this.pending = 0; // opens asked for and not answered yet
    this.held = [];
    this.maxSeen = 0;
  }

  begin() {
    this.pending += 1;
  }

  answered(id) {
    this.floor = Math.max(this.floor, Number(id));
    this.settle();
  }

  // A refused open queued nothing, but the page has already let go of the
  // previous document, so whatever was under way before it is stale too.
  rejected() {
    this.floor = Math.max(this.floor, this.maxSeen + 1);
    this.settle();
  }

  offer(name, payload) {
    if (!OPEN_EVENTS.has(name)) {
      this.deliver(name, payload);
      return;
    }
    const id = Number(payload?.id ?? 0);
    this.maxSeen = Math.max(this.maxSeen, id);
    if (this.pending > 0) {
      this.held.push([name, payload, id]);
    } else if (id >= this.floor) {
      this.deliver(name, payload);
    }
  }

  settle() {
    this.pending = Math.max(0, this.pending - 1);
    if (this.pending > 0) return;
    const held = this.held;
    this.held = [];
    for (const [name, payload, id] of held) {
      if (id >= this.floor) this.deliver(name, payload);
    }
  }
}
