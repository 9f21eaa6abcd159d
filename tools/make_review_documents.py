#!/usr/bin/python3
"""Writes the documents of the desktop page's window tests into a folder.

usage: make_review_documents.py OUT_DIR

letter.txt, letter.pdf (text layer), letter.docx and letter.png carry the
lines of make_mcp_documents.py; scan.pdf is the same picture as a PDF page
without any text layer, so its text comes from OCR; markup.txt holds markup
that must show as text. The output depends only on the argument.
"""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mcp_documents as docs  # noqa: E402

MARKUP = "<img src=x onerror=\"window.__pwned=1\"> Alice Smith <b>bold</b> &amp; <script>window.__pwned=2</script>\n"


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "letter.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(docs.LINES) + "\n")
    with open(os.path.join(out, "markup.txt"), "w", encoding="utf-8") as f:
        f.write(MARKUP)
    docs.make_pdf(os.path.join(out, "letter.pdf"))
    docs.make_docx(os.path.join(out, "letter.docx"))
    png = os.path.join(out, "letter.png")
    docs.make_picture(png, "png")
    Image.open(png).convert("RGB").save(os.path.join(out, "scan.pdf"), resolution=150.0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
