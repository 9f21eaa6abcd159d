// Times the desktop program as a person meets it, in its real window under a
// virtual display (driven through the window tests' WebDriver client), and
// prints the figures:
//   - from the start of the program to the first painted page and to the
//     status "ready", cold (a first start: fresh user folders, empty web
//     cache) and warm (the same folders again);
//   - from opening a 20-page PDF (the open command a drop also calls) to its
//     first page preview on screen and to its entities in the panel;
//   - the memory of the running program (its own process and WebKit's web
//     and network processes) with that document open.
//
// usage: NUVREL_DESKTOP_APP=build/mcp/nuvrel-desktop-app \
//          xvfb-run -a -s "-screen 0 1600x1000x24" node bench/desktop_bench.mjs [runs]
import { execFileSync } from 'node:child_process';
import { appendFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { privateHome, startApp, waitForMount } from '../desktop/shell/tests/window/webdriver.mjs';

const SOURCE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const DEV_MODELS = join(SOURCE_DIR, 'spike', 'models', 'nuvrel');
const RUNS = Number(process.argv[2] ?? 3);

// Marks the moment the status chip first reads "ready", on the page's clock.
const WATCH_READY = `
  if (window.__readyAt === undefined) {
    window.__readyAt = null;
    const look = () => {
      const chip = document.querySelector('.chip');
      if (window.__readyAt === null && chip && chip.textContent === 'ready') window.__readyAt = performance.now();
    };
    look();
    new MutationObserver(look).observe(document.body, { childList: true, characterData: true, subtree: true });
  }`;

// The processes below this one: pid -> { parent, command, started } with the
// start as wall-clock milliseconds (/proc's clock ticks after boot, 100 a
// second on Linux, plus the boot time).
function descendants() {
  const boot = Number(readFileSync('/proc/stat', 'utf8').match(/^btime (\d+)$/m)[1]) * 1000;
  const all = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      all.set(pid, {
        parent: fields[1],
        started: boot + Number(fields[19]) * 10,
        command: readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0],
      });
    } catch {
      // gone meanwhile
    }
  }
  const mine = new Map();
  for (const [pid, info] of all) {
    for (let p = info.parent; p && p !== '0'; p = all.get(p)?.parent) {
      if (p === String(process.pid)) {
        mine.set(pid, info);
        break;
      }
    }
  }
  return mine;
}

// One start: wall-clock milliseconds from the program's process start to its
// first paint and to "ready" (the page's clock is tied to the wall clock
// through performance.timeOrigin). WebKitWebDriver's own start-up, before it
// starts the program, is not counted.
async function timeStart(home, env) {
  const app = await startApp({ env: { ...home.env, ...env } });
  const program = [...descendants().values()].find((p) => p.command === process.env.NUVREL_DESKTOP_APP);
  const asked = program.started;
  await waitForMount(app);
  await app.execute(WATCH_READY);
  const timing = await app.waitFor(
    `const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint')
       ?? performance.getEntriesByType('paint')[0];
     const ready = window.__readyAt ?? (document.querySelector('.chip')?.textContent === 'ready' ? performance.now() : null);
     if (ready === null) return null;
     return { origin: performance.timeOrigin, paint: paint ? paint.startTime : null, ready };`,
    { timeout: 120000, interval: 20, what: 'ready' },
  );
  return {
    app,
    paint: timing.paint === null ? NaN : timing.origin + timing.paint - asked,
    ready: timing.origin + timing.ready - asked,
  };
}

// The program's process and WebKit's helpers below this one, with their
// resident and proportional set sizes in KiB.
function programMemory(binary) {
  const rows = [];
  for (const [pid, { command }] of descendants()) {
    if (!(command === binary || command.includes('webkit2gtk-4.1/WebKit'))) continue;
    const field = (file, key) => Number(readFileSync(`/proc/${pid}/${file}`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    rows.push({ name: command.split('/').at(-1), rss: field('status', 'VmRSS'), pss: field('smaps_rollup', 'Pss') });
  }
  return rows;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${Math.round(value)} ms`;

async function main() {
  const binary = process.env.NUVREL_DESKTOP_APP;
  if (!binary) throw new Error('NUVREL_DESKTOP_APP must name the built nuvrel-desktop-app');
  const env = { NUVREL_MODEL_DIR: DEV_MODELS };

  const cold = [];
  const warm = [];
  for (let run = 0; run < RUNS; run++) {
    const home = privateHome();
    // Onboarded, so that the wizard does not cover the page.
    mkdirSync(join(home.config, 'com.marlowick.nuvrel'), { recursive: true });
    writeFileSync(join(home.config, 'com.marlowick.nuvrel', 'onboarded'), '');
    for (const into of [cold, warm]) {
      const { app, paint, ready } = await timeStart(home, env);
      into.push({ paint, ready });
      await app.close();
    }
    home.remove();
  }
  console.log(`start to first paint: cold ${ms(median(cold.map((r) => r.paint)))}, warm ${ms(median(warm.map((r) => r.paint)))}`);
  console.log(`start to "ready":     cold ${ms(median(cold.map((r) => r.ready)))}, warm ${ms(median(warm.map((r) => r.ready)))}`);
  console.log(`  (median of ${RUNS}; each run: ${cold.map((r, i) => `${ms(r.ready)}/${ms(warm[i].ready)}`).join(', ')})`);

  const home = privateHome();
  mkdirSync(join(home.config, 'com.marlowick.nuvrel'), { recursive: true });
  writeFileSync(join(home.config, 'com.marlowick.nuvrel', 'onboarded'), '');
  const docs = join(home.root, 'docs');
  execFileSync('/usr/bin/python3', [join(SOURCE_DIR, 'tools', 'make_pdf_fixtures.py'), '--bench', docs]);
  const pdf = join(docs, 'bench20.pdf');
  const answers = join(home.root, 'answers.jsonl');
  writeFileSync(answers, '');
  const { app } = await timeStart(home, { ...env, NUVREL_DIALOG_ANSWERS: answers });
  try {
    const before = programMemory(binary);
    const previews = [];
    const entities = [];
    for (let run = 0; run < RUNS; run++) {
      if (await app.execute('return !!document.querySelector(".header .doc-name");')) {
        await app.execute(`[...document.querySelectorAll('.header button')].find((b) => b.textContent === 'Close').click();`);
      }
      appendFileSync(answers, JSON.stringify(pdf) + '\n');
      const opened = await app.execute(
        `const start = performance.now();
         window.__open = { start, preview: null, entities: null };
         const look = () => {
           const o = window.__open;
           const img = document.querySelector('.page-frame[data-page="0"] img');
           if (o.preview === null && img && img.complete && img.naturalWidth > 0) o.preview = performance.now();
           const head = document.querySelector('.panel-head');
           // Detection has ended: the panel lists what it found, or says it found nothing.
           const listed = document.querySelectorAll('.entity-row').length > 0 || !!document.querySelector('.panel-message');
           if (o.entities === null && listed && head && !head.textContent.includes('Scanning')) o.entities = performance.now();
         };
         new MutationObserver(look).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
         document.addEventListener('load', look, true);
         [...document.querySelectorAll('button')].find((b) => b.textContent === 'Browse…').click();
         return start;`,
      );
      const done = await app.waitFor(
        'const o = window.__open; return o.preview !== null && o.entities !== null ? o : null;',
        { timeout: 180000, interval: 20, what: 'the preview and the entities' },
      );
      previews.push(done.preview - opened);
      entities.push(done.entities - opened);
    }
    console.log(`20-page PDF, open to first page preview: ${ms(median(previews))} (runs: ${previews.map(ms).join(', ')})`);
    console.log(`20-page PDF, open to its entities:       ${ms(median(entities))} (runs: ${entities.map(ms).join(', ')})`);
    const after = programMemory(binary);
    const total = (rows, key) => rows.reduce((sum, r) => sum + r[key], 0);
    const show = (rows) => rows.map((r) => `${r.name} ${Math.round(r.rss / 1024)} MiB`).join(', ');
    console.log(`memory, idle and ready:     RSS ${Math.round(total(before, 'rss') / 1024)} MiB, PSS ${Math.round(total(before, 'pss') / 1024)} MiB (${show(before)})`);
    console.log(`memory, 20-page PDF open:   RSS ${Math.round(total(after, 'rss') / 1024)} MiB, PSS ${Math.round(total(after, 'pss') / 1024)} MiB (${show(after)})`);
  } finally {
    await app.close();
    home.remove();
  }
}

await main();
