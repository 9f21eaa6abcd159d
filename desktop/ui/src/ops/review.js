// Opening a document, reviewing its entities and saving the redacted copy.
import { invoke, dialogs } from '../bridge.js';
import { getState, setState, onAppEvent, onFileDrag, openJobs, asText } from '../state.js';
import { refusalOf, DOCUMENTS_FILTER } from '../lib/extensions.js';
import { isPaged, previewPagesToRequest } from '../lib/geometry.js';
import { selectedCount, spansOf, toggleEntity as flip, toggleSegment as flipAll, setCategory as setAll } from '../lib/entities.js';
import { saveProposal, failedResult } from '../lib/save.js';

export function openPath(path) {
  const refusal = refusalOf(path);
  if (refusal) {
    setState({ openError: refusal });
    return;
  }
  setState({
    doc: null, entities: [], previews: {}, result: null, openError: null, detecting: true, progress: null,
  });
  openJobs.begin();
  invoke('open_document', { path }).then(
    (id) => openJobs.answered(id),
    (e) => {
      openJobs.rejected();
      setState({ openError: asText(e), detecting: false });
    },
  );
}

export function browse() {
  dialogs.open({ filters: [DOCUMENTS_FILTER] }).then(
    (path) => {
      if (path) openPath(path);
    },
    () => {},
  );
}

export const clearOpenError = () => setState({ openError: null });
export const clearResult = () => setState({ result: null });

export const toggleEntity = (index) => setState((s) => ({ entities: flip(s.entities, index) }));
export const toggleSegment = (idxs) => setState((s) => ({ entities: flipAll(s.entities, idxs) }));
export const setCategory = (category, on) => setState((s) => ({ entities: setAll(s.entities, category, on) }));

// The entity list is only ever saved against the document whose open
// detected it, and only if that document is still the open one once the
// save dialog has answered.
export async function saveRedactedCopy() {
  const before = getState();
  if (!before.doc || selectedCount(before.entities) === 0) return;
  const { defaultName, filters } = saveProposal(before.doc.name);
  let dest;
  try {
    dest = await dialogs.save({ defaultPath: defaultName, filters });
  } catch {
    return;
  }
  if (!dest) return;
  const s = getState();
  if (s.doc !== before.doc || s.entitiesJob !== s.doc.id) return;
  const spans = spansOf(s.entities);
  if (spans.length === 0) return;
  setState({ redacting: true, result: null });
  invoke('redact_document', { spans, dest }).catch((e) =>
    setState({ redacting: false, result: failedResult(asText(e)) }),
  );
}

// The worker renders page 0 by itself; the rest is asked for once detection
// is over, so the renders queue behind it.
onAppEvent('redact:entities', () => {
  const { doc } = getState();
  if (!doc || !isPaged(doc.kind)) return;
  for (const page of previewPagesToRequest(doc.pages)) {
    invoke('request_preview', { page }).catch(() => {});
  }
});

// Files dropped anywhere on the window, whatever view is in front: the first
// one is opened for review.
onFileDrag(({ type, paths }) => {
  if (type === 'over') setState({ dragOver: true });
  else if (type === 'leave') setState({ dragOver: false });
  else if (type === 'drop') {
    setState({ dragOver: false });
    if (paths.length > 0) openPath(paths[0]);
  }
});
