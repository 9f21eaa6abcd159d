// The reference tokenizer's figures, printed like tokenizer_bench's: the
// best of several loads of a tokenizer.json, and encoding throughput on one
// thread (one batch, run with TOKENIZERS_PARALLELISM=false so that it stays
// on one thread, and without per-call overhead of the binding).
// Usage: TOKENIZERS_PARALLELISM=false node tokenizer_reference_bench.js TOKENIZER.json CORPUS.json [LOADS]
'use strict';
const fs = require('fs');
const path = require('path');
const { Tokenizer } = require(path.join(__dirname, '../core/tokenizer/tests/reference/node_modules/@anush008/tokenizers'));

async function main() {
  const [file, corpus, loadsArg] = process.argv.slice(2);
  const loads = Number(loadsArg || 5);
  let best = Infinity;
  let tokenizer;
  for (let i = 0; i < loads; i++) {
    const start = process.hrtime.bigint();
    tokenizer = Tokenizer.fromFile(file);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  const texts = JSON.parse(fs.readFileSync(corpus, 'utf8')).map((item) => item.text);
  let tokens = 0;
  let seconds = 0;
  for (let pass = 0; pass < 2; pass++) {
    const start = process.hrtime.bigint();
    const encodings = await tokenizer.encodeBatch(texts, { addSpecialTokens: true });
    seconds = Number(process.hrtime.bigint() - start) / 1e9;
    tokens = encodings.reduce((n, e) => n + e.getLength(), 0);
  }
  console.log(
    `reference  load ${best.toFixed(1).padStart(8)} ms   encode ${Math.round(tokens / seconds).toString().padStart(10)} tokens/s` +
      `   (${texts.length} texts, ${tokens} tokens, ${seconds.toFixed(2)} s)`,
  );
}
main().catch((err) => {
  console.error(err);
  process.exit(1);
});
