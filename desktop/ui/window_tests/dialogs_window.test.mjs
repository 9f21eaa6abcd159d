// The page's dialogs in the real window, driven by the keyboard and by
// clicks as a user makes them: only the topmost dialog can be used, Esc is
// its Cancel, and the keyboard never leaves it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { appForFile } from './app_session.mjs';
import { shot } from './review_helpers.mjs';

const TAB = '\uE004';
const ESCAPE = '\uE00C';
const ENTER = '\uE007';

let app;
appForFile({ onboarded: false, ready: (f) => ({ app } = f) });

// The dialog that holds the focus (its class), or what holds it outside one.
const focused = () =>
  app.exec(`const a = document.activeElement;
    const dialog = a && a.closest('[role=dialog]');
    return dialog ? dialog.className : a ? a.tagName.toLowerCase() + '.' + a.className : null;`);

// Where the focus is after each of `count` presses of Tab (or Shift+Tab).
async function focusWhileTabbing(count, shift = false) {
  const seen = new Set();
  for (let i = 0; i < count; i++) {
    await app.session.press([TAB], { shift });
    seen.add(await focused());
  }
  return [...seen];
}

test('with the wizard open nothing under it takes the keyboard or a click', async () => {
  await app.waitFor('return document.activeElement?.closest(".wizard")', { what: 'the wizard to take the focus' });
  assert.deepEqual(await focusWhileTabbing(12), ['wizard']);
  assert.deepEqual(await focusWhileTabbing(12, true), ['wizard']);
  // No key closes the wizard.
  await app.session.press([ESCAPE]);
  assert.ok(await app.exec('return document.querySelector(".wizard") !== null'));
  // The header's settings button can be neither focused nor clicked.
  await app.exec('document.querySelector(".settings-button").focus()');
  assert.equal(await focused(), 'wizard');
  await assert.rejects(app.session.realClick('.settings-button'));
  assert.equal(await app.exec('return document.querySelector(".modal")'), null);
  await shot(app, 'dialogs-wizard-over-the-page');
  await app.clickText('.wizard button', 'Skip setup');
  await app.waitFor('return document.querySelector(".wizard") === null');
});

test('Esc is the settings dialog\'s Cancel, and the keyboard stays inside it', async () => {
  // Opened from the keyboard, as a user without a mouse does.
  await app.exec('document.querySelector(".settings-button").focus()');
  await app.session.press([ENTER]);
  await app.waitFor('return document.querySelector(".modal")');
  assert.equal(await focused(), 'modal');
  const dpi = await app.exec('return document.querySelector(".modal select").value');
  await app.exec(`const s = document.querySelector('.modal select'); s.value = '150';
    s.dispatchEvent(new Event('change', { bubbles: true }));`);
  assert.deepEqual(await focusWhileTabbing(20), ['modal']);
  assert.deepEqual(await focusWhileTabbing(20, true), ['modal']);
  // Under the dialog the page is inert: a click there does not reach it.
  await assert.rejects(app.session.realClick('.header .tabs button'));
  await shot(app, 'dialogs-settings');

  await app.session.press([ESCAPE]);
  await app.waitFor('return document.querySelector(".modal") === null', { what: 'Esc to close the dialog' });
  // Back where the user was, with the change thrown away as Cancel does.
  assert.equal(await focused(), 'button.subtle settings-button');
  await app.session.realClick('.settings-button');
  await app.waitFor('return document.querySelector(".modal")');
  assert.equal(await app.exec('return document.querySelector(".modal select").value'), dpi);
  await app.session.press([ESCAPE]);
  await app.waitFor('return document.querySelector(".modal") === null');
});

test('replaying the wizard from the settings closes them first: one dialog at a time', async () => {
  await app.session.realClick('.settings-button');
  await app.waitFor('return document.querySelector(".modal")');
  await app.clickText('.modal button', 'Replay the setup wizard');
  await app.waitFor('return document.querySelector(".wizard")');
  assert.equal(await app.exec('return document.querySelectorAll("[role=dialog]").length'), 1);
  assert.equal(await focused(), 'wizard');
});
