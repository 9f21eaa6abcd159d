import { useMemo } from 'preact/hooks';
import { utf8Of, textSegments } from '../lib/segments.js';
import { toggleSegment } from '../ops/review.js';

function Mark({ segment, entities }) {
  const on = segment.idxs.some((i) => entities[i]?.selected);
  const toggle = () => toggleSegment(segment.idxs);
  return (
    <span
      class={on ? 'mark' : 'mark off'}
      role="button"
      tabIndex={0}
      data-idxs={segment.idxs.join(',')}
      onClick={toggle}
      onKeyDown={(ev) => {
        if (ev.key === 'Enter') {
          ev.preventDefault();
          toggle();
        }
      }}
    >
      {segment.text}
    </span>
  );
}

// Plain text and Word documents: the text itself with the detected stretches
// marked. The UTF-8 form is made once per text.
export function TextView({ text, entities }) {
  const bytes = useMemo(() => utf8Of(text ?? ''), [text]);
  const segments = useMemo(() => textSegments(bytes, entities), [bytes, entities]);
  return (
    <div class="text-view">
      {segments.map((s, k) => (s.idxs.length === 0 ? s.text : <Mark key={k} segment={s} entities={entities} />))}
    </div>
  );
}
