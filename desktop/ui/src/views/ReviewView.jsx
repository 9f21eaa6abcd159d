import { isPaged } from '../lib/geometry.js';
import { PageFrames } from './PageFrames.jsx';
import { TextView } from './TextView.jsx';
import { EntityPanel } from './EntityPanel.jsx';

// The open document beside its entity panel.
export function ReviewView({ app }) {
  const { doc, entities, previews } = app;
  return (
    <div class="review">
      <div class="pages">
        {isPaged(doc.kind) ? (
          <PageFrames doc={doc} entities={entities} previews={previews} />
        ) : (
          <TextView text={doc.text} entities={entities} />
        )}
      </div>
      <EntityPanel app={app} />
    </div>
  );
}
