#!/usr/bin/python3
"""OCR quality and speed, side by side with tesseract, on the same pages.

Renders 20 letter pages at 200 dpi (about 40 lines each, with their true
text) with tools/make_ocr_images.py, reads them with this project's OCR
(bench/ocr_bench: decoding and OCR as an image document is opened) and with
tesseract (Debian's tesseract-ocr, English), both limited to the same CPUs,
and prints for each: the character error rate against the rendered truth,
seconds per page (wall and CPU time) and peak memory.

usage: ocr_vs_tesseract.py [--bench PATH] [--cpus 0-3] [--pages DIR] [--count N]

  --bench    the ocr_bench program (default: build/bench/ocr_bench)
  --cpus     CPUs both readers may run on (taskset list; default 0-3); our
             engine sizes its threads by them, tesseract gets
             OMP_THREAD_LIMIT set to their number
  --pages    where the pages are made (default: a temporary folder)
  --count    read only the first N pages (default 20)

Both readers' worker threads wait passively (OMP_WAIT_POLICY=PASSIVE for
tesseract's OpenMP), so that a busy machine slows them down rather than
turning their spinning into the figure.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time
import unicodedata

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def normalise(text, keep_spaces=True):
    """Lines stripped, empty lines dropped, runs of white space made one."""
    lines = [" ".join(line.split()) for line in text.splitlines()]
    lines = [line for line in lines if line]
    joined = "\n".join(lines)
    return joined if keep_spaces else joined.replace(" ", "")


def edit_distance(a, b):
    """Levenshtein distance over code points, one numpy row at a time."""
    if not a:
        return len(b)
    if not b:
        return len(a)
    bv = np.frombuffer(b.encode("utf-32-le"), dtype=np.uint32)
    ramp = np.arange(len(b) + 1, dtype=np.int64)
    row = ramp.copy()
    for i, ch in enumerate(a, 1):
        sub = row[:-1] + (bv != ord(ch))
        cand = np.empty_like(row)
        cand[0] = i
        cand[1:] = np.minimum(row[1:] + 1, sub)
        # insertions: row[j] = min over k <= j of cand[k] + (j - k)
        row = np.minimum.accumulate(cand - ramp) + ramp
    return int(row[-1])


def cer(hypothesis, truth, keep_spaces=True):
    h, t = normalise(hypothesis, keep_spaces), normalise(truth, keep_spaces)
    return edit_distance(h, t) / max(1, len(t))


def run_ours(bench, pages, cpus):
    cmd = ["taskset", "-c", cpus, bench, os.path.join(ROOT, "spike/models/nuvrel")] + pages
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    records = [json.loads(line) for line in out.splitlines() if line.strip()]
    return records[:-1], records[-1]


def run_tesseract(pages, cpus):
    env = dict(os.environ, OMP_THREAD_LIMIT=str(cpu_count(cpus)), OMP_WAIT_POLICY="PASSIVE")
    results = []
    peak = 0
    for page in pages:
        start = time.monotonic()
        proc = subprocess.Popen(["taskset", "-c", cpus, "tesseract", page, "-", "-l", "eng"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
        text = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.monotonic() - start
        if proc.returncode != 0:
            raise SystemExit(f"tesseract failed on {page}")
        peak = max(peak, usage.ru_maxrss)
        results.append({"page": page, "seconds": seconds, "cpu_seconds": usage.ru_utime + usage.ru_stime,
                        "text": text})
    return results, peak


def cpu_count(cpus):
    n = 0
    for part in cpus.split(","):
        lo, _, hi = part.partition("-")
        n += int(hi or lo) - int(lo) + 1
    return n


def summarise(name, results, truths, peak_kib, extra=""):
    secs = [r["seconds"] for r in results]
    cpu = [r["cpu_seconds"] for r in results]
    rates = [cer(r["text"], t) for r, t in zip(results, truths)]
    rates_ns = [cer(r["text"], t, keep_spaces=False) for r, t in zip(results, truths)]
    chars = sum(len(normalise(t)) for t in truths)
    errors = sum(edit_distance(normalise(r["text"]), normalise(t)) for r, t in zip(results, truths))
    errors_ns = sum(edit_distance(normalise(r["text"], False), normalise(t, False)) for r, t in zip(results, truths))
    chars_ns = sum(len(normalise(t, False)) for t in truths)
    print(f"{name:<22} CER {100 * errors / chars:6.2f} %   CER without spaces {100 * errors_ns / chars_ns:6.2f} %   "
          f"s/page mean {sum(secs) / len(secs):6.3f}  max {max(secs):6.3f}  CPU s/page {sum(cpu) / len(cpu):6.3f}   peak memory {peak_kib / 1024:7.1f} MiB{extra}")
    worst = max(range(len(rates)), key=lambda i: rates[i])
    print(f"{'':<22} worst page {os.path.basename(results[worst]['page'])}: CER {100 * rates[worst]:.2f} % "
          f"({100 * rates_ns[worst]:.2f} % without spaces)")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/bench/ocr_bench"))
    ap.add_argument("--cpus", default="0-3")
    ap.add_argument("--pages")
    ap.add_argument("--count", type=int, default=20)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        folder = args.pages or tmp
        if not os.path.exists(os.path.join(folder, "page20.png")):
            subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools/make_ocr_images.py"), "pages", folder],
                           check=True)
        pages = [os.path.join(folder, f"page{i:02d}.png") for i in range(1, args.count + 1)]
        truths = [open(p[:-4] + ".txt", encoding="utf-8").read() for p in pages]
        lines = sum(len(normalise(t).splitlines()) for t in truths)
        print(f"{len(pages)} pages, 1700 x 2200 pixels (letter at 200 dpi), {lines / len(pages):.0f} lines a page; "
              f"CPUs {args.cpus}; "
              f"load average before: {os.getloadavg()[0]:.1f}")

        ours, summary = run_ours(args.bench, pages, args.cpus)
        theirs, peak = run_tesseract(pages, args.cpus)
        summarise("PP-OCR (this project)", ours, truths, summary["peak_rss_kib"],
                  f"   [{summary['threads']} threads; model load {summary['load_seconds']:.2f} s]")
        summarise("tesseract 5 (eng)", theirs, truths, peak, "   [one process per page, load included]")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
