// The frame's own logic: the status chip, the model banner, the terms the
// settings send, and the start-up calls with a bridge of the test's own.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { modelBanner, settingsNotice, showModelBanner, statusChip } from '../src/frame/status_text.js';

const base = {
  engineStatus: { state: 'loading', message: null },
  detecting: false,
  redacting: false,
  progress: null,
  modelStatus: null,
  modelDownloading: false,
};

test('the status chip: text and look, first rule that applies', () => {
  const cases = [
    [{}, 'loading', ''],
    [{ engineStatus: { state: 'ready', message: null } }, 'ready', ''],
    [{ engineStatus: { state: 'working', message: 'batch redacting' } }, 'working', ''],
    [{ engineStatus: { state: 'error', message: null } }, 'error', 'err'],
    [{ engineStatus: { state: 'error', message: 'model files not installed' } }, 'model files not installed', 'err'],
    [{ engineStatus: { state: 'error', message: 'x' }, detecting: true }, 'x', 'err'],
    [{ redacting: true, detecting: true }, 'redacting…', 'busy'],
    [{ detecting: true, progress: { done: 1, total: 3 } }, 'detecting… 33%', 'busy'],
    [{ detecting: true, progress: { done: 1, total: 1 } }, 'detecting…', 'busy'],
    [{ detecting: true, progress: { done: 0, total: 0 } }, 'detecting…', 'busy'],
    [{ detecting: true }, 'detecting…', 'busy'],
  ];
  for (const [change, text, look] of cases) {
    assert.deepEqual(statusChip({ ...base, ...change }), { text, look }, JSON.stringify(change));
  }
});

test('the model banner: when it shows and what it says', () => {
  const missing = { ...base, engineStatus: { state: 'error', message: 'model files not installed' } };
  const none = { installed: false, total: 236592589, received: 0 };
  assert.equal(showModelBanner({ ...missing, modelStatus: none }), true);
  assert.equal(showModelBanner({ ...missing, modelStatus: null }), false);
  assert.equal(showModelBanner({ ...missing, modelStatus: { ...none, installed: true } }), false);
  assert.equal(showModelBanner({ ...base, engineStatus: { state: 'error', message: 'engine load failed: x' }, modelStatus: none }), false);
  assert.equal(showModelBanner({ ...base, engineStatus: { state: 'ready', message: null }, modelStatus: none }), false);

  assert.deepEqual(modelBanner({ ...missing, modelStatus: none }), {
    text: 'The PII detection model (226 MB) needs a one-time download.',
    button: 'Download',
  });
  assert.equal(modelBanner({ ...missing, modelStatus: { ...none, received: 1000 } }).button, 'Resume download');
  assert.deepEqual(modelBanner({ ...missing, modelDownloading: true, modelStatus: { ...none, received: 118296294 } }), {
    text: 'Downloading the detection model… 50% (113 / 226 MB)',
    button: 'Pause',
  });
});

// A bridge of the test's own, installed before the page's modules load.
const calls = [];
const answers = new Map();
globalThis.window = {
  webkit: {
    messageHandlers: {
      nuvrel: {
        postMessage: async (text) => {
          const { cmd, args } = JSON.parse(text);
          calls.push([cmd, args]);
          const answer = answers.get(cmd);
          return JSON.stringify(typeof answer === 'function' ? await answer(args) : answer ?? { ok: null });
        },
      },
    },
  },
};
const state = await import('../src/state.js');

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

test('terms: trimmed lines of two characters or more, in order', () => {
  assert.deepEqual(state.termsFromText(' Acme \n\nx\n  Jo\n\tBob Smith\t\n'), ['Acme', 'Jo', 'Bob Smith']);
});

test('start-up: the calls in order, settings defaults, onboarding asked once', async () => {
  let releaseStatus;
  answers.set('get_settings', { ok: { dpi: null, audit: null, terms: ['A', 'Bb'], analytics: null, checkUpdates: false } });
  answers.set('model_status', { ok: { installed: true, total: 236592589, received: 236592589 } });
  answers.set('onboarded', { ok: false });
  // The status answer is held until a newer status event has arrived.
  answers.set('get_status', () => new Promise((resolve) => (releaseStatus = resolve)));
  const stop = state.startApp();
  await settle();
  assert.deepEqual(
    calls.map(([cmd]) => cmd),
    ['get_settings', 'model_status', 'get_status', 'onboarded', 'set_onboarded'],
  );
  const s = state.getState();
  assert.equal(s.dpi, 200);
  assert.equal(s.termsText, 'A\nBb');
  assert.equal(s.analytics, true);
  assert.equal(s.checkUpdates, false);
  // Models in place and no marker: marked done silently, no settings sent.
  assert.equal(s.onboardingDone, true);
  assert.equal(s.showWizard, false);
  assert.deepEqual(calls.at(-1), ['set_onboarded', { on: true }]);

  window.__nuvrelDeliver([['redact:status', { state: 'ready', message: null }]]);
  releaseStatus({ ok: { state: 'loading', message: null } });
  await settle();
  assert.deepEqual(state.getState().engineStatus, { state: 'ready', message: null });

  await state.refreshModelStatus();
  assert.equal(calls.filter(([cmd]) => cmd === 'onboarded').length, 1);
  stop();
});

test('a rejected download shows its text and clears the download', async () => {
  answers.set('download_model', { error: 'a download is already in progress' });
  state.startModelDownload();
  assert.equal(state.getState().modelDownloading, true);
  await settle();
  assert.equal(state.getState().modelDownloading, false);
  assert.equal(state.getState().modelError, 'a download is already in progress');
});

test('settings that could not be read: switches off and a notice until they are saved', async () => {
  answers.set('get_settings', {
    ok: { dpi: null, audit: null, terms: null, analytics: false, checkUpdates: false, unreadable: true },
  });
  await state.fetchSettings();
  const s = state.getState();
  assert.equal(s.analytics, false);
  assert.equal(s.checkUpdates, false);
  assert.equal(settingsNotice(s),
    'Your saved settings could not be read. Usage statistics and update checks stay off until you save your settings.');

  answers.set('set_settings', { error: 'No space left on device (os error 28)' });
  await assert.rejects(state.sendSettings());
  assert.notEqual(settingsNotice(state.getState()), null, 'a failed save leaves the file as it was');
  answers.set('set_settings', { ok: null });
  await state.sendSettings();
  assert.equal(settingsNotice(state.getState()), null);
  assert.deepEqual(calls.at(-1)[1].settings.analytics, false);

  answers.set('get_settings', { ok: { dpi: null, audit: null, terms: null, analytics: null, checkUpdates: null } });
  await state.fetchSettings();
  assert.equal(settingsNotice(state.getState()), null);
});
