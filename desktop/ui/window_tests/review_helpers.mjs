// Shared steps of the review window tests.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SOURCE_DIR } from './app_session.mjs';

export function makeDocuments() {
  const dir = mkdtempSync(join(tmpdir(), 'nuvrel-page-docs-'));
  execFileSync('/usr/bin/python3', [join(SOURCE_DIR, 'tools', 'make_review_documents.py'), dir]);
  return dir;
}

// Opens `path` the way a user does: "Browse…" in the drop view, answered by
// the native open dialog; waits until detection has ended.
export async function openThroughBrowse(app, path) {
  if (await app.exec('return !!document.querySelector(".header .doc-name")')) await app.clickText('.header button', 'Close');
  app.answerDialogs(path);
  await app.clickText('button', 'Browse…');
  await reviewReady(app);
}

export async function reviewReady(app) {
  await app.waitFor(
    `const head = document.querySelector('.panel-head');
     return head && !head.textContent.includes('Scanning') && document.querySelector('.chip').textContent === 'ready';`,
    { timeout: 40000, what: 'detection to end' },
  );
}

export const panelHead = (app) => app.text('.panel-head');
export const footButton = (app) => app.text('.panel-foot button');

export const rowTexts = (app) =>
  app.exec('return [...document.querySelectorAll(".entity-row .entity-text")].map((e) => e.textContent)');

// Saves through the panel's button, answering the save dialog with `dest`,
// and waits for the result banner.
export async function saveAs(app, dest) {
  app.answerDialogs(dest);
  await app.click('.panel-foot button');
  await app.waitFor('return document.querySelector("[data-testid=result]")', { timeout: 30000, what: 'the result banner' });
  return app.text('[data-testid=result] .banner-text');
}

export async function shot(app, name) {
  const dir = process.env.NUVREL_SCREENSHOT_DIR;
  if (dir) await app.screenshot(join(dir, `${name}.png`));
}
