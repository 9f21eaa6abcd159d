// The status chip and the model banner in the real window, with private user
// folders: once with the development models, once with an empty model folder.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { privateHome, startApp, waitForMount } from './webdriver.mjs';

const CHIP_HISTORY = `
  const chip = document.querySelector('.chip');
  window.__chipHistory = [chip.textContent + '|' + chip.className];
  new MutationObserver(() => {
    const entry = chip.textContent + '|' + chip.className;
    if (window.__chipHistory.at(-1) !== entry) window.__chipHistory.push(entry);
  }).observe(chip, { childList: true, characterData: true, subtree: true, attributes: true });
  return window.__chipHistory;`;

test('the chip starts at "loading" and then shows the worker\'s state', async () => {
  const home = privateHome();
  const app = await startApp({ env: home.env });
  try {
    await waitForMount(app);
    // The page is mounted before the session can look at it; reload it and
    // watch the chip from its first render. The old page has a chip too, so
    // wait for the new document, which lacks the old one's mark.
    await app.execute('window.__beforeReload = true; location.reload();');
    await app.waitFor(`return window.__beforeReload === undefined && document.querySelector('.chip') !== null;`, {
      interval: 5,
      what: 'the reloaded page',
    });
    const first = await app.execute(CHIP_HISTORY);
    await app.waitFor(`return window.__chipHistory.at(-1) === 'ready|chip';`, { what: 'the chip to read ready' });
    const history = await app.execute('return window.__chipHistory;');
    assert.ok(['loading|chip', 'ready|chip'].includes(first[0]), first[0]);
    assert.equal(history.at(-1), 'ready|chip');
    assert.deepEqual(await app.invoke('get_status'), { ok: { state: 'ready', message: null } });
    assert.equal(await app.execute(`return document.querySelector('.model-banner');`), null);
  } finally {
    await app.close();
    home.remove();
  }
});

test('without model files the chip shows the error and the banner offers the download', async () => {
  const home = privateHome();
  const models = join(home.root, 'no-models');
  mkdirSync(models);
  const app = await startApp({ env: { ...home.env, NUVREL_MODEL_DIR: models } });
  try {
    await waitForMount(app);
    await app.waitFor(`return document.querySelector('.model-banner') !== null;`, { what: 'the model banner' });
    assert.equal(await app.findText('.chip'), 'model files not installed');
    assert.equal(await app.execute(`return document.querySelector('.chip').className;`), 'chip err');
    assert.equal(
      await app.findText('.model-banner .banner-text'),
      'The PII detection model (226 MB) needs a one-time download.',
    );
    assert.equal(await app.findText('.model-banner button'), 'Download');
    assert.deepEqual(await app.invoke('model_status'), { ok: { installed: false, total: 236592589, received: 0 } });
    await app.screenshot(join(home.root, 'banner.png'));
    if (process.env.NUVREL_SCREENSHOTS) await app.screenshot(join(process.env.NUVREL_SCREENSHOTS, 'model-banner.png'));
  } finally {
    await app.close();
    home.remove();
  }
});
