import {
  groupEntities, selectedCount, cutLabel, pageTag, scoreTag, redactButtonText, ocrTitle,
} from '../lib/entities.js';
import { toggleEntity, setCategory, saveRedactedCopy } from '../ops/review.js';

function Row({ kind, entity, index }) {
  const page = pageTag(kind, entity);
  return (
    <label class="entity-row" data-entity={index}>
      <input type="checkbox" checked={entity.selected} onClick={() => toggleEntity(index)} />
      <span class="entity-text" title={entity.text}>{cutLabel(entity.text)}</span>
      {page && <span class="meta">{page}</span>}
      <span class={entity.source === 'rule' ? 'meta rule' : 'meta'}>{scoreTag(entity)}</span>
    </label>
  );
}

function Group({ kind, group }) {
  const all = group.items.every((i) => i.entity.selected);
  return (
    <div class="group" data-category={group.category}>
      <label class="group-head">
        <input type="checkbox" checked={all} onClick={(ev) => setCategory(group.category, ev.currentTarget.checked)} />
        <span>{group.label}</span>
        <span class="count">{group.items.length}</span>
      </label>
      {group.items.map(({ entity, index }) => <Row key={index} kind={kind} entity={entity} index={index} />)}
    </div>
  );
}

export function EntityPanel({ app }) {
  const { doc, entities, detecting, redacting } = app;
  const selected = selectedCount(entities);
  const scanned = doc.scannedPages ?? [];
  return (
    <aside class="panel">
      <div class="panel-head">
        {detecting ? 'Scanning for PII…' : <span><b>{entities.length}</b> found, <b>{selected}</b> selected</span>}
        {scanned.length > 0 && <> <span class="tag" title={ocrTitle(scanned)}>OCR</span></>}
      </div>
      <div class="panel-list">
        {!detecting && entities.length === 0 && (
          <div class="panel-message muted">No PII detected. You can still redact manually in a later version.</div>
        )}
        {groupEntities(entities).map((g) => <Group key={g.category} kind={doc.kind} group={g} />)}
      </div>
      <div class="panel-foot">
        <button class="primary" disabled={detecting || redacting || selected === 0} onClick={saveRedactedCopy}>
          {redactButtonText(selected, redacting)}
        </button>
      </div>
    </aside>
  );
}
