#!/usr/bin/python3
"""Real PDF manuals through the MCP server: fetches, on demand, the .deb
files of a few Debian documentation packages with `apt-get download` into a
cache folder, extracts their PDFs (dpkg-deb -x), and detects and redacts
each PDF on one connection of the server, printing per file its pages, the
outcome (read, refused by a limit, failed), the server's peak memory and
time. Not a test: it needs the network once, and hours for the whole set.

    /usr/bin/python3 bench/pdf_corpus.py [--cache DIR] [--packages P ...]
                                         [--sample N] [--program PATH] [--timeout S]
                                         [--models DIR]

--sample N takes N files spread evenly over the set sorted by size (the
smallest and the largest among them).
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mcp_document_run  # noqa: E402

PACKAGES = ["octave-doc", "gnuplot-doc", "texlive-latex-base-doc"]
# What the opening says when a limit refuses a file (core/pdf/pdf_stream_limit.h
# and the page tree's walk).
LIMIT_WORDS = ("the limit for one", "page tree", "forms nest", "draws itself", "cannot be decoded",
               "cannot follow", "names more than", "renderer counts", "cannot be loaded by the renderer",
               "cannot be checked", "form fields show more than")


def fetch(cache, packages):
    """The PDFs of PACKAGES, extracted under CACHE (fetched when missing)."""
    os.makedirs(cache, exist_ok=True)
    files = []
    for package in packages:
        debs = glob.glob(os.path.join(cache, package + "_*.deb"))
        if not debs:
            subprocess.run(["apt-get", "download", package], cwd=cache, check=True)
            debs = glob.glob(os.path.join(cache, package + "_*.deb"))
        target = os.path.join(cache, "extracted", package)
        if not os.path.isdir(target):
            os.makedirs(target)
            subprocess.run(["dpkg-deb", "-x", debs[0], target], check=True)
        for root, _, names in os.walk(target):
            files += [(package, os.path.join(root, n)) for n in names if n.lower().endswith(".pdf")]
    return files


def pages_of(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    found = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(found.group(1)) if found else 0


def sample(files, count):
    files = sorted(files, key=lambda f: os.path.getsize(f[1]))
    if count <= 0 or count >= len(files):
        return files
    step = (len(files) - 1) / (count - 1) if count > 1 else 0
    return [files[round(i * step)] for i in range(count)]


def classify(result):
    if result["killed"]:
        return f"failed: killed past its {result['killed']} allowance"
    if result["status"] != 0:
        return f"failed: server died (status {result['status']})"
    for answer in (result["detect"], result["redact"]):
        if answer is None or answer.startswith(("tool error", "error")):
            text = (answer or "no answer").replace("\n", " ")
            kind = "REFUSED" if any(w in text for w in LIMIT_WORDS) else "failed"
            return f"{kind}: {text[:160]}"
    return "read: " + result["redact"].splitlines()[0][:60]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.expanduser("~/.cache/nuvrel-pdf-corpus"))
    parser.add_argument("--packages", nargs="+", default=PACKAGES)
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--program", default=mcp_document_run.PROGRAM)
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--models", default=mcp_document_run.MODELS)
    args = parser.parse_args()
    files = sample(fetch(args.cache, args.packages), args.sample)
    print(f"{len(files)} files\n")
    print("| package | file | KiB | pages | outcome | peak MiB | seconds |\n|---|---|---|---|---|---|---|")
    counts = {}
    with tempfile.TemporaryDirectory() as scratch:
        for package, path in files:
            result = mcp_document_run.run(path, os.path.join(scratch, "redacted.pdf"), program=args.program,
                                          models=args.models, timeout=args.timeout, memory_cap_mib=8192)
            outcome = classify(result)
            kind = outcome.split(":")[0]
            counts[kind] = counts.get(kind, 0) + 1
            print(f"| {package} | {os.path.basename(path)} | {os.path.getsize(path) / 1024:.0f} | {pages_of(path)} | "
                  f"{outcome} | {result['peak_mib']:.0f} | {result['seconds']:.1f} |", flush=True)
    print("\n" + ", ".join(f"{k}: {v}" for k, v in sorted(counts.items())))
    return 1 if counts.get("REFUSED") else 0


if __name__ == "__main__":
    sys.exit(main())
