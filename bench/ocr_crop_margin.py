#!/usr/bin/python3
"""How the margin of the recognition crops changes what OCR reads.

Makes a picture set with tools/make_ocr_images.py, reads every picture
with the crops grown by each margin (bench/ocr_crop_margin_bench: one
detection a picture, then recognition once per margin) and prints, per
margin, the character error rate with and without spaces and the share of
personal strings (phone numbers, IBANs, card numbers, e-mail addresses,
digit runs, names, dates) read exactly; then the same split by face, size,
resolution and line spacing for the margins named by --detail.

usage: ocr_crop_margin.py [--set faces|pages] [--margins 0,0.1,0.2,0.25-3]
                          [--detail 0,0.2] [--cpus 0-3] [--bench PATH]

A margin is F[-P]: each crop grows above and below by F times its detection
box's height less P pixels.
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ocr_vs_tesseract import ROOT, edit_distance, make_set, normalise, personal_read  # noqa: E402


def score(records, truths, secrets):
    """CER with spaces, CER without, and the share of personal strings read exactly."""
    errors = chars = errors_ns = chars_ns = found = total = 0
    for page, text in records:
        errors += edit_distance(normalise(text), normalise(truths[page]))
        chars += len(normalise(truths[page]))
        errors_ns += edit_distance(normalise(text, False), normalise(truths[page], False))
        chars_ns += len(normalise(truths[page], False))
        hits = personal_read(text, secrets[page])
        found += hits
        total += len(secrets[page])
    return 100 * errors / max(1, chars), 100 * errors_ns / max(1, chars_ns), 100 * found / max(1, total), total


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--set", choices=["faces", "pages"], default="faces")
    ap.add_argument("--margins", default="0,0.1,0.15,0.2,0.25-3")
    ap.add_argument("--detail", default="")
    ap.add_argument("--cpus", default="0-3")
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/bench/ocr_crop_margin_bench"))
    ap.add_argument("--pictures", help="folder of the set (default: made in a temporary folder)")
    ap.add_argument("--keep", help="also write the texts read, one JSON object a line, to this file")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        pictures, truths, secrets, traits = make_set(args.set, args.pictures or tmp)
        print(f"{len(pictures)} pictures ({args.set}), {sum(map(len, secrets.values()))} personal strings; "
              f"CPUs {args.cpus}; load average {os.getloadavg()[0]:.1f}")
        out = subprocess.run(["taskset", "-c", args.cpus, args.bench, os.path.join(ROOT, "spike/models/nuvrel"),
                              args.margins] + pictures, check=True, capture_output=True, text=True).stdout
        if args.keep:
            with open(args.keep, "w", encoding="utf-8") as f:
                f.write(out)
        by_margin = collections.defaultdict(list)
        for line in out.splitlines():
            r = json.loads(line)
            key = f"{r['fraction']:g}" + (f"-{r['less']:g}" if r["less"] else "")
            by_margin[key].append((r["page"], r["text"]))
        print(f"{'margin':<12} {'CER':>7} {'no spaces':>10} {'personal exact':>15}")
        for key, records in by_margin.items():
            c, c_ns, share, _ = score(records, truths, secrets)
            print(f"{key:<12} {c:6.2f} % {c_ns:8.2f} % {share:13.1f} %")
        for key in filter(None, args.detail.split(",")):
            records = by_margin[key]
            print(f"\nmargin {key}, by trait:")
            for trait in sorted({t for page in traits.values() for t in page}):
                values = sorted({traits[p][trait] for p in traits}, key=str)
                for value in values:
                    part = [(p, t) for p, t in records if traits[p][trait] == value]
                    c, c_ns, share, total = score(part, truths, secrets)
                    print(f"  {trait:<8} {str(value):<18} CER {c:6.2f} %  no spaces {c_ns:6.2f} %  "
                          f"personal exact {share:5.1f} % of {total}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
