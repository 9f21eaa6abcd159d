// The server as an assistant application meets it: the official MCP client
// library starts the built program over stdio, shakes hands, lists the tools
// and calls them on real files, and every answer is checked against the file.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { documentKinds } from './fixtures.mjs';

const program = process.env.NUVREL_MCP_PROGRAM;
const sourceDir = process.env.NUVREL_SOURCE_DIR;
assert.ok(program && sourceDir, 'NUVREL_MCP_PROGRAM and NUVREL_SOURCE_DIR must be set');
const serverEnv = { ...process.env, NUVREL_MODEL_DIR: path.join(sourceDir, 'spike', 'models', 'nuvrel') };

const ENTITY_KEYS = ['start', 'end', 'text', 'label', 'category', 'confidence', 'source'];
const CATEGORIES = ['name', 'organization', 'address', 'date', 'phone', 'email', 'gov_id', 'financial',
  'medical', 'ip', 'custom'];

function newTransport() {
  return new StdioClientTransport({ command: program, args: [], env: serverEnv, stderr: 'pipe' });
}

async function connectClient() {
  const transport = newTransport();
  let stderr = '';
  transport.stderr.on('data', (chunk) => { stderr += chunk; });
  const client = new Client({ name: 'nuvrel-integration-tests', version: '1.0.0' });
  await client.connect(transport);
  return { client, stderr: () => stderr };
}

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

describe('handshake', () => {
  for (const version of ['2024-11-05', '2025-03-26', '2025-06-18']) {
    test(`answers the protocol version ${version} it is asked for`, async () => {
      const transport = newTransport();
      const answers = [];
      let wake = () => {};
      transport.onmessage = (message) => { answers.push(message); wake(); };
      const next = () => (answers.length > 0 ? Promise.resolve(answers.shift())
        : new Promise((resolve) => { wake = () => resolve(answers.shift()); }));
      await transport.start();
      await transport.send({ jsonrpc: '2.0', id: 1, method: 'initialize',
        params: { protocolVersion: version, capabilities: {}, clientInfo: { name: 't', version: '1' } } });
      const answer = await next();
      assert.equal(answer.id, 1);
      assert.equal(answer.result.protocolVersion, version);
      assert.deepEqual(answer.result.serverInfo, { name: 'marlowick-nuvrel', version: '0.1.0' });
      assert.deepEqual(answer.result.capabilities, { tools: { listChanged: false } });
      // The notification gets no answer: the next message is the ping's.
      await transport.send({ jsonrpc: '2.0', method: 'notifications/initialized' });
      await transport.send({ jsonrpc: '2.0', id: 2, method: 'ping' });
      assert.deepEqual(await next(), { jsonrpc: '2.0', id: 2, result: {} });
      await transport.close();
    });
  }

  test('the client library connects and reads the server description', async () => {
    const { client } = await connectClient();
    assert.deepEqual(client.getServerVersion(), { name: 'marlowick-nuvrel', version: '0.1.0' });
    assert.match(client.getInstructions(), /^Marlowick Nuvrel finds and redacts personal information/);
    await client.ping();
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['detect_pii', 'redact_document']);
    assert.deepEqual(Object.keys(tools[1].inputSchema.properties), ['categories', 'output_path', 'path', 'threshold']);
    assert.deepEqual(Object.keys(tools[0].inputSchema.properties), ['categories', 'path', 'threshold']);
    for (const tool of tools) assert.deepEqual(tool.inputSchema.required, ['path']);
    await client.close();
  });
});

describe('tools on real documents', () => {
  let folder;
  let session;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'nuvrel-mcp-client-'));
    session = await connectClient();
  });
  after(async () => {
    await session.client.close();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  for (const kind of documentKinds()) {
    describe(kind.name, () => {
      let input;
      let original;
      let entities;
      before(async () => {
        input = await kind.make(folder);
        original = fs.readFileSync(input);
      });

      test('detect_pii answers the entities of the file', async () => {
        const result = await session.client.callTool({ name: 'detect_pii', arguments: { path: input } });
        const text = textOf(result);
        assert.equal(result.isError, false, text);
        entities = JSON.parse(text);
        assert.ok(Array.isArray(entities));
        for (const entity of entities) {
          assert.deepEqual(Object.keys(entity), ENTITY_KEYS);
          assert.ok(CATEGORIES.includes(entity.category), entity.category);
          assert.ok(entity.confidence >= 0.3 && entity.confidence <= 1, String(entity.confidence));
          assert.ok(['ml', 'rule'].includes(entity.source));
        }
        await kind.checkEntities(input, entities);
        // Later starts never come first.
        for (let i = 1; i < entities.length; i++) assert.ok(entities[i - 1].start <= entities[i].start);
      });

      test('detect_pii keeps only the categories and confidences asked for', async () => {
        const onlyEmail = JSON.parse(textOf(await session.client.callTool({ name: 'detect_pii',
          arguments: { path: input, categories: ['email'] } })));
        assert.deepEqual(onlyEmail.map((e) => e.category), entities.filter((e) => e.category === 'email').map((e) => e.category));
        const none = await session.client.callTool({ name: 'detect_pii', arguments: { path: input, threshold: 1.5 } });
        assert.equal(textOf(none), '[]');
      });

      test('redact_document writes a copy without the entities and leaves the original', async () => {
        const output = path.join(folder, `copy-of-${path.basename(input)}`);
        const result = await session.client.callTool({ name: 'redact_document',
          arguments: { path: input, output_path: output } });
        const text = textOf(result);
        assert.equal(result.isError, false, text);
        const summary = text.split('\n')[0];
        const match = /^Redacted (\d+) of (\d+) detected entities into (.*)$/.exec(summary);
        assert.ok(match, summary);
        assert.equal(Number(match[2]), entities.length);
        assert.ok(Number(match[1]) <= entities.length && (entities.length === 0 || Number(match[1]) > 0));
        assert.equal(match[3], output);
        for (const line of text.split('\n').slice(1)) assert.match(line, /^Warning: ./);
        assert.deepEqual(fs.readFileSync(input), original);
        await kind.checkCopy({ input, original, copy: output, entities });
      });

      test('redact_document without output_path writes "<stem> (redacted).<ext>" beside the input', async () => {
        const ext = path.extname(input);
        const expected = path.join(path.dirname(input), `${path.basename(input, ext)} (redacted)${ext}`);
        const result = await session.client.callTool({ name: 'redact_document', arguments: { path: input } });
        assert.equal(result.isError, false, textOf(result));
        assert.ok(textOf(result).startsWith(`Redacted `) && textOf(result).split('\n')[0].endsWith(` into ${expected}`));
        assert.ok(fs.statSync(expected).isFile());
      });

      test('redact_document refuses to write over the input itself', async () => {
        const result = await session.client.callTool({ name: 'redact_document',
          arguments: { path: input, output_path: input } });
        assert.equal(result.isError, true);
        assert.equal(textOf(result), `cannot write the redacted copy over its source document ${input}`);
        assert.deepEqual(fs.readFileSync(input), original);
      });
    });
  }

  test('the models are loaded once, and said so on standard error only', () => {
    const lines = session.stderr().split('\n').filter((line) => line !== '');
    assert.deepEqual(lines, [`[nuvrel-mcp] models loaded from ${serverEnv.NUVREL_MODEL_DIR}`]);
  });
});
