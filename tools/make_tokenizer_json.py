#!/usr/bin/python3
"""Makes tokenizer.json files for development and tests.

  unigram   a SentencePiece Unigram model (.model) -> tokenizer.json in the
            layout of DeBERTa-v3 tokenizers: Strip, the model's own
            precompiled character map and a collapse of repeated spaces;
            Metaspace; Unigram; [CLS] $A [SEP]. --special-token and
            --added-token append tokens after [MASK] (for example the span
            model's <<ENT>> and <<SEP>>).
  wordpiece the same SentencePiece model's pieces as a BERT-style WordPiece
            vocabulary -> tokenizer.json with BertNormalizer,
            BertPreTokenizer, WordPiece and BertProcessing.
  corpus    deterministic multilingual training text for spm_train.
  variants  further tokenizer.json files that combine the remaining
            normalizers, pre-tokenizers, post-processors and model options
            (a small BPE with subword prefix and word suffix trained here,
            the files above, and a byte-level BPE tokenizer.json given).

Only the Python standard library is used: the model file is read with a
small protobuf decoder of our own.
"""
import argparse
import base64
import json
import random
import struct
import sys

# SentencePiece piece types (sentencepiece_model.proto).
NORMAL, UNKNOWN, CONTROL, USER_DEFINED, UNUSED, BYTE = 1, 2, 3, 4, 5, 6


def read_varint(data, pos):
    result = shift = 0
    while True:
        b = data[pos]
        pos += 1
        result |= (b & 0x7F) << shift
        if not b & 0x80:
            return result, pos
        shift += 7


def fields(data):
    """Yields (field number, wire type, value) of one protobuf message."""
    pos = 0
    while pos < len(data):
        key, pos = read_varint(data, pos)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, pos = read_varint(data, pos)
        elif wire == 1:
            value = data[pos:pos + 8]
            pos += 8
        elif wire == 2:
            length, pos = read_varint(data, pos)
            value = data[pos:pos + length]
            pos += length
        elif wire == 5:
            value = data[pos:pos + 4]
            pos += 4
        else:
            raise ValueError(f"unsupported protobuf wire type {wire}")
        yield number, wire, value


def read_model(path):
    with open(path, "rb") as f:
        data = f.read()
    pieces = []
    trainer = {"unk_id": 0, "byte_fallback": False, "model_type": 1}
    normalizer = {"precompiled_charsmap": b"", "name": ""}
    for number, _, value in fields(data):
        if number == 1:
            piece = {"piece": "", "score": 0.0, "type": NORMAL}
            for n, _, v in fields(value):
                if n == 1:
                    piece["piece"] = v.decode("utf-8")
                elif n == 2:
                    piece["score"] = struct.unpack("<f", v)[0]
                elif n == 3:
                    piece["type"] = v
            pieces.append(piece)
        elif number == 2:
            for n, _, v in fields(value):
                if n == 40:
                    trainer["unk_id"] = v
                elif n == 35:
                    trainer["byte_fallback"] = bool(v)
                elif n == 3:
                    trainer["model_type"] = v
        elif number == 3:
            for n, _, v in fields(value):
                if n == 1:
                    normalizer["name"] = v.decode("utf-8")
                elif n == 2:
                    normalizer["precompiled_charsmap"] = bytes(v)
    return pieces, trainer, normalizer


def added(token_id, content, special, normalized):
    return {"id": token_id, "content": content, "single_word": False, "lstrip": False,
            "rstrip": False, "normalized": normalized, "special": special}


def unigram_json(model_path, special_tokens, added_tokens, lowercase):
    pieces, trainer, normalizer = read_model(model_path)
    if trainer["model_type"] != 1:
        sys.exit("the SentencePiece model is not a Unigram model")
    vocab = [[p["piece"], float(p["score"])] for p in pieces]
    ids = {p["piece"]: i for i, p in enumerate(pieces)}
    tokens = [added(i, p["piece"], True, False) for i, p in enumerate(pieces)
              if p["type"] in (CONTROL, UNKNOWN)]
    next_id = len(pieces)
    for content in ["[MASK]"] + special_tokens:
        tokens.append(added(next_id, content, True, False))
        next_id += 1
    for content in added_tokens:
        tokens.append(added(next_id, content, False, True))
        next_id += 1
    normalizers = [{"type": "Lowercase"}] if lowercase else []
    normalizers.append({"type": "Strip", "strip_left": True, "strip_right": True})
    if normalizer["precompiled_charsmap"]:
        normalizers.append({"type": "Precompiled", "precompiled_charsmap":
                            base64.b64encode(normalizer["precompiled_charsmap"]).decode("ascii")})
    normalizers.append({"type": "Replace", "pattern": {"Regex": " {2,}"}, "content": " "})
    metaspace = {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "always", "split": True}
    cls_id, sep_id = ids["[CLS]"], ids["[SEP]"]
    return {
        "version": "1.0",
        "truncation": None,
        "padding": None,
        "added_tokens": tokens,
        "normalizer": {"type": "Sequence", "normalizers": normalizers},
        "pre_tokenizer": {"type": "Sequence", "pretokenizers": [metaspace]},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}},
                       {"Sequence": {"id": "A", "type_id": 0}},
                       {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
            "pair": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}},
                     {"Sequence": {"id": "A", "type_id": 0}},
                     {"SpecialToken": {"id": "[SEP]", "type_id": 0}},
                     {"Sequence": {"id": "B", "type_id": 1}},
                     {"SpecialToken": {"id": "[SEP]", "type_id": 1}}],
            "special_tokens": {
                "[CLS]": {"id": "[CLS]", "ids": [cls_id], "tokens": ["[CLS]"]},
                "[SEP]": {"id": "[SEP]", "ids": [sep_id], "tokens": ["[SEP]"]},
            },
        },
        "decoder": metaspace,
        "model": {"type": "Unigram", "unk_id": trainer["unk_id"], "vocab": vocab,
                  "byte_fallback": trainer["byte_fallback"]},
    }


def wordpiece_json(model_path, lowercase):
    pieces, _, _ = read_model(model_path)
    specials = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
    vocab = {}
    for s in specials:
        vocab[s] = len(vocab)
    for p in pieces:
        if p["type"] != NORMAL:
            continue
        piece = p["piece"]
        if piece.startswith("\u2581"):
            word = piece[1:]
        else:
            word = "##" + piece
        if lowercase:
            word = word.lower()
        if word and word not in vocab:
            vocab[word] = len(vocab)
    tokens = [added(vocab[s], s, True, False) for s in specials]
    return {
        "version": "1.0",
        "truncation": None,
        "padding": None,
        "added_tokens": tokens,
        "normalizer": {"type": "BertNormalizer", "clean_text": True, "handle_chinese_chars": True,
                       "strip_accents": None, "lowercase": lowercase},
        "pre_tokenizer": {"type": "BertPreTokenizer"},
        "post_processor": {"type": "BertProcessing", "sep": ["[SEP]", vocab["[SEP]"]],
                           "cls": ["[CLS]", vocab["[CLS]"]]},
        "decoder": {"type": "WordPiece", "prefix": "##", "cleanup": True},
        "model": {"type": "WordPiece", "unk_token": "[UNK]", "continuing_subword_prefix": "##",
                  "max_input_chars_per_word": 100, "vocab": vocab},
    }


SENTENCES = [
    "The committee will review the proposal on {day} and publish its findings.",
    "Please call {name} at {phone} or write to {email} before {day}.",
    "Transfer {amount} EUR to IBAN {iban} with reference {ref}.",
    "{name} was born in {city} and moved to {city} in {year}.",
    "Die Sitzung findet am {day} in {city} statt; bitte bringen Sie Ihren Ausweis mit.",
    "La réunion aura lieu à {city} le {day}, merci de confirmer votre présence.",
    "El paciente {name} tiene cita el {day} en el hospital de {city}.",
    "Заседание состоится в {city}, контактный телефон {phone}.",
    "{name}さんは{city}に住んでいます。電話番号は{phone}です。",
    "{name}先生明天在{city}开会，邮箱是{email}。",
    "{name} 씨는 {city}에서 일합니다.",
    "मेरा नाम {name} है और मैं {city} में रहता हूँ।",
    "الاجتماع في {city} يوم {day}.",
    "Invoice #{ref}: {amount} USD due {day}; card ending {card}.",
    "def handler(request): return {{'user': '{name}', 'id': {ref}}}",
    "Ελήφθη email από {email} σχετικά με τον λογαριασμό {ref}.",
]
FILL = {
    "day": ["Monday", "12 March 2024", "2024-03-12", "Friday the 13th", "Dienstag", "lundi", "martes"],
    "name": ["Anna Müller", "John O'Neill", "María José", "Иван Петров", "山田太郎", "王小明", "김민수",
             "Priya Sharma", "Zoë Saldaña", "Łukasz Żółć"],
    "phone": ["+44 20 7946 0958", "(555) 123-4567", "+49 30 901820", "03-1234-5678", "+7 495 123-45-67"],
    "email": ["anna@example.com", "j.oneill@mail.co.uk", "info@uni-köln.de", "x+tag@test.org"],
    "city": ["London", "München", "Paris", "Madrid", "Москва", "東京", "北京", "서울", "दिल्ली", "القاهرة", "Zürich"],
    "year": ["1987", "2001", "2019", "1999"],
    "amount": ["1,250.00", "99.95", "12 000", "3.5"],
    "iban": ["DE89 3704 0044 0532 0130 00", "GB29NWBK60161331926819", "FR76 3000 6000 0112 3456 7890 189"],
    "ref": ["A-1029", "77341", "INV-2024-0042", "ZX81"],
    "card": ["4242", "0005", "1881"],
}


SYLLABLES = [
    "ka ri to me su na de lo bra ster ing tion pre con ex al ver ment ness able ou ei ch sch".split(),
    "ба ра ко ни ст во ла ть ми ен ов ск ре да".split(),
    "κα λη με το πο σι ρα νο".split(),
    "ka shi to na mi ru ko".split(),
]


def pseudo_sentence(rng):
    syllables = rng.choice(SYLLABLES)
    words = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(rng.randint(4, 12))]
    return " ".join(words).capitalize() + rng.choice([".", "!", "?", ",", ";", ""])


def corpus(lines, seed, out):
    rng = random.Random(seed)
    with open(out, "w", encoding="utf-8") as f:
        for _ in range(lines):
            if rng.random() < 0.5:
                f.write(pseudo_sentence(rng) + "\n")
                continue
            template = rng.choice(SENTENCES)
            text = template.format(**{k: rng.choice(v) for k, v in FILL.items()})
            if rng.random() < 0.2:
                text = text.upper() if rng.random() < 0.5 else text.lower()
            f.write(text + "\n")


def train_bpe(corpus_path, merges_wanted, prefix="##", suffix="</w>"):
    """A small BPE in the layout with continuation prefix and word suffix."""
    import collections
    import re
    counts = collections.Counter()
    with open(corpus_path, encoding="utf-8") as f:
        for line in f:
            for word in re.findall(r"\w+", line.lower()):
                counts[word] += 1
    words = {}
    for word, n in counts.most_common(3000):
        chars = list(word)
        symbols = [c if i == 0 else prefix + c for i, c in enumerate(chars)]
        symbols[-1] += suffix
        words[tuple(symbols)] = n
    vocab = {}
    for symbols in words:
        for sym in symbols:
            vocab.setdefault(sym, len(vocab))
    merges = []
    for _ in range(merges_wanted):
        pairs = collections.Counter()
        for symbols, n in words.items():
            for a, b in zip(symbols, symbols[1:]):
                pairs[(a, b)] += n
        if not pairs:
            break
        (a, b), _ = max(pairs.items(), key=lambda kv: (kv[1], kv[0]))
        merged = a + b[len(prefix):]
        merges.append([a, b])
        vocab.setdefault(merged, len(vocab))
        new_words = {}
        for symbols, n in words.items():
            out, i = [], 0
            while i < len(symbols):
                if i + 1 < len(symbols) and symbols[i] == a and symbols[i + 1] == b:
                    out.append(merged)
                    i += 2
                else:
                    out.append(symbols[i])
                    i += 1
            new_words[tuple(out)] = new_words.get(tuple(out), 0) + n
        words = new_words
    return vocab, merges


def variants(corpus_path, unigram_path, wordpiece_path, bytelevel_path, out_dir):
    import copy
    import os
    files = {}
    vocab, merges = train_bpe(corpus_path, 400)
    for t in ["[UNK]", "<s>", "</s>", "<mask>"]:
        vocab.setdefault(t, len(vocab))
    files["bpe-affixes"] = {
        "version": "1.0",
        "added_tokens": [
            added(vocab["[UNK]"], "[UNK]", True, False), added(vocab["<s>"], "<s>", True, False),
            added(vocab["</s>"], "</s>", True, False),
            dict(added(vocab["<mask>"], "<mask>", True, False), lstrip=True),
            dict(added(len(vocab), "[NUM]", False, True), rstrip=True),
            dict(added(len(vocab) + 1, "alpha", False, True), single_word=True),
        ],
        "normalizer": {"type": "Sequence", "normalizers": [
            {"type": "NFD"}, {"type": "StripAccents"}, {"type": "Lowercase"},
            {"type": "Strip", "strip_left": True, "strip_right": False}]},
        "pre_tokenizer": {"type": "Sequence", "pretokenizers": [
            {"type": "WhitespaceSplit"}, {"type": "Punctuation", "behavior": "Isolated"},
            {"type": "Digits", "individual_digits": True}]},
        "post_processor": {"type": "RobertaProcessing", "sep": ["</s>", vocab["</s>"]], "cls": ["<s>", vocab["<s>"]],
                           "trim_offsets": True, "add_prefix_space": True},
        "decoder": None,
        "model": {"type": "BPE", "dropout": None, "unk_token": "[UNK]", "continuing_subword_prefix": "##",
                  "end_of_word_suffix": "</w>", "fuse_unk": False, "byte_fallback": False,
                  "vocab": vocab, "merges": merges},
    }
    with open(wordpiece_path, encoding="utf-8") as f:
        wordpiece = json.load(f)
    mix = copy.deepcopy(wordpiece)
    mix["normalizer"] = {"type": "Sequence", "normalizers": [
        {"type": "NFKD"}, {"type": "Replace", "pattern": {"String": "\u2019"}, "content": "'"},
        {"type": "Strip", "strip_left": False, "strip_right": True}, {"type": "Lowercase"}]}
    mix["pre_tokenizer"] = {"type": "Sequence", "pretokenizers": [
        {"type": "Whitespace"}, {"type": "Digits", "individual_digits": False},
        {"type": "Split", "pattern": {"Regex": "[-_]"}, "behavior": "MergedWithNext", "invert": False},
        {"type": "Split", "pattern": {"String": "'"}, "behavior": "Contiguous", "invert": False},
        {"type": "Split", "pattern": {"Regex": "\\."}, "behavior": "MergedWithPrevious", "invert": False}]}
    mix["post_processor"] = {"type": "TemplateProcessing", "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 1}}, {"Sequence": {"id": "A", "type_id": 1}},
                                        {"SpecialToken": {"id": "[SEP]", "type_id": 1}}],
                             "pair": [],
                             "special_tokens": {"[CLS]": {"id": "[CLS]", "ids": [wordpiece["model"]["vocab"]["[CLS]"]], "tokens": ["[CLS]"]},
                                                "[SEP]": {"id": "[SEP]", "ids": [wordpiece["model"]["vocab"]["[SEP]"]], "tokens": ["[SEP]"]}}}
    files["wordpiece-mix"] = mix
    with open(unigram_path, encoding="utf-8") as f:
        unigram = json.load(f)
    first = copy.deepcopy(unigram)
    first["normalizer"] = {"type": "Sequence", "normalizers": [{"type": "NFKC"}, {"type": "Lowercase"}]}
    first["pre_tokenizer"] = {"type": "Sequence", "pretokenizers": [
        {"type": "Punctuation", "behavior": "Contiguous"},
        {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "first", "split": True}]}
    files["unigram-first"] = first
    never = copy.deepcopy(unigram)
    never["pre_tokenizer"] = {"type": "Metaspace", "replacement": "\u2581", "prepend_scheme": "never", "split": False}
    never["model"]["byte_fallback"] = True
    never["model"]["vocab"] = never["model"]["vocab"] + [[f"<0x{b:02X}>", -30.0] for b in range(256)]
    never["added_tokens"] = [t for t in never["added_tokens"] if t["content"] != "[MASK]"]
    never["post_processor"] = {"type": "Sequence", "processors": [
        {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": False, "use_regex": False},
        unigram["post_processor"]]}
    files["unigram-never"] = never
    with open(bytelevel_path, encoding="utf-8") as f:
        bytelevel = json.load(f)
    eot = next(t for t in bytelevel["added_tokens"] if t["content"] == "<EOT>")
    trim = copy.deepcopy(bytelevel)
    trim["pre_tokenizer"] = {"type": "ByteLevel", "add_prefix_space": True, "trim_offsets": True, "use_regex": True}
    trim["post_processor"] = {"type": "Sequence", "processors": [
        {"type": "ByteLevel", "add_prefix_space": True, "trim_offsets": True, "use_regex": True},
        {"type": "TemplateProcessing", "single": [{"Sequence": {"id": "A", "type_id": 0}},
                                                  {"SpecialToken": {"id": "<EOT>", "type_id": 0}}],
         "pair": [], "special_tokens": {"<EOT>": {"id": "<EOT>", "ids": [eot["id"]], "tokens": ["<EOT>"]}}}]}
    files["bytelevel-trim"] = trim
    roberta = copy.deepcopy(bytelevel)
    roberta["normalizer"] = None
    roberta["post_processor"] = {"type": "RobertaProcessing", "sep": ["<EOT>", eot["id"]], "cls": ["<EOT>", eot["id"]],
                                 "trim_offsets": True, "add_prefix_space": False}
    files["bytelevel-roberta"] = roberta
    for name, data in files.items():
        os.makedirs(os.path.join(out_dir, name), exist_ok=True)
        path = os.path.join(out_dir, name, "tokenizer.json")
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
        os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    u = sub.add_parser("unigram")
    u.add_argument("--model", required=True)
    u.add_argument("--out", required=True)
    u.add_argument("--special-token", action="append", default=[])
    u.add_argument("--added-token", action="append", default=[])
    u.add_argument("--lowercase", action="store_true")
    w = sub.add_parser("wordpiece")
    w.add_argument("--model", required=True)
    w.add_argument("--out", required=True)
    w.add_argument("--cased", action="store_true")
    v = sub.add_parser("variants")
    v.add_argument("--corpus", required=True)
    v.add_argument("--unigram", required=True)
    v.add_argument("--wordpiece", required=True)
    v.add_argument("--bytelevel", required=True)
    v.add_argument("--out-dir", required=True)
    c = sub.add_parser("corpus")
    c.add_argument("--lines", type=int, default=20000)
    c.add_argument("--seed", type=int, default=7)
    c.add_argument("--out", required=True)
    args = parser.parse_args()
    if args.command == "corpus":
        corpus(args.lines, args.seed, args.out)
        return
    if args.command == "variants":
        variants(args.corpus, args.unigram, args.wordpiece, args.bytelevel, args.out_dir)
        return
    if args.command == "unigram":
        data = unigram_json(args.model, args.special_token, args.added_token, args.lowercase)
    else:
        data = wordpiece_json(args.model, not args.cased)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=2)
    import os
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
