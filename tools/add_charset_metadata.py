#!/usr/bin/python3
"""Gives a PP-OCR recognition model its dictionary as the custom metadata
"character", one entry a line, which the OCR engine reads back at load time.

usage: add_charset_metadata.py MODEL.onnx KEYS.txt OUT.onnx
"""
import sys

import onnx


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    src, keys, dst = sys.argv[1:4]
    model = onnx.load(src)
    with open(keys, encoding="utf-8", newline="") as f:
        text = f.read()
    # Split at line feeds only: str.splitlines() would also split at \x0b,
    # \x1c, \x85 and \u2028, which are dictionary entries of their own.
    entries = text.rstrip("\n").split("\n")
    for prop in list(model.metadata_props):
        if prop.key == "character":
            model.metadata_props.remove(prop)
    entry = model.metadata_props.add()
    entry.key = "character"
    entry.value = "\n".join(entries)
    onnx.save(model, dst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
