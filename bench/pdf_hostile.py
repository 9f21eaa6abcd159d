#!/usr/bin/python3
"""Hostile PDF files against the MCP server: each file of the table is made
(tools/make_hostile_pdfs.py, tools/make_bombs.py), detected and redacted on
one connection, and the answers, the server's peak memory and time printed.
With --before, a second server (say, one built from an older checkout) runs
the same files, for a before / after table. A server past 120 s or 4 GiB is
killed (the table says so). The servers run without the OCR models (pages
without text stay unread) unless --ocr is given: OCR of the long scans
takes minutes and measures nothing of the reading (bench/pdf_scans.py and
bench/ocr_bench.cpp measure those).

    /usr/bin/python3 bench/pdf_hostile.py [--program PATH] [--before PATH] [--only NAME] [--ocr]
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mcp_document_run  # noqa: E402

TOOLS = os.path.join(mcp_document_run.ROOT, "tools")

# name, tool, arguments after the output path
FILES = [
    ("scan-170-pages", "make_hostile_pdfs.py", ["scan", "170", "0"]),
    ("scan-25-shared", "make_hostile_pdfs.py", ["scan", "25", "1"]),
    ("tree-loop-1GiB", "make_hostile_pdfs.py", ["tree-loop", str(1 << 30)]),
    ("tree-30000-deep", "make_hostile_pdfs.py", ["tree-deep", "30000"]),
    ("tree-missing-kid", "make_hostile_pdfs.py", ["tree-missing"]),
    ("form-20MiB-x300", "make_hostile_pdfs.py", ["form-uses", str(20 << 20), "300", "0"]),
    ("forms-7-deep-x10", "make_hostile_pdfs.py", ["form-nest", "7", "10", "100"]),
    ("inline-split", "make_hostile_pdfs.py", ["inline-split", "16000", "24000", "1"]),
    ("field-1M-x40", "make_hostile_pdfs.py", ["field-widgets", "1000000", "40"]),
    ("field-1M-x2000", "make_hostile_pdfs.py", ["field-widgets", "1000000", "2000"]),
    ("flate-runlength-300MiB", "make_hostile_pdfs.py", ["run-length", str(300 << 20)]),
    ("undecodable-content", "make_hostile_pdfs.py", ["undecodable"]),
]


def make(tool, kind_and_numbers, out):
    kind, numbers = kind_and_numbers[0], kind_and_numbers[1:]
    subprocess.run(["/usr/bin/python3", os.path.join(TOOLS, tool), kind, out] + numbers, check=True)


def outcome(result):
    if result["killed"]:
        return f"killed past its {result['killed']} allowance"
    if result["status"] != 0:
        return f"server died (status {result['status']})"
    detect = (result["detect"] or "no answer").replace("\n", " ")
    redact = (result["redact"] or "no answer").replace("\n", " ")
    return f"detect: {detect[:90]} | redact: {redact[:110]}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=mcp_document_run.PROGRAM)
    parser.add_argument("--before")
    parser.add_argument("--only")
    parser.add_argument("--ocr", action="store_true")
    args = parser.parse_args()
    servers = ([("before", args.before)] if args.before else []) + [("after", args.program)]
    print(f"| file | size | server | peak MiB | seconds | answer |\n|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as scratch:
        models = mcp_document_run.MODELS
        if not args.ocr:
            models = os.path.join(scratch, "models")
            os.mkdir(models)
            for name in ("model_quint8.onnx", "tokenizer.json"):
                os.symlink(os.path.join(mcp_document_run.MODELS, name), os.path.join(models, name))
        for name, tool, arguments in FILES:
            if args.only and args.only not in name:
                continue
            path = os.path.join(scratch, name + ".pdf")
            make(tool, arguments, path)
            size = os.path.getsize(path)
            for label, program in servers:
                result = mcp_document_run.run(path, os.path.join(scratch, name + "-redacted.pdf"), program=program,
                                              models=models)
                print(f"| {name} | {size / 1024:.0f} KiB | {label} | {result['peak_mib']:.0f} | "
                      f"{result['seconds']:.1f} | {outcome(result)} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
