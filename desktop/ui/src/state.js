// The page's state for its whole life (memory only: nothing is stored in the
// browser), the operations that change it, and the start-up sequence.
import { useEffect, useState } from 'preact/hooks';
import { invoke, listen, onDragDrop } from './bridge.js';
import { OpenTracker } from './lib/open-tracker.js';
import { mergeAnswer, settingsPayload } from './lib/settings.js';

export { termsFromText } from './lib/settings.js';

export const initialState = () => ({
  engineStatus: { state: 'loading', message: null },
  doc: null,
  entities: [],
  detecting: false,
  progress: null,
  previews: {},
  redacting: false,
  result: null,
  openError: null,
  dragOver: false,
  tab: 'review',
  onboardingDone: true,
  onboardingAsked: false,
  showWizard: false,
  settingsOpen: false,
  modelStatus: null,
  modelDownloading: false,
  modelError: null,
  updateInfo: null,
  dpi: 200,
  audit: false,
  termsText: '',
  analytics: true,
  checkUpdates: true,
  // the stored settings exist but could not be read (until saved again)
  settingsUnreadable: false,
  // the job id of the open whose detection gave `entities`
  entitiesJob: null,
  updateDismissed: false,
  batchQueue: [],
  batchOutDir: '',
  batchThreshold: 0.3,
  batchRunning: false,
  batchMessage: null,
  // the closing message reports a failure: it is shown as one
  batchFailed: false,
  mcpInfo: null,
  mcpMessage: '',
});

let state = initialState();
const subscribers = new Set();

export const getState = () => state;

// patch: an object of fields, or a function of the current state giving one.
export function setState(patch) {
  const change = typeof patch === 'function' ? patch(state) : patch;
  if (!change) return;
  state = { ...state, ...change };
  for (const notify of [...subscribers]) notify(state);
}

export function subscribe(notify) {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

// The whole state, re-rendering the component on every change.
export function useAppState() {
  const [current, setCurrent] = useState(state);
  useEffect(() => {
    setCurrent(state);
    return subscribe(setCurrent);
  }, []);
  return current;
}

export const asText = (rejection) => (typeof rejection === 'string' ? rejection : String(rejection?.message ?? rejection));

// Settings are never written before they were read, or the defaults would
// replace the user's stored terms and switches: until a read has answered,
// sending waits for it, and reads again when it failed. Fields the user
// changed before the answer came keep the user's value.
let settingsRead = false;
let startupRead = null;
const editedFields = new Set();

export function setField(key, value) {
  editedFields.add(key);
  setState({ [key]: value });
}

export async function fetchSettings() {
  const answer = await invoke('get_settings');
  setState((s) => ({ ...mergeAnswer(s, answer, editedFields), settingsUnreadable: answer?.unreadable === true }));
  settingsRead = true;
}

export async function sendSettings() {
  if (!settingsRead && startupRead) await startupRead.catch(() => {});
  if (!settingsRead) await fetchSettings();
  const answer = await invoke('set_settings', { settings: settingsPayload(getState()) });
  setState({ settingsUnreadable: false });
  return answer;
}

export async function refreshModelStatus() {
  try {
    const status = await invoke('model_status');
    setState({ modelStatus: status });
    if (!getState().onboardingAsked) {
      setState({ onboardingAsked: true });
      const done = await invoke('onboarded');
      setState({ onboardingDone: done === true });
    }
  } catch {
    setState({ modelStatus: null });
    return;
  }
  checkOnboarding();
}

export function checkOnboarding() {
  const s = getState();
  if (s.onboardingDone || s.showWizard || !s.modelStatus) return;
  if (s.modelStatus.installed) finishOnboarding();
  else setState({ showWizard: true });
}

export function finishOnboarding() {
  const wasShown = getState().showWizard;
  setState({ showWizard: false, onboardingDone: true });
  invoke('set_onboarded', { on: true }).catch(() => {});
  if (wasShown) sendSettings().catch(() => {});
}

export function startModelDownload() {
  setState({ modelError: null, modelDownloading: true });
  invoke('download_model').catch((e) => setState({ modelError: asText(e), modelDownloading: false }));
}

export const pauseModelDownload = () => invoke('cancel_download').catch(() => {});

// What the page does with each event of the desktop program, in the order it
// subscribes to them. The batch events belong to the batch view, which
// listens to them itself; they are subscribed here so that the order holds.
let statusEvents = 0;
const eventHandlers = [
  ['redact:status', (p) => {
    statusEvents += 1;
    setState({ engineStatus: { state: p?.state ?? 'loading', message: p?.message ?? null } });
  }],
  ['redact:opened', (p) => setState({ doc: p })],
  ['redact:opened-error', (p) => setState({ openError: p?.message ?? '', detecting: false })],
  ['redact:progress', (p) => setState({ progress: p })],
  ['redact:entities', (p) =>
    setState({
      detecting: false,
      progress: null,
      entities: (p?.entities ?? []).map((e) => ({ ...e, selected: true })),
      entitiesJob: p?.id ?? null,
    })],
  ['redact:preview', (p) =>
    setState((s) => ({
      previews: { ...s.previews, [p.page]: { path: p.path, pageWidth: p.pageWidth, pageHeight: p.pageHeight } },
    }))],
  ['redact:done', (p) => setState({ redacting: false, result: p })],
  ['model:progress', (p) =>
    setState({ modelDownloading: true, modelStatus: { installed: false, received: p?.received ?? 0, total: p?.total ?? 0 } })],
  ['model:done', () => {
    setState({ modelDownloading: false });
    refreshModelStatus();
  }],
  ['model:error', (p) => {
    setState({ modelDownloading: false, modelError: p?.message ?? '' });
    refreshModelStatus();
  }],
  ['redact:batch-progress', () => {}],
  ['redact:batch-done', () => {}],
];

// Extra handlers that views add for an event the frame already subscribes to
// (the batch view's progress, the review's preview requests).
const viewHandlers = new Map();
export function onAppEvent(name, handler) {
  let set = viewHandlers.get(name);
  if (!set) viewHandlers.set(name, (set = new Set()));
  set.add(handler);
  return () => set.delete(handler);
}

// Drag and drop reaches whichever view wants it.
const dragHandlers = new Set();
export function onFileDrag(handler) {
  dragHandlers.add(handler);
  return () => dragHandlers.delete(handler);
}

// The start-up sequence; returns the teardown that releases every
// subscription.
// Events of a superseded open never reach the document that replaced it.
export const openJobs = new OpenTracker((name, payload) => {
  eventHandlers.find(([n]) => n === name)?.[1](payload);
  for (const extra of [...(viewHandlers.get(name) ?? [])]) extra(payload);
});

export function startApp() {
  const stops = eventHandlers.map(([name]) => listen(name, (payload) => openJobs.offer(name, payload)));
  startupRead = fetchSettings();
  startupRead
    .then(() => {
      if (getState().checkUpdates) {
        invoke('check_updates').then((info) => setState({ updateInfo: info }), () => {});
      }
    })
    .catch(() => {});
  refreshModelStatus();
  // The answer may cross a redact:status event sent after it was read; the
  // event is newer, so an answer that arrives after one is dropped.
  const eventsBefore = statusEvents;
  invoke('get_status').then(
    (status) => {
      if (statusEvents === eventsBefore) setState({ engineStatus: { state: status.state, message: status.message ?? null } });
    },
    () => {},
  );
  stops.push(onDragDrop((drag) => {
    for (const handler of [...dragHandlers]) handler(drag);
  }));
  return () => stops.forEach((stop) => stop());
}
