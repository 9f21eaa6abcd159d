// A small W3C WebDriver client for node's test runner: starts WebKitWebDriver
// on a free loopback port and the desktop program (in automation mode, with
// a private HOME and runtime folder) as its browser.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function appBinary() {
  const binary = process.env.NUVREL_DESKTOP_APP;
  if (!binary) throw new Error('NUVREL_DESKTOP_APP must name the built nuvrel-desktop-app');
  return binary;
}

// A private set of user folders for one run of the program.
export function privateHome() {
  const root = mkdtempSync(join(tmpdir(), 'nuvrel-window-'));
  const dirs = {
    root,
    home: join(root, 'home'),
    config: join(root, 'config'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    runtime: join(root, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  dirs.env = {
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    // The web process's GL shader cache would otherwise outlive the program
    // in the private folders.
    MESA_SHADER_CACHE_DISABLE: 'true',
    // The update check and the usage statistics go to a closed local port,
    // never out of the machine.
    MARLOWICK_API_BASE: 'http://127.0.0.1:9',
  };
  dirs.remove = () => rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return dirs;
}

export class Session {
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      signal: AbortSignal.timeout(60000),
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      const error = new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
      error.webdriver = answer.value;
      throw error;
    }
    return answer.value;
  }

  // Runs `script` (a function body; `arguments` holds `args`) in the page.
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // Runs `script` whose last argument is the callback that ends it.
  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script, args });
  }

  // Invokes a command through the page's bridge: { ok } or { error }.
  invoke(name, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__nuvrel.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (error) => done({ error }));`,
      name,
      args,
    );
  }

  title() {
    return this.command('GET', '/title');
  }

  // Presses `keys` (WebDriver key codes or characters) one after another
  // through the window's own input, with Shift held when asked.
  async press(keys, { shift = false } = {}) {
    const SHIFT = '\uE008';
    const actions = [];
    if (shift) actions.push({ type: 'keyDown', value: SHIFT });
    for (const key of keys) actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key });
    if (shift) actions.push({ type: 'keyUp', value: SHIFT });
    await this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.command('DELETE', '/actions');
  }

  // A click as the user makes it, at the element's place on screen: refused
  // by WebDriver when something else lies over it there.
  async realClick(selector) {
    const found = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return this.command('POST', `/element/${found[ELEMENT]}/click`, {});
  }

  async screenshot(path) {
    const png = await this.command('GET', '/screenshot');
    writeFileSync(path, Buffer.from(png, 'base64'));
  }

  // Waits until `script` returns a truthy value; returns it. A script cut off
  // by the page going away under it (a reload) counts as not yet: the next
  // try runs in the new page.
  async waitFor(script, { timeout = 15000, interval = 100, what = script } = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      let value;
      try {
        value = await this.execute(script, ...args);
      } catch (error) {
        if (error.webdriver?.error !== 'no such frame' || Date.now() > end) throw error;
      }
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(interval);
    }
  }

  async findText(selector) {
    return this.execute(`const e = document.querySelector(arguments[0]); return e ? e.textContent : null;`, selector);
  }

  // Ends the session, which closes the window and so ends the program; waits
  // for the program to let go of its instance socket.
  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' });
      if (this.socket) {
        for (let i = 0; i < 100 && existsSync(this.socket); i++) await sleep(50);
      }
    } finally {
      await this.driver.stop();
    }
  }
}

// Starts WebKitWebDriver and, through it, the program; `env` is added to the
// environment both inherit (the private folders, NUVREL_AUTOMATION=1 and
// whatever the test sets).
export async function startApp({ env = {}, args = [] } = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, NUVREL_AUTOMATION: '1', ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  driver.stderr.on('data', (chunk) => (stderr += chunk));
  const stopped = new Promise((resolve) => driver.on('exit', resolve));
  const handle = {
    stop: async () => {
      if (driver.exitCode === null) driver.kill('SIGTERM');
      await Promise.race([stopped, sleep(3000)]);
      if (driver.exitCode === null) driver.kill('SIGKILL');
    },
  };
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      const status = await fetch(`${base}/status`);
      if (status.ok) break;
    } catch {
      // not listening yet
    }
    if (i > 100) {
      await handle.stop();
      throw new Error(`WebKitWebDriver did not start: ${stderr}`);
    }
    await sleep(100);
  }
  let response;
  try {
    response = await fetch(`${base}/session`, {
      method: 'POST',
      signal: AbortSignal.timeout(60000),
    headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: appBinary(), args } } },
      }),
    });
  } catch (error) {
    await handle.stop();
    throw new Error(`no session: ${error.message}; WebKitWebDriver said: ${stderr}`);
  }
  const answer = await response.json();
  if (!response.ok) {
    await handle.stop();
    throw new Error(`no session: ${JSON.stringify(answer)} ${stderr}`);
  }
  const session = new Session(base, answer.value.sessionId, handle);
  if (env.XDG_RUNTIME_DIR) session.socket = join(env.XDG_RUNTIME_DIR, 'com.marlowick.nuvrel', 'instance.sock');
  return session;
}

// Waits for the page to have mounted its frame.
export function waitForMount(session) {
  return session.waitFor(`return document.querySelector('.header') !== null && !!window.__nuvrel;`, {
    what: 'the page to mount',
  });
}

export { ELEMENT };

// One program for the whole test file, with private user folders; `env` is
// a function of those folders giving more variables. The returned object
// gets `home` and `app` once the page has mounted.
export function appForFile({ env = () => ({}) } = {}) {
  const shared = {};
  before(async () => {
    shared.home = privateHome();
    shared.app = await startApp({ env: { ...shared.home.env, ...env(shared.home) } });
    await waitForMount(shared.app);
  });
  after(async () => {
    await shared.app?.close();
    shared.home?.remove();
  });
  return shared;
}
