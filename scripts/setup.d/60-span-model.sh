# The development stand-in of the span model, written into the model folder
# as model_quint8.onnx with its tokenizer.json: the DeBERTa-v3-layout Unigram
# tokenizer made by the tokenizer step, given the stand-in's pieces and the
# prompt tokens, and a small model whose logits are a fixed function of its
# input (tools/make_span_model.py says which). Made again only when the
# generator or the base tokenizer changed.
span_model() {
  local models="$SPIKE/models/nuvrel"
  local base="$SPIKE/tokenizers/deberta-v3/tokenizer.json"
  [ -f "$base" ] || { say "no base tokenizer at $base"; return 1; }
  local key
  key=$(cat "$ROOT/tools/make_span_model.py" "$base" | sha256sum | cut -c1-16)
  local cache="$CACHE/span-model-$key"
  if [ ! -f "$cache/model_quint8.onnx" ] || [ ! -f "$cache/tokenizer.json" ]; then
    say "making the stand-in span model"
    local tmp
    tmp=$(mktemp -d)
    "$SYS_PYTHON" "$ROOT/tools/make_span_model.py" "$base" "$tmp"
    mkdir -p "$cache"
    mv "$tmp/tokenizer.json" "$cache/tokenizer.json"
    mv "$tmp/model_quint8.onnx" "$cache/model_quint8.onnx"
    rm -rf "$tmp"
  fi
  install_file "$cache/tokenizer.json" "$models/tokenizer.json"
  install_file "$cache/model_quint8.onnx" "$models/model_quint8.onnx"
}

# The full-size stand-in (about 200 MB of random weights with the production
# model's shape and amount of work; tools/make_large_span_model.py), for the
# detection benchmarks only: made when NUVREL_LARGE_SPAN_MODEL=1 (`make
# large-span-model`), into spike/models/nuvrel-large beside a copy of the
# development tokenizer. Made again only when the generator or the
# tokenizer changed; the same seed gives the same file.
large_span_model() {
  local out="$SPIKE/models/nuvrel-large"
  local tokenizer="$SPIKE/models/nuvrel/tokenizer.json"
  local key
  key=$(cat "$ROOT/tools/make_large_span_model.py" "$tokenizer" | sha256sum | cut -c1-16)
  if [ -f "$out/model_quint8.onnx" ] && [ "$(cat "$out/.key" 2>/dev/null)" = "$key" ]; then
    return 0
  fi
  say "making the full-size stand-in span model (about 200 MB)"
  rm -f "$out/.key"
  "$SYS_PYTHON" "$ROOT/tools/make_large_span_model.py" "$tokenizer" "$out"
  echo "$key" > "$out/.key"
}

span_model
if [ "${NUVREL_LARGE_SPAN_MODEL:-0}" = 1 ]; then
  large_span_model
fi
