#!/usr/bin/python3
"""Makes tiny stand-in OCR models with the tensor interface of the PP-OCR
pair, whose outputs are simple functions of their input, so that tests can
drive the OCR pipeline through ONNX Runtime and predict every result.

usage: make_ocr_stub_models.py OUT

  det_mean.onnx     map [1,1,H,W] = mean of the three input planes: a white
                    area (normalised values above 2) is text, black is not
  det_rank2.onnx    the same map without its two leading dimensions
  rec_columns.onnx  scores [1,W,3] with one time step per input column:
                    class 1 (the first list entry) scores the column's mean
                    brightness (-1 black .. 1 white), the blank scores -0.5
                    and the space -10, so every bright run is one character
  rec_rank2.onnx    the column means [1,W] alone
  rec_int.onnx      the scores of rec_columns as 64-bit integers
  rec_width16.onnx  rec_columns for inputs 16 columns wide; any other width
                    fails the run with an error that names the input's shape
  rec_chars_*.onnx  rec_columns with other "character" values (crlf, lf,
                    blank_line) and without one (none)
"""
import os
import sys

import onnx
from onnx import TensorProto, helper

OPSET = [helper.make_opsetid("", 13)]


def model(nodes, output, dims, elem=TensorProto.FLOAT, character="a", inits=()):
    graph = helper.make_graph(
        nodes, "stub",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, "h", "w"])],
        [helper.make_tensor_value_info(output, elem, dims)],
        initializer=list(inits))
    m = helper.make_model(graph, opset_imports=OPSET, producer_name="nuvrel-stub")
    m.ir_version = 8
    if character is not None:
        helper.set_model_props(m, {"character": character})
    onnx.checker.check_model(m)
    return m


def const(name, value):
    return helper.make_tensor(name, TensorProto.FLOAT, [], [value])


def rec_nodes():
    return [
        helper.make_node("ReduceMean", ["x"], ["mean"], axes=[1, 2], keepdims=0),   # [1, W]
        helper.make_node("Unsqueeze", ["mean", "axis2"], ["char"]),                 # [1, W, 1]
        helper.make_node("Mul", ["char", "zero"], ["zeros"]),
        helper.make_node("Add", ["zeros", "blank_score"], ["blank"]),
        helper.make_node("Add", ["zeros", "space_score"], ["space"]),
        helper.make_node("Concat", ["blank", "char", "space"], ["scores"], axis=2),  # [1, W, 3]
    ]


def rec_inits():
    return [helper.make_tensor("axis2", TensorProto.INT64, [1], [2]), const("zero", 0.0),
            const("blank_score", -0.5), const("space_score", -10.0)]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    def save(name, m):
        onnx.save(m, os.path.join(out, name))

    save("det_mean.onnx", model(
        [helper.make_node("ReduceMean", ["x"], ["map"], axes=[1], keepdims=1)], "map", [1, 1, "h", "w"],
        character=None))
    save("det_rank2.onnx", model(
        [helper.make_node("ReduceMean", ["x"], ["map"], axes=[0, 1], keepdims=0)], "map", ["h", "w"],
        character=None))
    save("rec_columns.onnx", model(rec_nodes(), "scores", [1, "w", 3], inits=rec_inits()))
    save("rec_rank2.onnx", model(
        [helper.make_node("ReduceMean", ["x"], ["mean"], axes=[1, 2], keepdims=0)], "mean", [1, "w"]))
    save("rec_int.onnx", model(
        rec_nodes() + [helper.make_node("Cast", ["scores"], ["ints"], to=TensorProto.INT64)],
        "ints", [1, "w", 3], elem=TensorProto.INT64, inits=rec_inits()))
    width16 = rec_nodes()
    width16.insert(1, helper.make_node("Reshape", ["wide", "shape16"], ["mean"]))
    width16[0] = helper.make_node("ReduceMean", ["x"], ["wide"], axes=[1, 2], keepdims=0)
    save("rec_width16.onnx", model(
        width16, "scores", [1, 16, 3],
        inits=rec_inits() + [helper.make_tensor("shape16", TensorProto.INT64, [2], [1, 16])]))
    for name, value in [("crlf", "a\r\nb\r\n"), ("lf", "a\nb"), ("blank_line", "a\n\nb\n"), ("none", None)]:
        save(f"rec_chars_{name}.onnx", model(rec_nodes(), "scores", [1, "w", 3], character=value,
                                             inits=rec_inits()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
