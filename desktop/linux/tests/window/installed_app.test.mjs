// The installed desktop program as a user's machine starts it: installed into
// a temporary prefix, started from another folder with an empty home and none
// of the development variables. Its window comes up, it finds the MCP server
// beside itself, it wants its models in the per-user folder (never the
// checkout's), and it loads ONNX Runtime from its own library folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { privateHome, startApp, waitForMount } from '../../../shell/tests/window/webdriver.mjs';

const SOURCE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../..');
const BUILD_DIR = process.env.NUVREL_BUILD_DIR ?? join(SOURCE_DIR, 'build');
const DEVELOPMENT_VARIABLES = ['ORT_DYLIB_PATH', 'NUVREL_MODEL_DIR', 'NUVREL_PDFIUM_DIR', 'LD_LIBRARY_PATH'];

let prefix;

before(() => {
  prefix = mkdtempSync(join(tmpdir(), 'nuvrel-prefix-'));
  execFileSync('cmake', ['--install', BUILD_DIR, '--prefix', prefix], { stdio: 'ignore' });
  for (const name of DEVELOPMENT_VARIABLES) delete process.env[name];
  process.env.NUVREL_DESKTOP_APP = join(prefix, 'bin', 'nuvrel-desktop-app');
});

after(() => rmSync(prefix, { recursive: true, force: true }));

// Starts the installed program with its working folder in the private home.
async function startInstalled(home, env = {}) {
  const here = process.cwd();
  process.chdir(home.root);
  try {
    const app = await startApp({ env: { ...home.env, ...env } });
    await waitForMount(app);
    return app;
  } finally {
    process.chdir(here);
  }
}

test('the installed program opens its window, finds its MCP server and wants its models in the per-user folder', async () => {
  const home = privateHome();
  const app = await startInstalled(home);
  try {
    assert.equal(await app.title(), 'Marlowick Nuvrel');
    const info = await app.invoke('mcp_info');
    assert.equal(info.ok?.exe, join(prefix, 'bin', 'nuvrel-mcp'), JSON.stringify(info));
    assert.deepEqual(await app.invoke('model_status'), { ok: { installed: false, total: 236592589, received: 0 } });
    // No models in the per-user folder and no checkout to fall back on.
    await app.waitFor('return document.querySelector(".chip")?.textContent === "model files not installed";', {
      timeout: 30000,
      what: 'the chip to say the models are missing',
    });
  } finally {
    await app.close();
    home.remove();
  }
});

test('given models, the installed program gets ready on the ONNX Runtime it carries', async () => {
  const home = privateHome();
  const app = await startInstalled(home, { NUVREL_MODEL_DIR: join(SOURCE_DIR, 'spike', 'models', 'nuvrel') });
  try {
    await app.waitFor('return document.querySelector(".chip")?.textContent === "ready";', {
      timeout: 60000,
      what: 'the chip to read ready',
    });
    assert.deepEqual(await app.invoke('get_status'), { ok: { state: 'ready', message: null } });
  } finally {
    await app.close();
    home.remove();
  }
});
