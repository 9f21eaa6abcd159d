// Writes a deterministic corpus of varied text as JSON: [{text, words}, ...].
// Usage: node gen_corpus.js COUNT SEED OUT.json
'use strict';
const fs = require('fs');

const count = Number(process.argv[2] || 10000);
let seed = Number(process.argv[3] || 1) >>> 0;
const out = process.argv[4];

// mulberry32: small, fast and the same on every machine.
function rand() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(rand() * list.length)];
const int = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));
const digits = (n) => Array.from({ length: n }, () => String(int(0, 9))).join('');

const prose = [
  'The quick brown fox jumps over the lazy dog.',
  "Don't forget: we'll meet at John's place, they're waiting.",
  'Please send the signed contract to Mr. O\'Neill before Friday.',
  'Die Größe der Straße überrascht jeden Fußgänger in München.',
  'Le garçon a mangé une crème brûlée à l\'hôtel près de la forêt.',
  'El niño pidió una piña colada en la playa de Cádiz.',
  'Съешь же ещё этих мягких французских булок, да выпей чаю.',
  'Η γρήγορη καφέ αλεπού πηδά πάνω από τον τεμπέλη σκύλο.',
  'مرحبا بكم في المدينة القديمة، نتمنى لكم إقامة سعيدة.',
  'שלום עולם, זהו משפט לדוגמה בעברית.',
  'यह एक उदाहरण वाक्य है जो हिंदी में लिखा गया है।',
  '我们明天在北京见面，请带上你的护照。',
  '東京都の山田太郎さんは、カタカナとひらがなを使います。',
  '서울에서 만나요. 전화번호를 알려주세요.',
  'สวัสดีครับ ยินดีที่ได้รู้จัก',
  'Tiếng Việt có nhiều dấu thanh: ầ ẩ ẫ ậ ệ ộ ợ.',
  'Ανθρώπινα δικαιώματα and ÆØÅ æøå in one line.',
  'İstanbul’da ılık bir gün; ÇĞİÖŞÜ çğıöşü.',
  'ΣΟΦΟΣ σοφός ς ẞ ß ǅ ǈ ﬁ ﬂ ﬃ.',
  'Ⅻ ① ² ³ ½ ㎏ ㍻ ｶﾞｷﾞ ＡＢＣ１２３ ｆｕｌｌ',
];
const words = [
  'alpha', 'Beta', 'GAMMA', 'delta-epsilon', 'snake_case', 'camelCase', 'naïve', 'café', 'résumé',
  'coöperate', 'Zürich', 'Øresund', 'Ærø', 'straße', 'Москва', 'Αθήνα', '北京', 'とうきょう', '서울',
  'ﾊﾝｶｸ', 'ＺＥＮＫＡＫＵ', 'x²', 'H₂O', '℃', '№', '™', 'e-mail', "rock'n'roll", 'un-', '-pre',
  'supercalifragilisticexpialidocious', 'Pneumonoultramicroscopicsilicovolcanoconiosis',
];
const specials = [
  '[CLS]', '[SEP]', '[MASK]', '[UNK]', '[PAD]', '<s>', '</s>', '<unk>', '<pad>', '<mask>', '<bos>', '<eos>',
  '<|endoftext|>', '<|im_start|>', '<|im_end|>', '<|begin_of_text|>', '<|eot_id|>', '<<ENT>>', '<<SEP>>',
  '<start_of_turn>', '<｜begin▁of▁sentence｜>', '<EOT>',
];
const spaces = [' ', ' ', ' ', ' ', '  ', '   ', '\t', '\n', '\r\n', '\u00a0', '\u2003', '\u3000', '\u200b',
  '\ufeff', '\u2028', '\u0085', '\u202f', ' \u200d '];
const emoji = ['👍', '👍🏽', '👨‍👩‍👧‍👦', '🇩🇪', '❤️', '🥲', '😀😃😄', '🤖', '🏳️‍🌈', '☕', '✈︎', '🫠'];
const combining = [
  'e\u0301', 'a\u0308\u0304', 'o\u0302\u0323', 'n\u0303', 'Z\u0351\u036b\u0343\u036a\u0302\u036b\u033d\u034f',
  'q\u0307\u0323', '\u1100\u1161\u11a8', 'A\u030a', '\u212b', 'i\u0307', 'c\u0327\u0301', '\u0915\u094d\u0937',
  '\u0e01\u0e34\u0e4a', 'x\u20dd', 's\u0323\u0307',
];
const controls = ['\u0001', '\u007f', '\u0007', '\u001b[0m', '\u0000', '\ufffd', '\u00ad', '\u2060'];

function email() {
  return `${pick(['anna', 'j.smith', 'bob_99', 'müller', 'x+tag'])}@${pick(['example.com', 'mail.co.uk', 'uni-köln.de', 'test.org'])}`;
}
function phone() {
  return pick([
    () => `+44 20 ${digits(4)} ${digits(4)}`,
    () => `(${digits(3)}) ${digits(3)}-${digits(4)}`,
    () => `+1-${digits(3)}-${digits(3)}-${digits(4)}`,
    () => `0${digits(3)}/${digits(7)}`,
    () => `+49 (0) ${digits(3)} ${digits(6)}`,
  ])();
}
function iban() {
  return pick([
    () => `DE${digits(2)} ${digits(4)} ${digits(4)} ${digits(4)} ${digits(4)} ${digits(2)}`,
    () => `GB${digits(2)}NWBK${digits(14)}`,
    () => `FR76 ${digits(4)} ${digits(4)} ${digits(4)} ${digits(4)} ${digits(4)} ${digits(3)}`,
  ])();
}
function number() {
  return pick([
    () => digits(int(1, 12)),
    () => `${int(0, 999)},${digits(3)}.${digits(2)}`,
    () => `${int(1, 99)}.${digits(int(1, 4))}%`,
    () => `${int(1, 28)}/${int(1, 12)}/${int(1990, 2030)}`,
    () => `${int(0, 23)}:${digits(2)}:${digits(2)}`,
    () => `-${digits(3)}e${int(-9, 9)}`,
    () => `٣٤٥ ४५६ ১২৩ ໑໒໓`,
    () => `4111 1111 1111 ${digits(4)}`,
  ])();
}
function code() {
  return pick([
    'for (int i = 0; i < n; ++i) { x[i] = y[i] * 2; }',
    'def f(a, b=None):\n    return a if b is None else a + b',
    '{"key": [1, 2.5, null], "ok": true}',
    'SELECT * FROM users WHERE id = 42;',
    '#include <stdio.h>\nint main(void) { return 0; }',
    'const re = /\\w+(?:[-_]\\w+)*/gu; // regex',
    'https://example.com/path?q=a%20b&x=1#frag',
    '$ ls -la ~/Documents | grep ".pdf"',
    '<div class="a">Hello &amp; welcome</div>',
  ]);
}
function longWord() {
  return Array.from({ length: int(20, 40) }, () => pick(['ab', 'cd', 'ef', 'é', 'ö', 'xyz'])).join('');
}

const fragments = [
  () => pick(prose), () => pick(prose), () => pick(prose), () => pick(words), () => pick(words),
  () => pick(specials), () => pick(emoji), () => pick(combining), () => pick(controls), () => email(),
  () => phone(), () => iban(), () => number(), () => number(), () => code(), () => longWord(),
  () => pick(words).toUpperCase(), () => pick(specials) + pick(words), () => pick(words) + pick(specials),
];

function line() {
  const kind = rand();
  if (kind < 0.01) return '';
  if (kind < 0.02) return pick(spaces) + pick(spaces);
  const n = int(1, 9);
  let s = rand() < 0.1 ? pick(spaces) : '';
  for (let i = 0; i < n; i++) {
    if (i > 0) s += rand() < 0.15 ? pick(spaces) : (rand() < 0.1 ? '' : ' ');
    s += pick(fragments)();
  }
  if (rand() < 0.1) s += pick(spaces);
  return s;
}

// The words of a text as the span model's word splitter cuts them.
const wordRe = /[\p{L}\p{M}\p{Nd}\p{Pc}]+(?:[-_][\p{L}\p{M}\p{Nd}\p{Pc}]+)*|\S/gu;

const items = [];
for (let i = 0; i < count; i++) {
  const text = line();
  items.push({ text, words: text.match(wordRe) || [] });
}
fs.writeFileSync(out, JSON.stringify(items));
