#!/usr/bin/python3
"""Makes a full-size stand-in of the span model, for benchmarks only.

usage: make_large_span_model.py TOKENIZER.json OUT_DIR [--seed N] [--vocab-rows N]

Writes OUT_DIR/model_quint8.onnx and a copy of TOKENIZER.json (the
development tokenizer, whose ids are the first rows of the embedding table).

The model has the span model's tensor interface

  inputs  input_ids int64 [B, L], attention_mask int64 [B, L],
          words_mask int64 [B, L], text_lengths int64 [B, 1],
          span_idx int64 [B, W*12, 2], span_mask bool [B, W*12]
  output  logits float [B, W, 12, C]

and the size and amount of work of the production model: a 12-layer
transformer encoder (hidden size 768, 12 heads, intermediate size 3072) over
an embedding table, then a GLiNER span head: the encoder's output projected to
512, word vectors taken at each word's first token and run through a
bidirectional LSTM, span vectors from the start and end words' projections,
label vectors from the "<<ENT>>" tokens of the prompt, and a logit per span
and label from their dot product.

Every weight matrix is stored as uint8 and used the way a dynamic uint8
export uses it: DynamicQuantizeLinear on the activations, MatMulInteger, a
Cast and a Mul by the two scales (ONNX Runtime fuses them into one
DynamicQuantizeMatMul); the embedding table is a uint8 Gather followed by
DequantizeLinear. The weights are random, fixed by the seed: the answers mean
nothing, only the time and memory they take. The logits are shifted so that
few spans pass the engine's threshold, as with a real model.

The default table has 128,100 rows (a DeBERTa-v3 vocabulary), which puts the
file within a few percent of the production file's 196,757,174 bytes.
"""
import argparse
import json
import os
import shutil

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

from make_span_model import ENT, MAX_WIDTH, SEP, interface

LAYERS = 12
HIDDEN = 768
HEADS = 12
INTERMEDIATE = 3072
MAX_POSITIONS = 512
HEAD_HIDDEN = 512  # the span head's width
# Shifts the dot products down so that about one span in a hundred scores
# above the threshold's logit (-0.85).
LOGIT_SCALE = 1.0
LOGIT_SHIFT = -3.5


class Graph:
    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.nodes = []
        self.inits = []
        self.count = 0
        self.quantized = {}  # float tensor -> its DynamicQuantizeLinear outputs

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def init(self, hint, array):
        n = self.name(hint)
        self.inits.append(numpy_helper.from_array(np.asarray(array), n))
        return n

    def op(self, op_type, inputs, hint=None, outputs=1, **attrs):
        outs = [self.name(hint or op_type.lower()) for _ in range(outputs)]
        self.nodes.append(helper.make_node(op_type, inputs, outs, **attrs))
        return outs[0] if outputs == 1 else outs

    def const_i64(self, values):
        return self.init("c", np.array(values, dtype=np.int64))

    def const_f(self, value):
        return self.init("c", np.array(value, dtype=np.float32))

    def quantize(self, x):
        if x not in self.quantized:
            self.quantized[x] = self.op("DynamicQuantizeLinear", [x], "xq", outputs=3)
        return self.quantized[x]

    def linear(self, x, n_in, n_out, hint):
        """x @ W + b with W uint8, as a dynamic uint8 export writes it."""
        xq, x_scale, x_zero = self.quantize(x)
        w = self.init(f"{hint}_w", self.rng.integers(0, 256, size=(n_in, n_out), dtype=np.uint8))
        # Uniform over 256 steps: a standard deviation of about 74 steps,
        # scaled to 1/sqrt(n_in) so that activations keep their size.
        w_scale = self.init(f"{hint}_ws", np.array(1.0 / (74.0 * np.sqrt(n_in)), dtype=np.float32))
        w_zero = self.init(f"{hint}_wz", np.array(128, dtype=np.uint8))
        bias = self.init(f"{hint}_b", (self.rng.standard_normal(n_out) * 0.02).astype(np.float32))
        product = self.op("MatMulInteger", [xq, w, x_zero, w_zero], f"{hint}_mmi")
        as_float = self.op("Cast", [product], f"{hint}_cast", to=TensorProto.FLOAT)
        scale = self.op("Mul", [x_scale, w_scale], f"{hint}_scale")
        scaled = self.op("Mul", [as_float, scale], f"{hint}_scaled")
        return self.op("Add", [scaled, bias], f"{hint}_out")

    def layer_norm(self, x, width, hint):
        gamma = self.init(f"{hint}_g", np.ones(width, dtype=np.float32))
        beta = self.init(f"{hint}_b", np.zeros(width, dtype=np.float32))
        return self.op("LayerNormalization", [x, gamma, beta], hint, axis=-1, epsilon=1e-7)

    def gelu(self, x):
        # The erf form, which ONNX Runtime fuses into its Gelu kernel.
        half = self.const_f(0.5)
        one = self.const_f(1.0)
        root2 = self.const_f(np.sqrt(2.0))
        e = self.op("Erf", [self.op("Div", [x, root2])])
        return self.op("Mul", [self.op("Mul", [x, self.op("Add", [e, one])]), half])

    def mlp(self, x, n_in, n_out, hint):
        """Linear to 4 x n_out, ReLU, Linear to n_out: GLiNER's projection."""
        inner = self.op("Relu", [self.linear(x, n_in, 4 * n_out, f"{hint}_in")])
        return self.linear(inner, 4 * n_out, n_out, f"{hint}_out")


def encoder(g, vocab_rows):
    ids, mask = "input_ids", "attention_mask"
    table = g.init("embeddings", g.rng.integers(0, 256, size=(vocab_rows, HIDDEN), dtype=np.uint8))
    emb_q = g.op("Gather", [table, ids], "embed_q", axis=0)
    emb = g.op("DequantizeLinear", [emb_q, g.const_f(0.02 / 74.0), g.init("ez", np.array(128, dtype=np.uint8))],
               "embed")
    positions = g.init("positions", (g.rng.standard_normal((MAX_POSITIONS, HIDDEN)) * 0.02).astype(np.float32))
    seq_len = g.op("Gather", [g.op("Shape", [ids]), g.const_i64([1])], "seq_len", axis=0)
    pos = g.op("Slice", [positions, g.const_i64([0]), seq_len, g.const_i64([0])], "pos")
    h = g.layer_norm(g.op("Add", [emb, pos]), HIDDEN, "embed_ln")

    # Padding gets -10000 before the softmax: [B, 1, 1, L].
    mask_f = g.op("Cast", [mask], to=TensorProto.FLOAT)
    masked = g.op("Mul", [g.op("Sub", [g.const_f(1.0), mask_f]), g.const_f(-10000.0)])
    mask_add = g.op("Unsqueeze", [masked, g.const_i64([1, 2])], "mask_add")

    head_dim = HIDDEN // HEADS
    split_shape = g.const_i64([0, 0, HEADS, head_dim])
    merge_shape = g.const_i64([0, 0, HIDDEN])
    inv_sqrt = g.const_f(1.0 / np.sqrt(head_dim))
    for layer in range(LAYERS):
        p = f"l{layer}"
        q = g.op("Transpose", [g.op("Reshape", [g.linear(h, HIDDEN, HIDDEN, f"{p}_q"), split_shape])], perm=[0, 2, 1, 3])
        k = g.op("Transpose", [g.op("Reshape", [g.linear(h, HIDDEN, HIDDEN, f"{p}_k"), split_shape])], perm=[0, 2, 3, 1])
        v = g.op("Transpose", [g.op("Reshape", [g.linear(h, HIDDEN, HIDDEN, f"{p}_v"), split_shape])], perm=[0, 2, 1, 3])
        scores = g.op("Add", [g.op("Mul", [g.op("MatMul", [q, k]), inv_sqrt]), mask_add])
        probs = g.op("Softmax", [scores], axis=-1)
        context = g.op("Transpose", [g.op("MatMul", [probs, v])], perm=[0, 2, 1, 3])
        context = g.op("Reshape", [context, merge_shape])
        attended = g.linear(context, HIDDEN, HIDDEN, f"{p}_o")
        h = g.layer_norm(g.op("Add", [attended, h]), HIDDEN, f"{p}_ln1")
        inner = g.gelu(g.linear(h, HIDDEN, INTERMEDIATE, f"{p}_ffn_in"))
        out = g.linear(inner, INTERMEDIATE, HIDDEN, f"{p}_ffn_out")
        h = g.layer_norm(g.op("Add", [out, h]), HIDDEN, f"{p}_ln2")
    return h


def one_hot_rows(g, slots, count):
    """[B, N, L] float: 1 where the [B, L] tensor `slots` holds n, for n in 1..count."""
    numbers = g.op("Range", [g.const_i64(1), g.op("Add", [count, g.const_i64(1)]), g.const_i64(1)])
    eq = g.op("Equal", [g.op("Unsqueeze", [slots, g.const_i64([1])]), g.op("Unsqueeze", [numbers, g.const_i64([1])])])
    return g.op("Cast", [eq], to=TensorProto.FLOAT)


def span_head(g, h, ent_id, sep_id):
    d = HEAD_HIDDEN
    tokens = g.linear(h, HIDDEN, d, "token_proj")  # [B, L, D]

    # Word vectors at each word's first token, through a bidirectional LSTM.
    n_spans = g.op("Gather", [g.op("Shape", ["span_idx"]), g.const_i64(1)], "n_spans", axis=0)
    n_words = g.op("Div", [n_spans, g.const_i64(MAX_WIDTH)], "n_words")
    words = g.op("MatMul", [one_hot_rows(g, "words_mask", n_words), tokens], "words")  # [B, W, D]
    half = d // 2
    lstm_w = g.init("lstm_w", (g.rng.standard_normal((2, 4 * half, d)) / np.sqrt(d)).astype(np.float32))
    lstm_r = g.init("lstm_r", (g.rng.standard_normal((2, 4 * half, half)) / np.sqrt(half)).astype(np.float32))
    lstm_b = g.init("lstm_b", np.zeros((2, 8 * half), dtype=np.float32))
    lengths = g.op("Cast", [g.op("Squeeze", ["text_lengths", g.const_i64([1])])], to=TensorProto.INT32)
    seq_first = g.op("Transpose", [words], perm=[1, 0, 2])
    y = g.op("LSTM", [seq_first, lstm_w, lstm_r, lstm_b, lengths], "lstm", hidden_size=half,
             direction="bidirectional")  # [W, 2, B, D/2]
    words = g.op("Reshape", [g.op("Transpose", [y], perm=[2, 0, 1, 3]), g.const_i64([0, 0, d])], "word_reps")

    # Span vectors from their start and end words; masked spans point at word 0.
    start_reps = g.mlp(words, d, d, "start")
    end_reps = g.mlp(words, d, d, "end")
    keep = g.op("Cast", [g.op("Unsqueeze", ["span_mask", g.const_i64([2])])], to=TensorProto.INT64)
    idx = g.op("Mul", ["span_idx", keep])
    starts = g.op("Slice", [idx, g.const_i64([0]), g.const_i64([1]), g.const_i64([2])])
    ends = g.op("Slice", [idx, g.const_i64([1]), g.const_i64([2]), g.const_i64([2])])
    span_start = g.op("GatherND", [start_reps, starts], batch_dims=1)  # [B, S, D]
    span_end = g.op("GatherND", [end_reps, ends], batch_dims=1)
    spans = g.op("Relu", [g.op("Concat", [span_start, span_end], axis=-1)])
    spans = g.mlp(spans, 2 * d, d, "span")

    # Label vectors at the "<<ENT>>" tokens before the first "<<SEP>>".
    ids = g.op("Mul", ["input_ids", "attention_mask"])
    is_sep = g.op("Cast", [g.op("Equal", [ids, g.const_i64(sep_id)])], to=TensorProto.INT64)
    in_prompt = g.op("Equal", [g.op("CumSum", [is_sep, g.const_i64(1)]), g.const_i64(0)])
    is_ent = g.op("Cast", [g.op("And", [g.op("Equal", [ids, g.const_i64(ent_id)]), in_prompt])], to=TensorProto.INT64)
    ordinal = g.op("CumSum", [is_ent, g.const_i64(1)])
    ent_at = g.op("Mul", [ordinal, is_ent])
    n_labels = g.op("ReduceMax", [ordinal], keepdims=0)
    labels = g.op("MatMul", [one_hot_rows(g, ent_at, n_labels), tokens], "labels")  # [B, C, D]
    labels = g.mlp(labels, d, d, "prompt")

    # Dot products: [B, S, C], then [B, W, 12, C].
    scores = g.op("MatMul", [spans, g.op("Transpose", [labels], perm=[0, 2, 1])])
    scores = g.op("Add", [g.op("Mul", [scores, g.const_f(LOGIT_SCALE / np.sqrt(d))]), g.const_f(LOGIT_SHIFT)])
    shape = g.op("Concat", [g.op("Gather", [g.op("Shape", [scores]), g.const_i64([0])], axis=0),
                            g.op("Unsqueeze", [n_words, g.const_i64([0])]), g.const_i64([MAX_WIDTH]),
                            g.op("Unsqueeze", [n_labels, g.const_i64([0])])], axis=0)
    g.nodes.append(helper.make_node("Reshape", [scores, shape], ["logits"]))


def build(ent_id, sep_id, seed, vocab_rows):
    g = Graph(seed)
    span_head(g, encoder(g, vocab_rows), ent_id, sep_id)
    graph = helper.make_graph(
        g.nodes,
        "span_model_full_size_stand_in",
        *interface(),
        initializer=g.inits,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)], producer_name="nuvrel-tools")
    model.ir_version = 8
    helper.set_model_props(model, {"stand_in": f"full-size stand-in span model, random weights (seed {seed}); "
                                               "not a detector"})
    onnx.checker.check_model(model)
    return model


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tokenizer")
    parser.add_argument("out_dir")
    parser.add_argument("--seed", type=int, default=29)
    parser.add_argument("--vocab-rows", type=int, default=128100)
    args = parser.parse_args()
    with open(args.tokenizer, encoding="utf-8") as f:
        added = {t["content"]: t["id"] for t in json.load(f).get("added_tokens", [])}
    if ENT not in added or SEP not in added:
        raise SystemExit(f"the tokenizer has no {ENT} or {SEP} token")
    if max(added.values()) >= args.vocab_rows:
        raise SystemExit("the embedding table is smaller than the tokenizer's vocabulary")
    model = build(added[ENT], added[SEP], args.seed, args.vocab_rows)
    os.makedirs(args.out_dir, exist_ok=True)
    tmp = os.path.join(args.out_dir, "model_quint8.onnx.tmp")
    onnx.save(model, tmp)
    shutil.copyfile(args.tokenizer, os.path.join(args.out_dir, "tokenizer.json.tmp"))
    os.replace(os.path.join(args.out_dir, "tokenizer.json.tmp"), os.path.join(args.out_dir, "tokenizer.json"))
    os.replace(tmp, os.path.join(args.out_dir, "model_quint8.onnx"))
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
