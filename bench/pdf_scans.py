#!/usr/bin/python3
"""Long colour scans: opened at flat memory, and checked in little time.

Makes one A4 page scanned at 300 dpi in colour (a JPEG of 2480 x 3508
pixels with lines of text), then PDF files that draw it once a page
(tools/make_hostile_pdfs.py scan): 25 and 500 pages with a picture object
each, and 25 and 4,000 pages whose pictures are all named in one resource
dictionary on the page tree's root. Each is opened with build/bench/open_bench
(as both programs open a PDF, without OCR) under /usr/bin/time, and checked
on its own (open_bench --check): the time and peak memory of each.

    /usr/bin/python3 bench/pdf_scans.py [--program PATH]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

FILES = [("25 pages", 25, 0), ("500 pages", 500, 0), ("25 pages, shared resources", 25, 1),
         ("4,000 pages, shared resources", 4000, 1)]


def scanned_page(path):
    page = Image.new("RGB", (2480, 3508), (246, 242, 232))
    draw = ImageDraw.Draw(page)
    for line in range(60):
        y = 200 + line * 52
        draw.text((200, y), f"Line {line}: Jane Doe, 12 Main Street, call 555-0100, jane.doe@example.com",
                  fill=(20, 20, 40))
        draw.line((200, y + 30, 2280, y + 30), fill=(200, 190, 180), width=2)
    page.save(path, quality=80)


def measured(argv):
    run = subprocess.run(["/usr/bin/time", "-f", "peak_kib=%M", *argv], capture_output=True, text=True)
    peak = int(re.search(r"peak_kib=(\d+)", run.stderr).group(1)) / 1024
    fields = run.stdout.splitlines()[-1].split()
    return fields, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bench", "open_bench"))
    args = parser.parse_args()
    print("| file | MiB | check s | check peak MiB | open s | open peak MiB | pages | refusal |\n"
          "|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as scratch:
        jpeg = os.path.join(scratch, "page.jpg")
        scanned_page(jpeg)
        for name, pages, shared in FILES:
            path = os.path.join(scratch, f"scan-{pages}-{shared}.pdf")
            subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools", "make_hostile_pdfs.py"), "scan", path,
                            str(pages), str(shared), jpeg], check=True)
            check, check_peak = measured([args.program, "--check", path])
            opened, open_peak = measured([args.program, path])
            refusal = " ".join(opened[4:])
            print(f"| {name} | {os.path.getsize(path) / 1048576:.0f} | {check[1]} | {check_peak:.0f} | {opened[1]} | "
                  f"{open_peak:.0f} | {opened[2]} | {refusal} |", flush=True)
            os.remove(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
