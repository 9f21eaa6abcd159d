#!/usr/bin/python3
"""Opening a Word document whose root element declares many namespaces.

Makes a 200-page document (tools/make_docx_fixtures.py), then copies of it
whose word/document.xml root declares 100,000 and 400,000 more prefixes
(after its own),
and opens each with build/bench/open_bench under /usr/bin/time: the time and
peak memory of each, against the plain document's. With --mcp SERVER, each
is also detected and redacted through that MCP server on one connection.

    /usr/bin/python3 bench/docx_namespaces.py [--program PATH] [--pages N] [--mcp SERVER]
                                              [--counts N ...]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, HERE := os.path.dirname(os.path.abspath(__file__)))
import mcp_document_run  # noqa: E402

ROOT = os.path.dirname(HERE)


def with_declarations(source, out, count):
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "word/document.xml" and count:
                extra = "".join(f' xmlns:n{k}="urn:nuvrel:bench:{k}"' for k in range(count)).encode()
                # After the root's own declarations: a lookup that scans
                # the bindings from the innermost passes them all first.
                root = re.search(rb"<w:document[^>]*", data)
                data = data[:root.end()] + extra + data[root.end():]
            zout.writestr(item, data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "bench", "open_bench"))
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--mcp")
    parser.add_argument("--counts", type=int, nargs="+", default=[0, 100000, 400000])
    args = parser.parse_args()
    print("| declarations | file KiB | open s | peak MiB | text bytes | MCP detect + redact s | MCP peak MiB |\n"
          "|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as scratch:
        plain = os.path.join(scratch, "plain.docx")
        subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools", "make_docx_fixtures.py"), "pages",
                        str(args.pages), plain], check=True)
        for count in args.counts:
            path = os.path.join(scratch, f"declared-{count}.docx")
            with_declarations(plain, path, count)
            run = subprocess.run(["/usr/bin/time", "-f", "peak_kib=%M", args.program, path], capture_output=True,
                                 text=True)
            row = run.stdout.splitlines()[-1].split()
            peak = int(re.search(r"peak_kib=(\d+)", run.stderr).group(1)) / 1024
            served = ("-", "-")
            if args.mcp:
                result = mcp_document_run.run(path, os.path.join(scratch, "redacted.docx"), program=args.mcp,
                                              timeout=900)
                ok = result["redact"] and result["redact"].startswith("Redacted") and not result["killed"]
                served = (f"{result['seconds']:.1f}" + ("" if ok else f" ({result['killed'] or 'failed'})"),
                          f"{result['peak_mib']:.0f}")
            print(f"| {count} | {os.path.getsize(path) / 1024:.0f} | {row[1]} | {peak:.0f} | {row[3]} | {served[0]} | "
                  f"{served[1]} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
