// The page's window tests on the program's WebDriver harness: a private home
// for the program, dialogs answered from a queue (automation mode only), and
// the few page steps these tests repeat.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { after, before } from 'node:test';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { privateHome, startApp as startDriven, waitForMount } from '../../shell/tests/window/webdriver.mjs';

export const SOURCE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
export const DEV_MODELS = join(SOURCE_DIR, 'spike', 'models', 'nuvrel');

export function makeHome() {
  const home = privateHome();
  home.appConfig = join(home.config, 'com.marlowick.nuvrel');
  home.appData = join(home.data, 'com.marlowick.nuvrel');
  home.answers = join(home.root, 'dialog-answers.jsonl');
  home.log = join(home.root, 'dialog-log.jsonl');
  writeFileSync(home.answers, '');
  return home;
}

export function markOnboarded(home) {
  mkdirSync(home.appConfig, { recursive: true });
  writeFileSync(join(home.appConfig, 'onboarded'), '1');
}

export async function startApp({ home, env = {} }) {
  const session = await startDriven({
    env: {
      ...home.env,
      NUVREL_DIALOG_ANSWERS: home.answers,
      NUVREL_DIALOG_LOG: home.log,
      ...env,
    },
  });
  const app = {
    session,
    home,
    exec: (script, ...args) => session.execute(script, ...args),
    execAsync: (script, ...args) => session.executeAsync(script, ...args),
    waitFor: (script, options, ...args) => session.waitFor(script, { interval: 50, timeout: 20000, ...options }, ...args),
    async screenshot(file) {
      // Let the pictures decode and two frames paint before the capture.
      await session.executeAsync(
        `const done = arguments[arguments.length - 1];
         Promise.all([...document.images].map((i) => i.decode().catch(() => {})))
           .then(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100))));`,
      );
      await session.screenshot(file);
    },
    click: (selector) => session.execute('document.querySelector(arguments[0]).click()', selector),
    clickText: (selector, text) =>
      session.execute(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
         if (!el) throw new Error('no ' + arguments[0] + ' reading ' + arguments[1]);
         el.click();`,
        selector,
        text,
      ),
    text: (selector) => session.findText(selector),
    // Queues the answers of the next native dialogs (a path, a list, null).
    answerDialogs(...values) {
      const queued = readFileSync(home.answers, 'utf8');
      writeFileSync(home.answers, queued + values.map((v) => `${JSON.stringify(v)}\n`).join(''));
    },
    dialogLog() {
      if (!existsSync(home.log)) return [];
      return readFileSync(home.log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    },
    // Records the events the page receives from now on.
    recordEvents: (names) =>
      session.execute(
        'window.__seen = []; for (const n of arguments[0]) window.__nuvrel.listen(n, (p) => window.__seen.push([n, p]));',
        names,
      ),
    seenEvents: () => session.execute('return window.__seen'),
    close: () => session.close(),
  };
  try {
    await waitForMount(session);
  } catch (e) {
    await session.close();
    throw e;
  }
  return app;
}

export function removeHome(home) {
  home.remove();
}


// One program for a whole test file, onboarded unless told otherwise, with
// the development models; `prepare(home)` runs before it starts and
// `env(home)` gives more variables; `ready({ app, home })` gets the program
// once its page has mounted.
export function appForFile({ onboarded = true, prepare = () => {}, env = () => ({}), ready }) {
  const shared = {};
  before(async () => {
    shared.home = makeHome();
    if (onboarded) markOnboarded(shared.home);
    await prepare(shared.home);
    shared.app = await startApp({ home: shared.home, env: { NUVREL_MODEL_DIR: DEV_MODELS, ...env(shared.home) } });
    ready(shared);
  });
  after(async () => {
    await shared.app?.close();
    shared.home?.remove();
  });
}

// A program of its own for one test, ended with it.
export async function appForTest(t, { env = {} } = {}) {
  const home = makeHome();
  markOnboarded(home);
  t.after(() => home.remove());
  const app = await startApp({ home, env: { NUVREL_MODEL_DIR: DEV_MODELS, ...env } });
  t.after(() => app.close());
  return app;
}
