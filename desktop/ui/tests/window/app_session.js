// Starts the desktop program under a virtual display, driven by
// WebKitWebDriver, with a home folder of its own, and gives a test the few
// WebDriver calls it needs. Dialogs are answered from a file (automation mode
// only); what they were asked is logged beside it.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:net';

export const SOURCE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../..');
export const BUILD_DIR = process.env.NUVREL_BUILD_DIR ?? join(SOURCE_DIR, 'build');
export const APP = join(BUILD_DIR, 'mcp', 'nuvrel-desktop-app');
export const DEV_MODELS = join(SOURCE_DIR, 'spike', 'models', 'nuvrel');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolvePort, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolvePort(port));
    });
  });
}

// The folders of a fresh user: config, data, cache and runtime under one
// temporary home.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'nuvrel-page-'));
  const dirs = {
    home,
    config: join(home, '.config'),
    data: join(home, '.local', 'share'),
    cache: join(home, '.cache'),
    runtime: join(home, 'run'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  dirs.appConfig = join(dirs.config, 'com.marlowick.nuvrel');
  dirs.appData = join(dirs.data, 'com.marlowick.nuvrel');
  return dirs;
}

export function markOnboarded(home) {
  mkdirSync(home.appConfig, { recursive: true });
  writeFileSync(join(home.appConfig, 'onboarded'), '1');
}

export async function startApp({ home, env = {} }) {
  const port = await freePort();
  const answers = join(home.home, 'dialog-answers.jsonl');
  const log = join(home.home, 'dialog-log.jsonl');
  writeFileSync(answers, '');
  const childEnv = {
    ...process.env,
    HOME: home.home,
    XDG_CONFIG_HOME: home.config,
    XDG_DATA_HOME: home.data,
    XDG_CACHE_HOME: home.cache,
    XDG_RUNTIME_DIR: home.runtime,
    NUVREL_AUTOMATION: '1',
    NUVREL_DIALOG_ANSWERS: answers,
    NUVREL_DIALOG_LOG: log,
    // No request may leave the machine: the maker's API is a closed port
    // unless a test serves it.
    MARLOWICK_API_BASE: 'http://127.0.0.1:9',
    ...env,
  };
  delete childEnv.APPDATA;
  const driver = spawn('xvfb-run', ['-a', '-s', '-screen 0 1400x1000x24', 'WebKitWebDriver', `--port=${port}`, '--host=127.0.0.1'], {
    env: childEnv,
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  let stderr = '';
  driver.stderr.on('data', (d) => {
    stderr += d;
  });
  const base = `http://127.0.0.1:${port}`;
  const stop = () => {
    try {
      process.kill(-driver.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  };
  async function call(method, path, body, timeout = 60000) {
    const r = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`${j.value.error}: ${j.value.message}`);
    return j.value;
  }
  for (let i = 0; ; i++) {
    try {
      await fetch(`${base}/status`);
      break;
    } catch (e) {
      if (i > 100) throw new Error(`WebKitWebDriver did not start: ${stderr}`);
      await sleep(100);
    }
  }
  let session;
  try {
    session = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: APP, args: [] } } },
    }, 30000);
  } catch (e) {
    stop();
    throw new Error(`no session with the program: ${e.message}\n${stderr}`);
  }
  const sid = session.sessionId;
  const s = (path) => `/session/${sid}${path}`;

  const app = {
    home,
    exec: (script, ...args) => call('POST', s('/execute/sync'), { script, args }),
    execAsync: (script, ...args) => call('POST', s('/execute/async'), { script, args }),
    async screenshot(file) {
      // Let pictures decode and two frames paint before the capture.
      await app.execAsync(
        `const done = arguments[arguments.length - 1];
         Promise.all([...document.images].map((i) => i.decode().catch(() => {})))
           .then(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100))));`,
      );
      writeFileSync(file, Buffer.from(await call('GET', s('/screenshot')), 'base64'));
    },
    // Polls `script` (a function body returning a value) until it is truthy.
    async waitFor(script, { timeout = 20000, what = script } = {}, ...args) {
      const end = Date.now() + timeout;
      for (;;) {
        const v = await app.exec(script, ...args);
        if (v) return v;
        if (Date.now() > end) throw new Error(`timed out waiting for: ${what}`);
        await sleep(50);
      }
    },
    click: (selector) => app.exec(`document.querySelector(arguments[0]).click()`, selector),
    clickText: (selector, text) =>
      app.exec(
        `const el = [...document.querySelectorAll(arguments[0])].find(e => e.textContent.trim() === arguments[1]);
         if (!el) throw new Error('no ' + arguments[0] + ' reading ' + arguments[1]); el.click();`,
        selector, text,
      ),
    text: (selector) => app.exec(`const e = document.querySelector(arguments[0]); return e ? e.textContent : null`, selector),
    // Queues the answers of the next native dialogs (a path, a list, null).
    answerDialogs(...values) {
      const existing = readFileSync(answers, 'utf8');
      writeFileSync(answers, existing + values.map((v) => JSON.stringify(v) + '\n').join(''));
    },
    dialogLog() {
      if (!existsSync(log)) return [];
      return readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    },
    // Events the page receives, recorded from the bridge as they come.
    recordEvents: (names) =>
      app.exec(
        `window.__seen = []; for (const n of arguments[0]) window.__nuvrel.listen(n, (p) => window.__seen.push([n, p]));`,
        names,
      ),
    seenEvents: () => app.exec('return window.__seen'),
    async close() {
      await call('DELETE', s(''), undefined, 10000).catch(() => {});
      stop();
    },
  };
  try {
    await app.waitFor('return !!document.querySelector(".header")', { what: 'the page to mount' });
  } catch (e) {
    await app.close();
    throw e;
  }
  return app;
}

export function removeHome(home) {
  rmSync(home.home, { recursive: true, force: true });
}
