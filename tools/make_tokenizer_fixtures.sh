#!/usr/bin/env bash
# Makes the development tokenizer.json files in OUT_DIR from a SentencePiece
# Unigram model trained here with Debian's spm_train (nmt_nfkc rule):
#   deberta-v3/tokenizer.json           the DeBERTa-v3 layout
#   deberta-v3-span/tokenizer.json      the same with <<ENT>> and <<SEP>> as special tokens
#   deberta-v3-added/tokenizer.json     the same with [FLERT], <<ENT>>, <<SEP>> as plain added tokens
#   bert-wordpiece/tokenizer.json       a BERT-style WordPiece tokenizer
#   variants: bpe-affixes, wordpiece-mix, unigram-first, unigram-never,
#   bytelevel-trim and bytelevel-roberta (when BYTELEVEL_JSON, a byte-level
#   BPE tokenizer.json, is given): the remaining options combined
# Deterministic: the same inputs give the same files.
set -euo pipefail
OUT_DIR=${1:?usage: make_tokenizer_fixtures.sh OUT_DIR [BYTELEVEL_JSON]}
BYTELEVEL_JSON=${2:-}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PY=/usr/bin/python3
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

"$PY" "$HERE/make_tokenizer_json.py" corpus --lines 20000 --seed 7 --out "$TMP/corpus.txt"
spm_train --input="$TMP/corpus.txt" --model_prefix="$TMP/spm" --vocab_size=8000 --hard_vocab_limit=false --model_type=unigram \
  --normalization_rule_name=nmt_nfkc --character_coverage=0.9995 \
  --pad_id=0 --pad_piece='[PAD]' --bos_id=1 --bos_piece='[CLS]' --eos_id=2 --eos_piece='[SEP]' \
  --unk_id=3 --unk_piece='[UNK]' --num_threads=1 --shuffle_input_sentence=false \
  --minloglevel=2 >"$TMP/spm.log" 2>&1 || { cat "$TMP/spm.log" >&2; exit 1; }

mkdir -p "$OUT_DIR"/deberta-v3 "$OUT_DIR"/deberta-v3-span "$OUT_DIR"/deberta-v3-added "$OUT_DIR"/bert-wordpiece
"$PY" "$HERE/make_tokenizer_json.py" unigram --model "$TMP/spm.model" --out "$OUT_DIR/deberta-v3/tokenizer.json"
"$PY" "$HERE/make_tokenizer_json.py" unigram --model "$TMP/spm.model" --out "$OUT_DIR/deberta-v3-span/tokenizer.json" \
  --special-token '<<ENT>>' --special-token '<<SEP>>'
"$PY" "$HERE/make_tokenizer_json.py" unigram --model "$TMP/spm.model" --out "$OUT_DIR/deberta-v3-added/tokenizer.json" \
  --added-token '[FLERT]' --added-token '<<ENT>>' --added-token '<<SEP>>'
"$PY" "$HERE/make_tokenizer_json.py" wordpiece --model "$TMP/spm.model" --out "$OUT_DIR/bert-wordpiece/tokenizer.json"
cp "$TMP/spm.model" "$OUT_DIR/spm-unigram.model"
if [ -n "$BYTELEVEL_JSON" ]; then
  "$PY" "$HERE/make_tokenizer_json.py" variants --corpus "$TMP/corpus.txt" \
    --unigram "$OUT_DIR/deberta-v3/tokenizer.json" --wordpiece "$OUT_DIR/bert-wordpiece/tokenizer.json" \
    --bytelevel "$BYTELEVEL_JSON" --out-dir "$OUT_DIR"
fi
