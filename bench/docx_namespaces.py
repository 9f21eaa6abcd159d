#!/usr/bin/python3
"""Opening a Word document whose root element declares many namespaces.

Makes a 200-page document (tools/make_docx_fixtures.py), then copies of it
whose word/document.xml root declares 100,000 and 400,000 more prefixes,
and opens each with build/bench/open_bench under /usr/bin/time: the time and
peak memory of each, against the plain document's.

    /usr/bin/python3 bench/docx_namespaces.py [--program PATH] [--pages N]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def with_declarations(source, out, count):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "word/document.xml" and count:
                extra = "".join(f' xmlns:n{k}="urn:nuvrel:bench:{k}"' for k in range(count)).encode()
                data = re.sub(rb"<w:document", b"<w:document" + extra, data, count=1)
            zout.writestr(item, data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bench", "open_bench"))
    parser.add_argument("--pages", type=int, default=200)
    args = parser.parse_args()
    print("| declarations | file KiB | open s | peak MiB | text bytes |\n|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as scratch:
        plain = os.path.join(scratch, "plain.docx")
        subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools", "make_docx_fixtures.py"), "pages",
                        str(args.pages), plain], check=True)
        for count in (0, 100000, 400000):
            path = os.path.join(scratch, f"declared-{count}.docx")
            with_declarations(plain, path, count)
            run = subprocess.run(["/usr/bin/time", "-f", "peak_kib=%M", args.program, path], capture_output=True,
                                 text=True)
            row = run.stdout.splitlines()[-1].split()
            peak = int(re.search(r"peak_kib=(\d+)", run.stderr).group(1)) / 1024
            print(f"| {count} | {os.path.getsize(path) / 1024:.0f} | {row[1]} | {peak:.0f} | {row[3]} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
