#!/usr/bin/python3
"""Makes the development stand-in of the span model and its tokenizer.json.

usage: make_span_model.py BASE_TOKENIZER.json OUT_DIR

BASE_TOKENIZER.json is a Unigram tokenizer in the production file's layout
(Metaspace pre-tokenizer, Precompiled charsmap, [CLS]/[SEP] template). The
tokenizer written to OUT_DIR/tokenizer.json is that file with the pieces of
the tables below made whole pieces of the vocabulary (score 0, so that a word
made of one of them is always one token) and with "<<ENT>>" and "<<SEP>>"
added as special tokens. OUT_DIR/model_quint8.onnx is the stand-in model.

The stand-in has the tensor interface of the production span model:

  inputs  input_ids int64 [B, L], attention_mask int64 [B, L],
          words_mask int64 [B, L], text_lengths int64 [B, 1],
          span_idx int64 [B, W*12, 2], span_mask bool [B, W*12]
  output  logits float [B, W, 12, C]

and its logits are this fixed function of them. It is no detector: its only
use is to let tests predict what the engine reports.

  Words.   The first token of text word i is the token where words_mask is
           i + 1 (tokens outside attention_mask count as absent). A word is a
           trigger of class k with base logit b when that token is one of
           TRIGGERS, and a continuation when it is one of CONTINUATIONS.
  Labels.  The prompt is everything before the first "<<SEP>>". Label c is
           the first token after the (c+1)-th "<<ENT>>" of the prompt; it is
           of class k with bonus d when that token is one of LABELS. C is the
           number of "<<ENT>>" tokens in the prompt.
  Spans.   Span s of row r is (a, e) = span_idx[r, s]. Its logit for label c
           is  b(a) + (e - a) + d(c)  when word a is a trigger whose class is
           label c's class, every word a+1..e is a continuation, e is less
           than text_lengths[r], and span_mask[r, s] is true; otherwise it is
           -10. Position s = 12*i + w of the span axis is logits[r, i, w].

So "Alice Smith Jones" scores 3, 4 and 5 for the widths 1, 2 and 3 starting
at "Alice" under a "person" label, and nothing starting at "Smith".
"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

MAX_WIDTH = 12
OFF = -10.0
ENT = "<<ENT>>"
SEP = "<<SEP>>"

PERSON, ORGANIZATION, MEDICAL, EMAIL = 1, 2, 3, 4

# first token of a text word: (class, base logit)
TRIGGERS = {
    "\u2581Alice": (PERSON, 3.0),
    "\u2581Bob": (PERSON, 2.0),
    "\u2581Jordan": (PERSON, 1.0),
    "\u2581Acme": (ORGANIZATION, 2.5),
    "\u2581Globex": (ORGANIZATION, -1.0),
    "\u2581diabetes": (MEDICAL, 2.0),
    "\u2581mailbox": (EMAIL, 1.5),
}

# first token of a text word that extends a span started by a trigger
CONTINUATIONS = ["\u2581Smith", "\u2581Jones", "\u2581Jordan", "\u2581Corp", "\u2581Inc"]

# first token of a label: (class, bonus)
LABELS = {
    "\u2581person": (PERSON, 0.0),
    "\u2581name": (PERSON, 0.5),
    "\u2581organization": (ORGANIZATION, 0.0),
    "\u2581medical": (MEDICAL, 0.0),
    "\u2581email": (EMAIL, 0.0),
}


def prepare_tokenizer(base):
    """Makes every table piece a whole vocabulary piece and adds the two
    prompt tokens. Answers the tokenizer and the id of each piece.

    Pieces missing from the vocabulary are appended to it; added tokens
    numbered past the vocabulary (such as [MASK]) move up by as many places,
    and so do their ids in the post-processor."""
    model = base["model"]
    if model.get("type") != "Unigram":
        raise SystemExit("the base tokenizer must be a Unigram tokenizer")
    vocab = model["vocab"]
    added = base.setdefault("added_tokens", [])
    old_size = len(vocab)
    index = {piece: i for i, (piece, _) in enumerate(vocab)}
    for piece in list(TRIGGERS) + CONTINUATIONS + list(LABELS):
        if piece in index:
            vocab[index[piece]][1] = 0.0
        else:
            index[piece] = len(vocab)
            vocab.append([piece, 0.0])
    shift = len(vocab) - old_size

    def moved(i):
        return i + shift if i >= old_size else i

    for t in added:
        t["id"] = moved(t["id"])
    specials = (base.get("post_processor") or {}).get("special_tokens") or {}
    for entry in specials.values():
        entry["ids"] = [moved(i) for i in entry["ids"]]
    next_id = max([len(vocab) - 1] + [t["id"] for t in added]) + 1
    for content in (ENT, SEP):
        if any(t["content"] == content for t in added):
            continue
        added.append({"id": next_id, "content": content, "single_word": False, "lstrip": False, "rstrip": False,
                      "normalized": False, "special": True})
        next_id += 1
    ids = dict(index)
    for t in added:
        ids[t["content"]] = t["id"]
    return base, ids


def const(name, array):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(np.asarray(array), name))


def interface():
    """The inputs and the output of the span model, as graph value infos."""
    return (
        [
            helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", "sequence"]),
            helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["batch", "sequence"]),
            helper.make_tensor_value_info("words_mask", TensorProto.INT64, ["batch", "sequence"]),
            helper.make_tensor_value_info("text_lengths", TensorProto.INT64, ["batch", 1]),
            helper.make_tensor_value_info("span_idx", TensorProto.INT64, ["batch", "spans", 2]),
            helper.make_tensor_value_info("span_mask", TensorProto.BOOL, ["batch", "spans"]),
        ],
        [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["batch", "words", MAX_WIDTH, "labels"])],
    )


def build_model(ids):
    nodes = []

    def node(op, inputs, output, **attrs):
        nodes.append(helper.make_node(op, inputs, [output], **attrs))
        return output

    def tokens_at(slots, numbers, name):
        """[B, N]: for each number n of `numbers` the token id where the
        [B, L] tensor `slots` holds n (0 when none does)."""
        node("Unsqueeze", [slots, "axm1"], f"{name}_slots_u")
        node("Equal", [f"{name}_slots_u", numbers], f"{name}_onehot_b")  # [B, L, N]
        node("Cast", [f"{name}_onehot_b"], f"{name}_onehot", to=TensorProto.INT64)
        node("Mul", [f"{name}_onehot", "ids_u"], f"{name}_all")
        node("ReduceSum", [f"{name}_all", "ax1"], name, keepdims=0)
        node("Unsqueeze", [name, "axm1"], f"{name}_u")  # [B, N, 1]
        return f"{name}_u"

    def look_up(tokens_u, table_ids, columns):
        """[B, N] per column: the column's value of the table row whose id is
        the token, 0 when no row is."""
        node("Equal", [tokens_u, table_ids], f"{table_ids}_eq_b")
        node("Cast", [f"{table_ids}_eq_b"], f"{table_ids}_eq", to=TensorProto.FLOAT)  # [B, N, rows]
        for column, out in columns:
            node("MatMul", [f"{table_ids}_eq", column], f"{out}_u")
            node("Squeeze", [f"{out}_u", "axm1"], out)

    def table(pieces, column):
        return np.array([[column(p)] for p in pieces], dtype=np.float32).reshape(len(pieces), 1)

    trig = list(TRIGGERS)
    labs = list(LABELS)
    nodes += [
        const("trig_ids", np.array([ids[p] for p in trig], dtype=np.int64)),
        const("trig_class", table(trig, lambda p: TRIGGERS[p][0])),
        const("trig_base", table(trig, lambda p: TRIGGERS[p][1])),
        const("cont_ids", np.array([ids[p] for p in CONTINUATIONS], dtype=np.int64)),
        const("cont_ones", np.ones((len(CONTINUATIONS), 1), dtype=np.float32)),
        const("lab_ids", np.array([ids[p] for p in labs], dtype=np.int64)),
        const("lab_class", table(labs, lambda p: LABELS[p][0])),
        const("lab_bonus", table(labs, lambda p: LABELS[p][1])),
        const("ent_id", np.array(ids[ENT], dtype=np.int64)),
        const("sep_id", np.array(ids[SEP], dtype=np.int64)),
        const("i0", np.array(0, dtype=np.int64)),
        const("i1", np.array(1, dtype=np.int64)),
        const("i1v", np.array([1], dtype=np.int64)),
        const("width_v", np.array([MAX_WIDTH], dtype=np.int64)),
        const("ax1", np.array([1], dtype=np.int64)),
        const("axm1", np.array([-1], dtype=np.int64)),
        const("f_off", np.array(OFF, dtype=np.float32)),
        const("f0", np.array(0.0, dtype=np.float32)),
        const("pad_left", np.array([0, 1, 0, 0], dtype=np.int64)),
        const("zero_i", np.array(0, dtype=np.int64)),
        const("zero_v", np.array([0], dtype=np.int64)),
        const("b_idx", np.array([0], dtype=np.int64)),
        const("c_idx", np.array([2], dtype=np.int64)),
    ]

    # Tokens outside the attention mask count as id 0.
    node("Mul", ["input_ids", "attention_mask"], "ids")
    node("Unsqueeze", ["ids", "axm1"], "ids_u")  # [B, L, 1]

    # W, the word axis, from the span axis.
    node("Shape", ["span_idx"], "span_shape")
    node("Gather", ["span_shape", "i1"], "n_spans", axis=0)
    node("Div", ["n_spans", "width_v"], "w_count_v")  # [1]
    node("Squeeze", ["w_count_v"], "w_count")
    node("Add", ["w_count", "i1"], "w_end")
    node("Range", ["i1", "w_end", "i1"], "word_numbers")  # 1..W

    # The first token of every word, and what the tables say of it: [B, W].
    first_tok_u = tokens_at("words_mask", "word_numbers", "first_tok")
    look_up(first_tok_u, "trig_ids", [("trig_class", "word_class"), ("trig_base", "word_base")])
    look_up(first_tok_u, "cont_ids", [("cont_ones", "cont")])
    node("CumSum", ["cont", "i1"], "cont_sum")  # inclusive, along words

    # Span ends, clipped into the word axis (masked spans may point anywhere).
    node("Sub", ["w_count", "i1"], "w_last")
    node("Gather", ["span_idx", "i0"], "span_a_raw", axis=2)  # [B, S]
    node("Gather", ["span_idx", "i1"], "span_e_raw", axis=2)
    node("Clip", ["span_a_raw", "zero_i", "w_last"], "span_a")
    node("Clip", ["span_e_raw", "zero_i", "w_last"], "span_e")
    node("GatherElements", ["word_class", "span_a"], "a_class", axis=1)
    node("GatherElements", ["word_base", "span_a"], "a_base", axis=1)
    node("GatherElements", ["cont_sum", "span_a"], "a_sum", axis=1)
    node("GatherElements", ["cont_sum", "span_e"], "e_sum", axis=1)
    node("Sub", ["span_e_raw", "span_a_raw"], "width_i")
    node("Cast", ["width_i"], "width", to=TensorProto.FLOAT)
    node("Sub", ["e_sum", "a_sum"], "conts")
    node("Equal", ["conts", "width"], "all_cont")
    node("Less", ["span_e_raw", "text_lengths"], "in_text")
    node("Greater", ["a_class", "f0"], "is_trigger")
    node("And", ["all_cont", "in_text"], "ok1")
    node("And", ["ok1", "span_mask"], "ok2")
    node("And", ["ok2", "is_trigger"], "span_ok")  # [B, S]
    node("Add", ["a_base", "width"], "span_score")

    # Labels: the token after each <<ENT>> before the first <<SEP>>.
    node("Equal", ["ids", "sep_id"], "is_sep_b")
    node("Cast", ["is_sep_b"], "is_sep", to=TensorProto.INT64)
    node("CumSum", ["is_sep", "i1"], "seps_so_far")
    node("Equal", ["seps_so_far", "zero_i"], "in_prompt")
    node("Equal", ["ids", "ent_id"], "is_ent_b")
    node("And", ["is_ent_b", "in_prompt"], "is_prompt_ent_b")
    node("Cast", ["is_prompt_ent_b"], "is_ent", to=TensorProto.INT64)
    node("CumSum", ["is_ent", "i1"], "ent_ordinal")  # c + 1 from the c-th <<ENT>> on
    node("Mul", ["ent_ordinal", "is_ent"], "ent_at")  # c + 1 at the c-th <<ENT>> only
    node("ReduceMax", ["ent_ordinal"], "n_labels", keepdims=0)
    node("Add", ["n_labels", "i1"], "c_end")
    node("Range", ["i1", "c_end", "i1"], "label_numbers")  # 1..C
    # Shift right by one token: the number lands on the token after <<ENT>>.
    node("Pad", ["ent_at", "pad_left"], "ent_padded")  # [B, L + 1]
    node("Shape", ["ids"], "ids_shape")
    node("Gather", ["ids_shape", "i1v"], "seq_len_v")
    node("Slice", ["ent_padded", "zero_v", "seq_len_v", "ax1"], "label_at")  # [B, L]
    label_tok_u = tokens_at("label_at", "label_numbers", "label_tok")  # [B, C, 1]
    look_up(label_tok_u, "lab_ids", [("lab_class", "label_class"), ("lab_bonus", "label_bonus")])

    # Spans against labels: [B, S, C].
    node("Unsqueeze", ["a_class", "axm1"], "a_class_u")
    node("Unsqueeze", ["label_class", "i1v"], "label_class_u1")
    node("Equal", ["a_class_u", "label_class_u1"], "class_match")
    node("Unsqueeze", ["span_ok", "axm1"], "span_ok_u")
    node("And", ["class_match", "span_ok_u"], "hit")
    node("Unsqueeze", ["span_score", "axm1"], "span_score_u")
    node("Unsqueeze", ["label_bonus", "i1v"], "label_bonus_u1")
    node("Add", ["span_score_u", "label_bonus_u1"], "score")
    node("Where", ["hit", "score", "f_off"], "flat_logits")

    # [B, S, C] -> [B, W, 12, C]
    node("Shape", ["flat_logits"], "flat_shape")
    node("Gather", ["flat_shape", "b_idx"], "dim_b", axis=0)
    node("Gather", ["flat_shape", "c_idx"], "dim_c", axis=0)
    node("Concat", ["dim_b", "w_count_v", "width_v", "dim_c"], "out_shape", axis=0)
    node("Reshape", ["flat_logits", "out_shape"], "logits")

    # Constants first, in the order made, then the computation: topological.
    consts = [n for n in nodes if n.op_type == "Constant"]
    rest = [n for n in nodes if n.op_type != "Constant"]
    graph = helper.make_graph(
        consts + rest,
        "span_model_stand_in",
        *interface(),
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)], producer_name="nuvrel-tools")
    model.ir_version = 8
    helper.set_model_props(model, {"stand_in": "development stand-in span model; not a detector"})
    onnx.checker.check_model(model)
    return model


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    base_path, out_dir = sys.argv[1:3]
    with open(base_path, encoding="utf-8") as f:
        base = json.load(f)
    tokenizer, ids = prepare_tokenizer(base)
    model = build_model(ids)
    os.makedirs(out_dir, exist_ok=True)
    tok_tmp = os.path.join(out_dir, "tokenizer.json.tmp")
    with open(tok_tmp, "w", encoding="utf-8") as f:
        json.dump(tokenizer, f, ensure_ascii=False)
    model_tmp = os.path.join(out_dir, "model_quint8.onnx.tmp")
    onnx.save(model, model_tmp)
    os.replace(tok_tmp, os.path.join(out_dir, "tokenizer.json"))
    os.replace(model_tmp, os.path.join(out_dir, "model_quint8.onnx"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
