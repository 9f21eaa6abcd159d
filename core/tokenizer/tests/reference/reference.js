// Encodes every item of a corpus with the reference tokenizer, as a whole
// text and as pre-split words, both with special tokens.
// Usage: node reference.js TOKENIZER.json CORPUS.json OUT.jsonl
// Each output line: {"t": encoding, "w": encoding} or {"error": text}; the
// pre-split form ("w") is given for every fourth item.
'use strict';
const fs = require('fs');
const { Tokenizer, mergeEncodings } = require('@anush008/tokenizers');

function plain(e) {
  return {
    ids: e.getIds(),
    tokens: e.getTokens(),
    offsets: e.getOffsets(),
    words: e.getWordIds().map((w) => (w === undefined || w === null ? null : w)),
    types: e.getTypeIds(),
    special: e.getSpecialTokensMask(),
  };
}

// The binding takes no pre-split input, so it is encoded the way the library
// does it: each word on its own without post-processing (a second instance
// without a post-processor), the words merged, then post-processed once.
async function encodeWords(tokenizer, bare, words) {
  const parts = words.length > 0 ? await bare.encodeBatch(words, { addSpecialTokens: false }) : [];
  const merged = tokenizer.postProcess(mergeEncodings(parts, false), null, true);
  const result = plain(merged);
  let word = 0;
  let left = parts.length > 0 ? parts[0].getLength() : 0;
  result.words = result.special.map((isSpecial) => {
    if (isSpecial) return null;
    while (left === 0 && word + 1 < parts.length) left = parts[++word].getLength();
    left -= 1;
    return word;
  });
  return result;
}

async function main() {
  const [tokenizerPath, corpusPath, outPath] = process.argv.slice(2);
  const tokenizer = Tokenizer.fromFile(tokenizerPath);
  const config = JSON.parse(fs.readFileSync(tokenizerPath, 'utf8'));
  config.post_processor = null;
  const bare = Tokenizer.fromString(JSON.stringify(config));
  const items = JSON.parse(fs.readFileSync(corpusPath, 'utf8'));
  const lines = [];
  // Whole texts go in batches; an item the batch cannot encode is retried
  // alone so that only it is reported.
  const whole = [];
  const batch = 500;
  for (let i = 0; i < items.length; i += batch) {
    const texts = items.slice(i, i + batch).map((item) => item.text);
    try {
      for (const e of await tokenizer.encodeBatch(texts, { addSpecialTokens: true })) whole.push(plain(e));
    } catch (err) {
      for (const text of texts) {
        try {
          whole.push(plain(await tokenizer.encode(text, null, { addSpecialTokens: true })));
        } catch (err2) {
          whole.push({ error: String(err2 && err2.message ? err2.message : err2) });
        }
      }
    }
  }
  for (const [index, item] of items.entries()) {
    try {
      const t = whole[index];
      if (t.error) throw new Error(t.error);
      if (index % 4 === 0) {
        const w = await encodeWords(tokenizer, bare, item.words);
        lines.push(JSON.stringify({ t, w }));
      } else {
        lines.push(JSON.stringify({ t }));
      }
    } catch (err) {
      lines.push(JSON.stringify({ error: String(err && err.message ? err.message : err) }));
    }
  }
  fs.writeFileSync(outPath, lines.join('\n') + '\n');
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
