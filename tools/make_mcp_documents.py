#!/usr/bin/python3
"""Writes one document of the MCP server's integration tests.

usage: make_mcp_documents.py pdf|pdf-extras|docx|png|jpg OUT

Each holds the same lines of personal data (LINES below): a PDF with a text
layer (reportlab, invariant mode), the same PDF with a form field and a file
attachment (what a redacted copy warns about), a Word document (python-docx)
and a picture of black DejaVu Sans text on white for the OCR reader. The
output depends only on the arguments.
"""
import os
import subprocess
import sys
import tempfile

LINES = [
    "Alice Smith met Bob Jones of Acme Corp.",
    "Write to alice.smith@example.com today.",
    "Her SSN 078-05-1120 is on file.",
    "Nothing else to report.",
]


def make_pdf(out, form_field=False):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(out, pagesize=A4, pageCompression=0, invariant=1)
    c.setFont("Helvetica", 14)
    for i, line in enumerate(LINES):
        c.drawString(72, 760 - 24 * i, line)
    if form_field:
        c.acroForm.textfield(name="reviewer", value="Bob Jones", x=72, y=600, width=200, height=20)
    c.showPage()
    c.setFont("Helvetica", 14)
    c.drawString(72, 760, "A second page without findings.")
    c.showPage()
    c.save()


def make_pdf_extras(out):
    with tempfile.TemporaryDirectory() as scratch:
        plain = os.path.join(scratch, "form.pdf")
        make_pdf(plain, form_field=True)
        attachment = os.path.join(scratch, "contacts.txt")
        with open(attachment, "w", encoding="utf-8") as f:
            f.write("Alice Smith, alice.smith@example.com\n")
        subprocess.run(["qpdf", "--deterministic-id", plain, "--add-attachment", attachment,
                        "--creationdate=D:20240101000000Z", "--moddate=D:20240101000000Z", "--", out],
                       check=True)


def make_docx(out):
    import docx

    document = docx.Document()
    for line in LINES:
        document.add_paragraph(line)
    document.core_properties.author = "Alice Smith"
    # A fixed date keeps the file the same from run to run.
    import datetime
    fixed = datetime.datetime(2024, 1, 1)
    document.core_properties.created = fixed
    document.core_properties.modified = fixed
    document.core_properties.last_printed = fixed
    document.save(out)


def make_picture(out, kind):
    from PIL import Image, ImageDraw, ImageFont

    fnt = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 32)
    image = Image.new("RGB", (900, 60 + 56 * len(LINES)), "white")
    draw = ImageDraw.Draw(image)
    for i, line in enumerate(LINES):
        draw.text((40, 30 + 56 * i), line, font=fnt, fill="black")
    if kind == "png":
        image.save(out, format="PNG")
    else:
        image.save(out, format="JPEG", quality=95)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("pdf", "pdf-extras", "docx", "png", "jpg"):
        sys.stderr.write(__doc__)
        return 2
    kind, out = argv[1], argv[2]
    if kind == "pdf":
        make_pdf(out)
    elif kind == "pdf-extras":
        make_pdf_extras(out)
    elif kind == "docx":
        make_docx(out)
    else:
        make_picture(out, kind)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
