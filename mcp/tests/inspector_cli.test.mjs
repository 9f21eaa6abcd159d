// The MCP Inspector's command line (a second, independent client) lists the
// tools of the built server and calls detect_pii.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { promisify } from 'node:util';
import { PLAIN_TEXT } from './fixtures.mjs';

const program = process.env.NUVREL_MCP_PROGRAM;
const sourceDir = process.env.NUVREL_SOURCE_DIR;
const modelDir = path.join(sourceDir, 'spike', 'models', 'nuvrel');

// The Inspector finds its own package.json relative to the working folder,
// so it runs from its build folder.
const require = createRequire(import.meta.url);
const inspectorDir = path.dirname(require.resolve('@modelcontextprotocol/inspector-cli/build/index.js'));

async function inspect(...args) {
  const { stdout } = await promisify(execFile)(
    process.execPath,
    [path.join(inspectorDir, 'index.js'), program, ...args],
    { cwd: inspectorDir, timeout: 120000, env: { ...process.env, NUVREL_MODEL_DIR: modelDir } },
  );
  return JSON.parse(stdout);
}

let folder;
before(() => { folder = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvrel-mcp-inspector-')); });
after(() => fs.rmSync(folder, { recursive: true, force: true }));

test('the Inspector lists both tools', async () => {
  const answer = await inspect('--method', 'tools/list');
  assert.deepEqual(answer.tools.map((t) => t.name), ['detect_pii', 'redact_document']);
});

test('the Inspector calls detect_pii on a text file', async () => {
  const file = path.join(folder, 'notes.txt');
  fs.writeFileSync(file, PLAIN_TEXT);
  const answer = await inspect('--method', 'tools/call', '--tool-name', 'detect_pii', '--tool-arg', `path=${file}`);
  assert.equal(answer.isError, false, JSON.stringify(answer));
  const entities = JSON.parse(answer.content[0].text);
  assert.ok(entities.some((e) => e.text === 'Alice Smith' && e.category === 'name'), answer.content[0].text);
});

test('the Inspector sees a tool failure as an error result', async () => {
  const answer = await inspect('--method', 'tools/call', '--tool-name', 'detect_pii', '--tool-arg',
    `path=${path.join(folder, 'missing.txt')}`);
  assert.equal(answer.isError, true);
  assert.equal(answer.content[0].text, `file not found: ${path.join(folder, 'missing.txt')}`);
});
