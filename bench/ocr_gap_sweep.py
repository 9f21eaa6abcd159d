#!/usr/bin/python3
"""Sweeps the word-gap rule of the OCR pipeline over picture sets.

Each picture is recognised once by bench/ocr_gap_sweep_bench (as ocr_image
reads it, first and second read), which records the places where a space
may be missing; every rule of the grid is then applied to those records and
the texts scored against the truth: personal strings read exactly, the
character error rate with and without spaces (the difference is what the
spaces cost), personal strings with a space put inside ("in"), and
personal strings whose words, or the words beside them, run together with
them ("run"). A string counts as read when it stands apart from its
neighbours, as the rules need it.

A rule puts a space back when the recognizer's score for it reaches S and
the widest run of ink-free columns between the two characters reaches
max(G x the box's height, min(R x the line's letter spacing, E x the
box's height)) (E = 0: no such bound), the letter
spacing being the median width of the ink-free runs between ink in the
line's box (most of them lie between the letters of a word; InkColumns);
or, with a second way (S2, R2), when the score reaches S2 and the gap
max(G x the box's height, R2 x the letter spacing), neither character being
a full stop, a hyphen or a one (S2 = 0: no second way).

usage: ocr_gap_sweep.py [--bench PATH] [--cpus 0-3] [--dumps DIR] SET...

  SET      folders made by tools/make_ocr_sweep_sets.py (any folder of
           scanNN.jpg / scanNN-clean.png pictures with .txt and .json)
  --dumps  where the recognition records are kept between runs
"""
import argparse
import itertools
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ocr_vs_tesseract import ROOT, edit_distance, normalise  # noqa: E402

SCORES = [0.02, 0.04, 0.08]
FRACTIONS = [0.08, 0.12, 0.15]
LETTER_FACTORS = [0, 2.0, 2.5, 3.0]
ENOUGH = [0, 0.3, 0.35]  # 0: no bound
SURE = [(0, 0), (0.06, 1.5), (0.08, 1.5), (0.08, 2.0), (0.1, 1.5)]  # (S2, R2); S2 = 0: none
NARROW = {".", "-", "1"}


def pictures_of(folder):
    names = sorted(f for f in os.listdir(folder) if f.startswith("scan") and (f.endswith(".jpg") or f.endswith("-clean.png")))
    return [os.path.join(folder, f) for f in names]


def records(bench, folder, cpus, dumps):
    """The recognition records of every picture of the folder, by path."""
    path = os.path.join(dumps, os.path.basename(os.path.normpath(folder)) + ".jsonl")
    if not os.path.exists(path):
        cmd = ["taskset", "-c", cpus, bench, os.path.join(ROOT, "spike/models/nuvrel")] + pictures_of(folder)
        out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
        with open(path, "w", encoding="utf-8") as f:
            f.write(out)
    pages = {}
    for line in open(path, encoding="utf-8"):
        record = json.loads(line)
        pages[record["page"]] = record["lines"]
    return pages


def line_text(line, score, fraction, factor, enough, sure):
    by_letters = factor * line["letter_gap"]
    if enough:
        by_letters = min(by_letters, enough * line["h"])
    least = max(fraction * line["h"], by_letters)
    sure_score, sure_factor = sure
    sure_least = max(fraction * line["h"], sure_factor * line["letter_gap"])
    chars = line["chars"]

    def spaced(before, s, gap):
        if s >= score and gap >= least:
            return True
        return (sure_score > 0 and s >= sure_score and gap >= sure_least and
                chars[before - 1] not in NARROW and chars[before] not in NARROW)

    spaces = {before for before, s, gap in line["gaps"] if spaced(before, s, gap)}
    return "".join((" " if i in spaces else "") + c for i, c in enumerate(chars))


def score_set(pages, truths, secrets, rule):
    found = inside = joined = errors = errors_ns = chars = chars_ns = total = 0
    for page, lines in pages.items():
        text = "\n".join(line_text(line, *rule) for line in lines)
        flat = " ".join(text.split())
        squeezed = flat.replace(" ", "")
        for secret in secrets[page]:
            total += 1
            # As the rules need it: apart from the words around it.
            if re.search(r"(^|\s)" + re.escape(secret) + r"($|\s|[.,:;])", flat):
                found += 1
                continue
            bare = secret.replace(" ", "")
            if secret in flat or " " in secret and bare in flat:
                joined += 1  # its neighbours, or its own groups, run together
            elif bare in squeezed:
                inside += 1  # a space put in where none is printed
        truth = truths[page]
        errors += edit_distance(normalise(text), normalise(truth))
        errors_ns += edit_distance(normalise(text, False), normalise(truth, False))
        chars += len(normalise(truth))
        chars_ns += len(normalise(truth, False))
    return found, total, inside, joined, 100 * errors / max(1, chars), 100 * errors_ns / max(1, chars_ns)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/bench/ocr_gap_sweep_bench"))
    ap.add_argument("--cpus", default="0-3")
    ap.add_argument("--dumps", default="/tmp/ocr-gap-sweep")
    ap.add_argument("sets", nargs="+")
    args = ap.parse_args()
    os.makedirs(args.dumps, exist_ok=True)

    groups = {}  # (kind, dpi) -> pages, truths, secrets
    for folder in args.sets:
        for page, lines in records(args.bench, folder, args.cpus, args.dumps).items():
            stem = os.path.splitext(page)[0]
            meta = json.load(open(stem + ".json", encoding="utf-8"))
            kind = "clean" if page.endswith("-clean.png") else "degraded"
            group = groups.setdefault((kind, meta.get("dpi", 200)), ({}, {}, {}))
            group[0][page] = lines
            group[1][page] = open(stem + ".txt", encoding="utf-8").read()
            group[2][page] = meta["personal"]

    keys = sorted(groups)
    print("rule (S, G, R, E, S2, R2)  " + "  ".join(f"{k[0]:>8} {k[1]} dpi: found  in  run  CER  CERns" for k in keys))
    rows = []
    for rule in itertools.product(SCORES, FRACTIONS, LETTER_FACTORS, ENOUGH, SURE):
        results = [score_set(*groups[k], rule) for k in keys]
        rows.append((rule, results))
        cells = "  ".join(f"{'':>14}{r[0]:4d}/{r[1]:<3d} {r[2]:3d} {r[3]:3d} {r[4]:5.2f} {r[5]:5.2f}" for r in results)
        print(f"{rule[0]:.2f} {rule[1]:.2f} {rule[2]:.1f} {rule[3]:.2f} {rule[4][0]:.2f} {rule[4][1]:.1f}  {cells}")
    best = max(rows, key=lambda row: (sum(r[0] for r in row[1]), -sum(r[4] for r in row[1])))
    print(f"most found: S {best[0][0]}, G {best[0][1]}, R {best[0][2]}, E {best[0][3]}, S2 {best[0][4][0]}, "
          f"R2 {best[0][4][1]}: {sum(r[0] for r in best[1])} of {sum(r[1] for r in best[1])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
