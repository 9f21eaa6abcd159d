// A first start in the real window: the setup wizard, the one-time model
// download from a server of the test's own, the settings dialog and the
// registration with Claude Desktop, all in a private home.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { appForFile } from './app_session.mjs';
import { appBinary } from '../../shell/tests/window/webdriver.mjs';
import { startModelServer } from './local_servers.mjs';
import { shot } from './review_helpers.mjs';

// The model files the program expects, with their exact sizes.
const MODEL_FILES = [
  ['LICENSE-GLiNER-pii.txt', 11108],
  ['LICENSE-PP-OCR.txt', 11098],
  ['PP-OCRv6_det_small.onnx', 9929594],
  ['PP-OCRv6_rec_small.onnx', 21234383],
  ['tokenizer.json', 8649232],
  ['model_quint8.onnx', 196757174],
].map(([name, size]) => ({ name, size }));

let models;
let app;
let home;
appForFile({
  onboarded: false,
  // Settings of an earlier run: they must survive the wizard's end.
  prepare: async (h) => {
    mkdirSync(h.appConfig, { recursive: true });
    writeFileSync(join(h.appConfig, 'settings.json'),
      JSON.stringify({ dpi: 300, audit: true, terms: ['ACME Corporation'], analytics: true, checkUpdates: null }));
    models = await startModelServer({ files: MODEL_FILES, bytesPerSecond: 8e6 });
  },
  env: () => ({ NUVREL_MODEL_BASE_URL: models.url }),
  ready: (f) => ({ app, home } = f),
});
after(() => models?.close());

const readSettings = () => JSON.parse(readFileSync(join(home.appConfig, 'settings.json'), 'utf8'));
const claudeConfig = () => join(home.config, 'Claude', 'claude_desktop_config.json');

// Files written by commands the page does not wait for.
async function until(check) {
  for (let i = 0; i < 100 && !check(); i++) await new Promise((r) => setTimeout(r, 50));
}

const wizardText = () => app.text('.wizard');
const gold = () => app.text('.wizard .gold');

test('a first start without models shows the wizard; skipping it records onboarding and the two choices', async () => {
  await app.waitFor('return document.querySelector(".wizard")', { what: 'the wizard' });
  assert.deepEqual(await app.exec('return [...document.querySelectorAll(".wizard .step")].map((s) => [s.textContent, s.className])'),
    [['Welcome', 'step on'], ['Downloads', 'step'], ['Ready', 'step']]);
  assert.match(await wizardText(), /Welcome to Marlowick Nuvrel/);
  assert.equal(await gold(), 'Continue');
  await shot(app, 'wizard-welcome');
  assert.ok(!existsSync(join(home.appConfig, 'onboarded')));
  await app.exec(`[...document.querySelectorAll('.wizard .pref')]
    .find((p) => p.textContent.startsWith('Send anonymous usage statistics')).querySelector('input').click()`);
  await app.clickText('.wizard button', 'Skip setup');
  assert.equal(await app.exec('return document.querySelector(".wizard")'), null);
  await until(() => existsSync(join(home.appConfig, 'onboarded')));
  assert.equal(readFileSync(join(home.appConfig, 'onboarded'), 'utf8'), '1');
  // The stored terms and resolution stay; the wizard's two choices are written.
  await until(() => readSettings().analytics === false);
  assert.deepEqual(readSettings(), { dpi: 300, audit: true, terms: ['ACME Corporation'], analytics: false, checkUpdates: true });
});

test('the settings dialog writes every field; Cancel and the backdrop put the fields back', async () => {
  await app.click('.settings-button');
  await app.waitFor('return document.querySelector(".modal")');
  assert.deepEqual(await app.exec(`const m = document.querySelector('.modal');
    return [m.querySelector('select').value, m.querySelector('textarea').value,
      [...m.querySelectorAll('input[type=checkbox]')].map((c) => c.checked)]`),
  ['300', 'ACME Corporation', [true, true, false]]);
  // Changes thrown away by Cancel.
  await app.exec(`const s = document.querySelector('.modal select'); s.value = '150'; s.dispatchEvent(new Event('change', { bubbles: true }));`);
  await app.clickText('.modal button', 'Cancel');
  await app.click('.settings-button');
  await app.waitFor('return document.querySelector(".modal")');
  assert.equal(await app.exec('return document.querySelector(".modal select").value'), '300');

  await app.exec(`const m = document.querySelector('.modal');
    const s = m.querySelector('select'); s.value = '200'; s.dispatchEvent(new Event('change', { bubbles: true }));
    const t = m.querySelector('textarea');
    t.value = '  ACME Corp \\r\\n\\r\\nx\\r\\nJane Doe\\nBob Smith\\n';
    t.dispatchEvent(new Event('input', { bubbles: true }));
    m.querySelectorAll('input[type=checkbox]')[0].click();`);
  await shot(app, 'settings');
  await app.clickText('.modal button', 'Save');
  await app.waitFor('return !document.querySelector(".modal")', { what: 'the dialog to close after the answer' });
  assert.deepEqual(readSettings(), { dpi: 200, audit: false, terms: ['ACME Corp', 'Jane Doe', 'Bob Smith'], analytics: false, checkUpdates: true });
});

test('connecting to Claude Desktop and disconnecting again', async () => {
  const mcpText = () => app.text('.mcp');
  await app.click('.settings-button');
  await app.waitFor('return document.querySelector(".mcp-row")', { what: 'the MCP info' });
  // No Claude folder yet: the button is off and the snippet still offered.
  assert.equal(await app.exec(`return [...document.querySelectorAll('.mcp-row button')].find((b) => b.textContent === 'Connect to Claude Desktop').disabled`), true);
  assert.match(await mcpText(), /Claude Desktop not found; use the config below/);
  const exe = join(dirname(appBinary()), 'nuvrel-mcp');
  assert.equal(await app.exec('return document.querySelector(".snippet").textContent'),
    JSON.stringify({ mcpServers: { 'marlowick-nuvrel': { command: exe } } }, null, 2));
  await app.exec('document.querySelector(".modal-backdrop").click()');
  assert.equal(await app.exec('return document.querySelector(".modal")'), null);

  mkdirSync(join(home.config, 'Claude'));
  writeFileSync(claudeConfig(), JSON.stringify({ mcpServers: { other: { command: '/bin/other' } }, theme: 'dark' }));
  await app.click('.settings-button');
  await app.waitFor(`return [...document.querySelectorAll('.mcp-row button')].some((b) => b.textContent === 'Connect to Claude Desktop' && !b.disabled)`);
  await app.clickText('.mcp-row button', 'Connect to Claude Desktop');
  await app.waitFor('return document.querySelector(".mcp-tag")', { what: 'the connection tag' });
  assert.equal(await app.text('.mcp-tag'), 'connected to Claude Desktop');
  assert.equal(await app.text('.mcp-message'), 'Added. Restart Claude Desktop and the tools appear automatically.');
  assert.deepEqual(JSON.parse(readFileSync(claudeConfig(), 'utf8')).mcpServers,
    { 'marlowick-nuvrel': { command: exe }, other: { command: '/bin/other' } });
  await shot(app, 'settings-connected');
  // The message outlives the dialog.
  await app.clickText('.modal button', 'Cancel');
  await app.click('.settings-button');
  await app.waitFor('return document.querySelector(".mcp-message")');
  assert.equal(await app.text('.mcp-message'), 'Added. Restart Claude Desktop and the tools appear automatically.');

  await app.clickText('.mcp-row button', 'Disconnect');
  await app.waitFor(`return [...document.querySelectorAll('.mcp-row button')].some((b) => b.textContent === 'Connect to Claude Desktop')`);
  assert.equal(await app.exec('return document.querySelector(".mcp-message")'), null);
  const after = JSON.parse(readFileSync(claudeConfig(), 'utf8'));
  assert.deepEqual(after, { mcpServers: { other: { command: '/bin/other' } }, theme: 'dark' });

  await app.exec('document.querySelector(".mcp-section").open = true');
  await app.clickText('.mcp-section button', 'Copy config');
  await app.waitFor('return document.querySelector(".mcp-message")');
  assert.match(await app.text('.mcp-message'), /^(Copied\.|Copy failed\. Select the snippet text and copy it manually\.)$/);
  await app.clickText('.modal button', 'Cancel');
});

test('the model download from the wizard: pause, resume, installed', async () => {
  await app.click('.settings-button');
  await app.clickText('.modal button', 'Replay the setup wizard');
  await app.waitFor('return document.querySelector(".wizard")');
  assert.equal(await app.exec('return document.querySelector(".modal")'), null);
  await app.clickText('.wizard button', 'Continue');
  await app.waitFor(`return document.querySelector('.pick-state')?.textContent === '237 MB · click to download'`);
  assert.equal(await gold(), 'Download and continue');
  await shot(app, 'wizard-downloads');
  await app.clickText('.wizard button', 'Download and continue');
  await app.waitFor(`return /^Downloading Detection models: \\d+%\\. It keeps going after you close this\\.$/.test(document.querySelector('.wizard .note')?.textContent)`,
    { what: 'the download note' });
  await shot(app, 'wizard-ready-downloading');
  await app.clickText('.wizard button', 'Back');
  await app.waitFor(`return /^Detection models \\d+%$/.test(document.querySelector('.download-row span')?.textContent)`, { what: 'the progress row' });
  assert.equal(await gold(), 'Continue');
  assert.equal(await app.exec('return document.querySelector(".pick").disabled'), true);
  await app.waitFor('return document.querySelector(".download-row progress").value > 0', { what: 'some progress' });
  await app.clickText('.wizard button', 'Pause');
  await app.waitFor(`return document.querySelector('.pick-state')?.textContent === '237 MB · click to download'`, { what: 'the paused card' });
  assert.equal(await app.exec('return document.querySelector(".download-row")'), null);

  models.setRate(Infinity);
  await app.click('.pick');
  await app.waitFor(`return document.querySelector('.pick-state')?.textContent === 'Installed'`, { timeout: 60000, what: 'the installed card' });
  assert.ok(models.requests.some((r) => r.range !== null && r.range !== 'bytes=0-'), 'the second start resumed a partial file');
  for (const f of MODEL_FILES) assert.ok(existsSync(join(home.appData, 'models', 'nuvrel', f.name)), f.name);
  assert.equal(await gold(), 'Continue');
  await app.clickText('.wizard button', 'Continue');
  assert.equal(await app.exec('return document.querySelector(".wizard .note")'), null);
  await app.clickText('.wizard button', 'Open Marlowick Nuvrel');
  assert.equal(await app.exec('return document.querySelector(".wizard")'), null);
});
