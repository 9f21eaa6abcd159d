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

span_model
