import { useRef, useState } from 'preact/hooks';
import { useDialog } from '../components/useDialog.js';
import { finishOnboarding, pauseModelDownload, setField, startModelDownload } from '../state.js';
import {
  downloadItems, summarize, percentText, primaryLabel, cardStateText, cardDisabled, readyNote,
} from '../lib/wizard.js';

const STEPS = ['Welcome', 'Downloads', 'Ready'];

const FEATURES = [
  ['Find personal data automatically', 'Names, addresses, account and ID numbers, dates of birth and more are found and highlighted for review. Scanned pages are read too.'],
  ['True redaction', 'The text underneath is removed from the file, not covered with a box that can be lifted off.'],
  ['Stays on this PC', 'Documents never leave your computer, so client files and records are safe to open here.'],
];

const TIPS = [
  ['Open a document', 'Drop a PDF, image or Word file, review the highlighted detections, untick anything to keep, then press Redact.'],
  ['Categories and your own terms', 'Settings lets you choose which categories to catch and add names or codes of your own.'],
];

function Rows({ rows }) {
  return rows.map(([title, text]) => (
    <div class="row">
      <div class="row-title">{title}</div>
      <div class="hint">{text}</div>
    </div>
  ));
}

function Pref({ title, hint, checked, onChange }) {
  return (
    <label class="pref">
      <input type="checkbox" checked={checked} onClick={(ev) => onChange(ev.currentTarget.checked)} />
      <span>
        <span class="pref-title">{title}</span>
        <span class="hint">{hint}</span>
      </span>
    </label>
  );
}

function Welcome({ checkUpdates, analytics }) {
  return (
    <>
      <h2>Welcome to Marlowick Nuvrel</h2>
      <p class="hint">Personal data out of documents, on your own computer. Three quick steps and you are set.</p>
      <Rows rows={FEATURES} />
      <Pref
        title="Automatically check for updates"
        hint="Looks for a newer version when Marlowick Nuvrel starts and shows a notice. Nothing installs on its own."
        checked={checkUpdates}
        onChange={(v) => setField('checkUpdates', v)}
      />
      <Pref
        title="Send anonymous usage statistics"
        hint="Counts and timings only, never your files or any content. If you turn it off, the app sends one last anonymous note that it was turned off, and nothing after that. You can change both later in Settings."
        checked={analytics}
        onChange={(v) => setField('analytics', v)}
      />
    </>
  );
}

function Downloads({ items, onStart, onPause }) {
  const { downloadingItem } = summarize(items);
  return (
    <>
      <h2>One-time downloads</h2>
      <p class="hint">Everything runs on this PC afterwards. Downloads keep going while you finish setup, and you can add or remove them later in Settings.</p>
      <div class={items.length === 1 ? 'picks single' : 'picks'}>
        {items.map((item) => {
          const lit = item.installed || item.downloading;
          return (
            <button
              class={lit ? 'pick sel' : 'pick'}
              data-item={item.id}
              disabled={cardDisabled(item, items)}
              onClick={() => onStart(item)}
            >
              <span class="pick-title">{item.title}</span>
              <span class="pick-sub">{item.blurb}</span>
              <span class={item.installed ? 'pick-state ok' : 'pick-state'}>{cardStateText(item)}</span>
            </button>
          );
        })}
      </div>
      {downloadingItem && (
        <div class="download-row">
          <progress max="1" value={downloadingItem.progress ?? 0} />
          <span>{downloadingItem.title} {percentText(downloadingItem)}</span>
          <button class="mini" onClick={onPause}>Pause</button>
        </div>
      )}
    </>
  );
}

function Ready({ items }) {
  const note = readyNote(items);
  return (
    <>
      <h2>You are ready</h2>
      <Rows rows={TIPS} />
      {note && <p class="note">{note}</p>}
    </>
  );
}

// The three-step overlay of a first start (or a replay from the settings).
// Its only own state is the step; preferences and the model state are the
// page's, so events and changes show everywhere at once.
export function SetupWizard({ app }) {
  const [step, setStep] = useState(0);
  // No key closes the wizard: it has no Cancel.
  const box = useRef(null);
  useDialog(box);
  const items = downloadItems(app.modelStatus, app.modelDownloading);
  const start = () => startModelDownload();
  const forward = () => {
    if (step === 2) {
      finishOnboarding();
      return;
    }
    const { missing, running } = summarize(items);
    if (step === 1 && missing.length > 0 && !running) start();
    setStep(step + 1);
  };
  return (
    <div class="wizard-backdrop">
      <div class="wizard" role="dialog" aria-modal="true" tabindex="-1" ref={box}>
        <div class="wizard-head">
          <div class="steps">
            {STEPS.map((name, i) => (
              <span class={i === step ? 'step on' : i < step ? 'step done' : 'step'}>{name}</span>
            ))}
          </div>
          <span class="spacer" />
          <button class="skip" onClick={finishOnboarding}>Skip setup</button>
        </div>
        <div class="wizard-body">
          {step === 0 && <Welcome checkUpdates={app.checkUpdates} analytics={app.analytics} />}
          {step === 1 && <Downloads items={items} onStart={start} onPause={pauseModelDownload} />}
          {step === 2 && <Ready items={items} />}
        </div>
        <div class="wizard-actions">
          {step > 0 && <button class="plain" onClick={() => setStep(step - 1)}>Back</button>}
          <span class="spacer" />
          <button class="gold" onClick={forward}>{primaryLabel(step, items)}</button>
        </div>
      </div>
    </div>
  );
}
