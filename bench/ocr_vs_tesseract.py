#!/usr/bin/python3
"""OCR quality and speed, side by side with tesseract, on the same pictures.

Makes a picture set with tools/make_ocr_images.py (with its true text and
the personal strings printed on it), reads every picture with this
project's OCR (bench/ocr_bench: decoding and OCR as an image document is
opened) and with tesseract (Debian's tesseract-ocr), both confined to the
same CPUs, and prints for each: the character error rate against the
truth with and without spaces, the share of personal strings read exactly,
seconds per picture (wall and CPU time) and peak memory. For the scanned
sets it also prints how many personal strings the MCP server's detect_pii
finds: in our reading of the pictures, in our reading of the same pictures
put into one scanned PDF, and in tesseract's text saved as a .txt file (so
that the same rules judge both readers).

Each picture is read by a whole process of each reader in turn, model
loading included, as a user would run them; tesseract with its own
defaults. Our figures after the first page come from one more run that
reads all pictures in one process.

usage: ocr_vs_tesseract.py [--bench PATH] [--mcp PATH] [--cpus 0-3]
                           [--set pages|faces|degraded|scans]
                           [--pictures DIR] [--count N] [--tesseract-threads N]

  --bench     the ocr_bench program (default: build/bench/ocr_bench)
  --mcp       the MCP server (default: build/mcp/nuvrel-mcp)
  --cpus      CPUs both readers may run on (taskset list; default 0-3)
  --set       pages: 20 letter pages at 200 dpi, 40 lines each (default);
              faces: 120 blocks in four faces, 8 to 16 pt, 150 to 300 dpi;
              degraded: 3 letter pages of personal data as scanned (turned,
              blurred, grey noisy paper, JPEG 75), pictures and PDF;
              scans: the same pages clean, as PNG files and as a PDF
  --pictures  where the set is made (default: a temporary folder); a folder
              made by tools/make_ocr_sweep_sets.py is read as it is with
              --set degraded or --set scans
  --count     read only the first N pictures
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import statistics
import time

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


def run_process(argv, env=None):
    """Runs one whole process; its standard output, wall and CPU seconds and peak memory (KiB)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {' '.join(argv)}")
    return out, seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def read_each_page(bench, pages, cpus, tesseract_threads=0):
    """Each page read by a process of its own, ours then tesseract's, so
    that both meet the same moment's machine load; model loading and the
    first page's start-up are inside each figure, as a user meets them.
    Tesseract runs as a user runs it: its own defaults (language eng,
    its thread pool) on the same processors."""
    ours, theirs = [], []
    for page in pages:
        out, seconds, cpu, peak = run_process(["taskset", "-c", cpus, bench, os.path.join(ROOT, "spike/models/nuvrel"), page])
        record = json.loads(out.splitlines()[0])
        ours.append({"page": page, "seconds": seconds, "cpu_seconds": cpu, "peak": peak, "text": record["text"]})
        env = dict(os.environ, OMP_THREAD_LIMIT=str(tesseract_threads)) if tesseract_threads else None
        out, seconds, cpu, peak = run_process(["taskset", "-c", cpus, "tesseract", page, "-"], env)
        theirs.append({"page": page, "seconds": seconds, "cpu_seconds": cpu, "peak": peak, "text": out})
    return ours, theirs


def read_in_one_process(bench, pages, cpus):
    """All pages read by one process of ours: the per-page figures after the first."""
    cmd = ["taskset", "-c", cpus, bench, os.path.join(ROOT, "spike/models/nuvrel")] + pages
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    records = [json.loads(line) for line in out.splitlines() if line.strip()]
    return records[:-1], records[-1]


def personal_read(text, secrets):
    """How many of the personal strings appear exactly in the text (white space runs made one)."""
    flat = " ".join(text.split())
    return sum(1 for secret in secrets if " ".join(secret.split()) in flat)


def make_set(kind, folder):
    """The pictures of a set (made when missing), their truth texts,
    personal strings and traits, keyed by picture path."""
    tool = os.path.join(ROOT, "tools/make_ocr_images.py")
    if kind in ("degraded", "scans"):
        if not os.path.exists(os.path.join(folder, "scans.pdf")):
            subprocess.run(["/usr/bin/python3", tool, "degraded", folder], check=True)
        # Every page of the folder: the committed generator makes three, the
        # sweep sets of tools/make_ocr_sweep_sets.py one a face.
        suffix = ".jpg" if kind == "degraded" else "-clean.png"
        pictures = sorted(os.path.join(folder, f) for f in os.listdir(folder)
                          if f.startswith("scan") and f.endswith(suffix) and f[4:-len(suffix)].isdigit())
    elif kind == "pages":
        if not os.path.exists(os.path.join(folder, "page20.json")):
            subprocess.run(["/usr/bin/python3", tool, "pages", folder], check=True)
        pictures = [os.path.join(folder, f"page{i:02d}.png") for i in range(1, 21)]
    else:
        if not os.path.exists(os.path.join(folder, "liberation-serif-16pt-300dpi-loose.json")):
            subprocess.run(["/usr/bin/python3", tool, "faces", folder], check=True)
        pictures = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".png"))
    truths, secrets, traits = {}, {}, {}
    for p in pictures:
        stem = os.path.splitext(p)[0]
        truths[p] = open(stem + ".txt", encoding="utf-8").read()
        meta = json.load(open(stem + ".json", encoding="utf-8"))
        secrets[p] = meta.pop("personal")
        traits[p] = meta
    return pictures, truths, secrets, traits


def scanned_pdf(kind, folder):
    return os.path.join(folder, "scans.pdf" if kind == "degraded" else "scans-clean.pdf")


def read_pdf(bench, pdf, cpus, pages):
    """Our reading of a scanned PDF by one whole process: its text and seconds per page."""
    out, seconds, cpu, _ = run_process(["taskset", "-c", cpus, bench, os.path.join(ROOT, "spike/models/nuvrel"), pdf])
    record = json.loads(out.splitlines()[0])
    return record["text"], seconds / pages, cpu / pages


def detect_pii(mcp, paths):
    """The texts of the entities detect_pii finds in each file, by one server."""
    env = dict(os.environ, NUVREL_MODEL_DIR=os.path.join(ROOT, "spike/models/nuvrel"))
    requests = "".join(json.dumps({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                                   "params": {"name": "detect_pii", "arguments": {"path": p}}}) + "\n"
                       for i, p in enumerate(paths))
    out = subprocess.run([mcp], input=requests, capture_output=True, text=True, env=env, check=True).stdout
    found = {}
    for line in out.splitlines():
        answer = json.loads(line)
        result = answer.get("result", {})
        text = "".join(c.get("text", "") for c in result.get("content", []))
        if result.get("isError"):
            raise SystemExit(f"detect_pii failed on {paths[answer['id'] - 1]}: {text}")
        found[paths[answer["id"] - 1]] = [e["text"] for e in json.loads(text)]
    return found


def personal_found(entities, secrets):
    """How many personal strings lie whole inside a detected entity (white space aside)."""
    flat = ["".join(e.split()) for e in entities]
    return sum(1 for s in secrets if any("".join(s.split()) in e for e in flat))


def report_detection(args, kind, folder, pages, truths, secrets, theirs, scratch):
    """Personal strings found by detect_pii in each reader's output."""
    total = sum(len(secrets[p]) for p in pages)
    tesseract_texts = []
    for r in theirs:
        path = os.path.join(scratch, os.path.basename(r["page"]) + ".tesseract.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(r["text"])
        tesseract_texts.append(path)
    pdf = scanned_pdf(kind, folder)
    found = detect_pii(args.mcp, pages + [pdf] + tesseract_texts)
    pictures = sum(personal_found(found[p], secrets[p]) for p in pages)
    in_pdf = personal_found(found[pdf], [s for p in pages for s in secrets[p]])
    by_tesseract = sum(personal_found(found[t], secrets[p]) for t, p in zip(tesseract_texts, pages))
    pdf_text, pdf_seconds, pdf_cpu = read_pdf(args.bench, pdf, args.cpus, len(pages))
    flat = " ".join(pdf_text.split())
    pdf_exact = sum(1 for p in pages for s in secrets[p] if " ".join(s.split()) in flat)
    truth = "".join(truths[p] for p in pages)
    pdf_cer = 100 * edit_distance(normalise(pdf_text), normalise(truth)) / max(1, len(normalise(truth)))
    print(f"{'PP-OCR, scanned PDF (one process)':<34} CER {pdf_cer:5.2f} %  personal exact "
          f"{100 * pdf_exact / max(1, total):5.1f} % of {total}")
    print(f"{'':<34} s/page {pdf_seconds:6.3f}  CPU s/page {pdf_cpu:6.3f}   [model load and first page inside]")
    print(f"detect_pii finds, of {total} personal strings: ours from the pictures {pictures}, "
          f"ours from the scanned PDF {in_pdf}, tesseract's text {by_tesseract}")


def summarise(name, results, truths, secrets, peak_kib, extra=""):
    secs = [r["seconds"] for r in results]
    cpu = [r["cpu_seconds"] for r in results]
    chars = sum(len(normalise(truths[r["page"]])) for r in results)
    chars_ns = sum(len(normalise(truths[r["page"]], False)) for r in results)
    errors = sum(edit_distance(normalise(r["text"]), normalise(truths[r["page"]])) for r in results)
    errors_ns = sum(edit_distance(normalise(r["text"], False), normalise(truths[r["page"]], False)) for r in results)
    found = sum(personal_read(r["text"], secrets[r["page"]]) for r in results)
    total = sum(len(secrets[r["page"]]) for r in results)
    print(f"{name:<34} CER {100 * errors / chars:5.2f} %  without spaces {100 * errors_ns / chars_ns:5.2f} %  "
          f"personal exact {100 * found / max(1, total):5.1f} % of {total}")
    print(f"{'':<34} s/page median {statistics.median(secs):6.3f}  mean {sum(secs) / len(secs):6.3f}  "
          f"max {max(secs):6.3f}  CPU s/page {sum(cpu) / len(cpu):6.3f}  peak memory {peak_kib / 1024:6.1f} MiB{extra}")
    rates = [cer(r["text"], truths[r["page"]]) for r in results]
    worst = max(range(len(rates)), key=lambda i: rates[i])
    print(f"{'':<34} worst page {os.path.basename(results[worst]['page'])}: CER {100 * rates[worst]:.2f} %")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/bench/ocr_bench"))
    ap.add_argument("--mcp", default=os.path.join(ROOT, "build/mcp/nuvrel-mcp"))
    ap.add_argument("--cpus", default="0-3")
    ap.add_argument("--set", choices=["pages", "faces", "degraded", "scans"], default="pages")
    ap.add_argument("--pictures", help="folder of the set (default: made in a temporary folder)")
    ap.add_argument("--count", type=int, default=0, help="read only the first N pictures")
    ap.add_argument("--tesseract-threads", type=int, default=0,
                    help="limit tesseract's OpenMP threads (OMP_THREAD_LIMIT): on a machine busier than its "
                         "processors its spinning threads can take minutes a page")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        folder = args.pictures or tmp
        pages, truths, secrets, _ = make_set(args.set, folder)
        if args.count:
            pages = pages[:args.count]
        print(f"{len(pages)} pictures ({args.set}); CPUs {args.cpus}; "
              f"load average before: {os.getloadavg()[0]:.1f}")

        ours, theirs = read_each_page(args.bench, pages, args.cpus, args.tesseract_threads)
        steady, summary = read_in_one_process(args.bench, pages, args.cpus)
        summarise("PP-OCR, one process a page", ours, truths, secrets, max(r["peak"] for r in ours),
                  "   [model load and first page inside]")
        summarise("PP-OCR, all pages in one process", steady, truths, secrets, summary["peak_rss_kib"],
                  f"   [page time only; {summary['threads']} threads; model load {summary['load_seconds']:.2f} s]")
        summarise("tesseract 5, one process a page", theirs, truths, secrets, max(r["peak"] for r in theirs),
                  "   [its own defaults]")
        ratio = statistics.median(r["seconds"] for r in ours) / statistics.median(r["seconds"] for r in theirs)
        ratio_cpu = sum(r["cpu_seconds"] for r in ours) / sum(r["cpu_seconds"] for r in theirs)
        print(f"ours / tesseract, one process a page: wall {ratio:.2f}x (medians), CPU {ratio_cpu:.2f}x")
        if args.set in ("degraded", "scans"):
            scratch = os.path.join(tmp, "tesseract")
            os.makedirs(scratch, exist_ok=True)
            report_detection(args, args.set, folder, pages, truths, secrets, theirs, scratch)
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
