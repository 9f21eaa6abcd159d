#!/usr/bin/python3
"""Rule scanner speed: ours against Python's `re`, over the same text, in one run.

Runs build/bench/rule_scanner_bench (scan_rules with every category over 10 MB
of generated mixed text), then the same fourteen patterns and validators with
Python's `re` over the same text, and prints both figures in MB/s with the
number of entities each found.

    /usr/bin/python3 bench/rule_scanner_vs_python.py [--bench PATH] [--runs N]
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

PATTERNS = {
    "P1": r"\b(\d{3})[- ](\d{2})[- ](\d{4})\b",
    "P2": r"\b\d{9}\b",
    "P3": r"\b\d(?:[ -]?\d){12,18}\b",
    "P4": r"\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]){11,30}\b",
    "P5": r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}",
    "P6": r"\+\d{1,3}[ .-]?\(?\d{1,4}\)?(?:[ .-]?\d{2,4}){2,4}",
    "P7": r"\(\d{3}\)[ .-]?\d{3}[ .-]?\d{4}\b",
    "P8": r"\b\d{3}[.-]\d{3}[.-]\d{4}\b",
    "P9": r"\b(?:\d{1,3}\.){3}\d{1,3}\b",
    "P10": r"\b(?:[0-9A-Fa-f]{1,4}:){2,7}[0-9A-Fa-f]{1,4}\b|\b(?:[0-9A-Fa-f]{1,4}:)+(?::[0-9A-Fa-f]{1,4})+\b",
    "P11": r"\b\d{1,2}/\d{1,2}/(?:\d{4}|\d{2})\b",
    "P12": r"\b\d{1,2}-\d{1,2}-\d{4}\b",
    "P13": r"\b(?:19|20)\d{2}-\d{2}-\d{2}\b",
    "P14": r"(?i)\b(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\.? \d{1,2}(?:st|nd|rd|th)?,? \d{4}\b|\b\d{1,2} (?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|jun(?:e)?|jul(?:y)?|aug(?:ust)?|sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?),? \d{4}\b",
}
COMPILED = {name: re.compile(p) for name, p in PATTERNS.items()}

IBAN_LENGTHS = [("AT", 20), ("BE", 16), ("CH", 21), ("CZ", 24), ("DE", 22), ("DK", 18), ("ES", 24),
                ("FI", 18), ("FR", 27), ("GB", 22), ("IE", 22), ("IT", 27), ("LU", 20), ("NL", 18),
                ("NO", 15), ("PL", 28), ("PT", 25), ("SE", 24)]
ASCII_DIGITS = frozenset("0123456789")
LOWER_ASCII = bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ", b"abcdefghijklmnopqrstuvwxyz")


def read_number(s):
    return int(s) if s and all(c in ASCII_DIGITS for c in s) else None


def has_context(text, start, words):
    # The 48 bytes before the match, from the first character boundary.
    window = text[max(0, start - 48):start].encode()[-48:].translate(LOWER_ASCII)
    window = window.decode("utf-8", "ignore")
    return any(w in window for w in words)


def ssn_ok(area, group, serial):
    a, g, s = read_number(area), read_number(group), read_number(serial)
    return None not in (a, g, s) and a != 0 and a != 666 and a < 900 and g != 0 and s != 0


def luhn_ok(m):
    digits = [int(c) for c in m if c in ASCII_DIGITS]
    if not 13 <= len(digits) <= 19:
        return False
    total = 0
    for i, d in enumerate(reversed(digits)):
        if i % 2 == 1:
            d *= 2
            if d > 9:
                d -= 9
        total += d
    return total % 10 == 0


def iban_ok(m):
    compact = m.replace(" ", "")
    for country, length in IBAN_LENGTHS:
        if compact.startswith(country):
            if len(compact) != length:
                return False
            break
    if not 15 <= len(compact) <= 34:
        return False
    r = 0
    for c in compact[4:] + compact[:4]:
        if c in ASCII_DIGITS:
            r = (r * 10 + ord(c) - 48) % 97
        elif "A" <= c <= "Z":
            r = (r * 100 + ord(c) - 55) % 97
        else:
            return False
    return r == 1


def routing_ok(text, start, m):
    if len(m.encode()) != 9 or not all(c in ASCII_DIGITS for c in m):
        return False
    d = [int(c) for c in m]
    if (3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5] + d[8])) % 10:
        return False
    prefix = 10 * d[0] + d[1]
    if not (prefix <= 12 or 21 <= prefix <= 32 or 61 <= prefix <= 72 or prefix == 80):
        return False
    return has_context(text, start, ("routing", "aba"))


def phone_ok(m):
    return 7 <= sum(1 for c in m if c in ASCII_DIGITS) <= 15


def ipv4_ok(m):
    return all((n := read_number(p)) is not None and n <= 255 for p in m.split("."))


def numeric_date_ok(m):
    parts = re.split(r"[-/]", m)
    a = read_number(parts[0]) if parts else None
    b = read_number(parts[1]) if len(parts) > 1 else None
    a = 99 if a is None else a
    b = 99 if b is None else b
    return a != 0 and ((a <= 12 and 1 <= b <= 31) or (a <= 31 and 1 <= b <= 12))


def scan(text):
    out = []

    def rule(pattern, label, category, confidence, accept):
        for m in COMPILED[pattern].finditer(text):
            if accept(m):
                out.append((m.start(), m.end(), m.group(), label, category, confidence))

    rule("P1", "ssn", "gov_id", 0.97, lambda m: ssn_ok(m.group(1), m.group(2), m.group(3)))
    rule("P2", "ssn", "gov_id", 0.85,
         lambda m: has_context(text, m.start(), ("ssn", "social security"))
         and ssn_ok(m.group()[0:3], m.group()[3:5], m.group()[5:9]))
    rule("P3", "credit_card", "financial", 0.99, lambda m: luhn_ok(m.group()))
    rule("P4", "iban", "financial", 0.99, lambda m: iban_ok(m.group()))
    rule("P2", "routing", "financial", 0.97, lambda m: routing_ok(text, m.start(), m.group()))
    rule("P5", "email", "email", 0.95, lambda m: True)
    rule("P6", "phone_intl", "phone", 0.90, lambda m: phone_ok(m.group()))
    rule("P7", "phone", "phone", 0.90, lambda m: phone_ok(m.group()))
    rule("P8", "phone", "phone", 0.90, lambda m: phone_ok(m.group()))
    rule("P9", "ipv4", "ip", 0.90, lambda m: ipv4_ok(m.group()))
    rule("P10", "ipv6", "ip", 0.85, lambda m: m.group().count(":") >= 2)
    rule("P11", "date", "date", 0.70, lambda m: numeric_date_ok(m.group()))
    rule("P12", "date", "date", 0.70, lambda m: numeric_date_ok(m.group()))
    rule("P13", "date", "date", 0.70, lambda m: True)
    rule("P14", "date", "date", 0.70, lambda m: True)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build", "bench", "rule_scanner_bench"))
    parser.add_argument("--runs", type=int, default=3, help="runs of each side; the fastest counts")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        text_path = os.path.join(tmp, "text.txt")
        subprocess.run([args.bench, "--write-text=" + text_path], check=True)
        with open(text_path, encoding="utf-8") as f:
            text = f.read()
        size_mb = len(text.encode()) / 1e6

        result = subprocess.run([args.bench, "--benchmark_format=json", f"--benchmark_repetitions={args.runs}"],
                                check=True, capture_output=True, text=True)
        runs = [b for b in json.loads(result.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
        ours_mbs = max(b["bytes_per_second"] for b in runs) / 1e6
        ours_entities = int(runs[0]["entities"])

    best = None
    for _ in range(args.runs):
        t0 = time.perf_counter()
        found = scan(text)
        elapsed = time.perf_counter() - t0
        best = elapsed if best is None else min(best, elapsed)
    python_mbs = size_mb / best

    print(f"text: {size_mb:.1f} MB, every category, one thread, fastest of {args.runs} runs each")
    print(f"scan_rules (PCRE2):    {ours_mbs:8.1f} MB/s   {ours_entities} entities")
    print(f"python3 re ({sys.version.split()[0]}): {python_mbs:8.1f} MB/s   {len(found)} entities")
    print(f"ratio: {ours_mbs / python_mbs:.1f}x")
    if ours_entities != len(found):
        print("warning: the two scanners found different numbers of entities")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
