#!/usr/bin/python3
"""Writes the PDF fixtures of the PDF reader and writer tests into a folder.

Usage: make_pdf_fixtures.py OUT_DIR            the test fixtures
       make_pdf_fixtures.py --bench OUT_DIR    the 20-page benchmark document
       make_pdf_fixtures.py --bench-long OUT_DIR
                                               1,000 pages of the same kind
       make_pdf_fixtures.py --bench-scanned OUT_DIR
                                               a 10-page scan of the same kind
                                               of text, without a text layer

Every file is deterministic (reportlab's invariant mode, fixed dates, fixed
IDs) and small. The texts and positions below are what the tests expect;
change them together.
"""
import os
import subprocess
import sys

from reportlab.lib.pagesizes import A4, letter
from reportlab.pdfgen import canvas

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def new_canvas(path, size=A4, **kw):
    c = canvas.Canvas(path, pagesize=size, pageCompression=0, invariant=1, **kw)
    c.setFont("Helvetica", 14)
    return c


def lines_page(c, lines, x=72, top=760, step=24):
    c.setFont("Helvetica", 14)
    for i, text in enumerate(lines):
        c.drawString(x, top - i * step, text)


# The main text document: four pages, document information, an internal
# link from page 0 to page 2 and a named destination on page 2.
TEXT_PAGES = [
    ["Page one: Jane Doe lives here.", "See the page with the number.", "Contact jane.doe@example.com today.",
     "Last words Rosalind Quist"],
    ["Kestrel Avenue starts page two.", "Nothing secret on this page."],
    ["SSN 078-05-1120 belongs to Jane.", "Phone 555-0142 after hours."],
    ["Closing page four."],
]


def text_pdf(path):
    c = new_canvas(path)
    c.setTitle("Secret Title Jane Doe")
    c.setAuthor("Jane Doe")
    c.setSubject("Private notes")
    for i, lines in enumerate(TEXT_PAGES):
        if i == 2:
            c.bookmarkPage("ssn_page")
        lines_page(c, lines)
        if i == 0:
            c.linkRect("", "ssn_page", (72, 730, 300, 750), relative=0)
        c.showPage()
    c.save()


def pages_pdf(path, pages, size=A4, top=760, x=72):
    c = new_canvas(path, size)
    for lines in pages:
        if lines:
            lines_page(c, lines, x=x, top=top)
        c.showPage()
    c.save()


def form_pdf(path):
    c = new_canvas(path)
    lines_page(c, ["Form page with a field below.", "Applicant Jane Doe"])
    c.acroForm.textfield(name="ssn", value="078-05-1120", x=72, y=600, width=220, height=30,
                         fontName="Helvetica", fontSize=14, borderWidth=1)
    c.showPage()
    lines_page(c, ["Second form page."])
    c.showPage()
    c.save()


def rotated_pdf(path):
    # User space is landscape; the page is shown turned to portrait.
    c = new_canvas(path, (841.89, 595.28))
    c.setPageRotation(90)
    lines_page(c, ["Rotated page holds 078-05-1120 here.", "Keep this line visible."], top=500)
    c.showPage()
    c.save()


def cropped_pdf(path):
    c = new_canvas(path)
    c.setCropBox((50, 100, 545, 800))
    lines_page(c, ["Cropped page holds 078-05-1120 here.", "Keep this line visible."])
    c.showPage()
    c.save()


def cairo_pdf(path):
    import cairo
    surface = cairo.PDFSurface(path, 595, 842)
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2024-01-01T00:00:00Z")
    surface.set_metadata(cairo.PDFMetadata.TITLE, "Cairo Jane Doe")
    ctx = cairo.Context(surface)
    ctx.select_font_face("DejaVu Sans")
    ctx.set_font_size(16)
    for text in ["Café: Jane Doe", "Cairo page two: 555-0142"]:
        ctx.move_to(72, 100)
        ctx.show_text(text)
        ctx.show_page()
    surface.finish()


def scan_image(text_lines):
    from PIL import Image, ImageDraw, ImageFont
    image = Image.new("RGB", (1240, 500), "white")
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, 48)
    for i, line in enumerate(text_lines):
        draw.text((80, 80 + i * 120), line, fill="black", font=font)
    return image


SCAN_LINES = ["Scanned: SSN 078-05-1120", "Keep this line"]


def scanned_pdf(path):
    # An image-only page: PDFium finds no text on it.
    scan_image(SCAN_LINES).save(path, resolution=150)


# A scanned letter at 200 dpi: e-mail addresses in four sizes, at the start,
# in the middle and at the end of a line. Each line is drawn in three pieces
# at the widths the font gives them, so the ink boxes written beside it for
# each address and the words before and after it are exactly where they
# were drawn.
LETTER_SIZES = [22, 30, 36, 44]
LETTER_PLACES = [("", " wrote to us on Monday"), ("Please write to ", " before noon"), ("Questions go to ", "")]
LETTER_NAMES = ["h.tanaka", "m.kowalski", "j.okafor", "o.brandt"]
LETTER_DOMAINS = ["example.com", "example.org", "mail.example.net"]


def scanned_letter(pdf_path, json_path):
    import json
    from PIL import Image, ImageDraw, ImageFont
    image = Image.new("RGB", (1700, 1000), "white")
    draw = ImageDraw.Draw(image)
    addresses = []
    y = 80
    for i, size in enumerate(LETTER_SIZES):
        font = ImageFont.truetype(FONT, size)
        for j, (before, after) in enumerate(LETTER_PLACES):
            address = f"{LETTER_NAMES[i]}@{LETTER_DOMAINS[j]}"
            x = 100.0
            entry = {"address": address, "size": size}
            for key, piece in (("before", before), ("ink", address), ("after", after)):
                if piece:
                    # The ink of the words alone, without the spaces beside them.
                    lead = font.getlength(piece[:len(piece) - len(piece.lstrip())])
                    left, top, right, bottom = font.getbbox(piece.strip())
                    entry[key] = [x + lead + left, y + top, x + lead + right, y + bottom]
                draw.text((x, y), piece, fill="black", font=font)
                x += font.getlength(piece)
            addresses.append(entry)
            y += round(size * 2.2)
    image.save(pdf_path, resolution=200)
    with open(json_path, "w") as f:
        json.dump({"dpi": 200, "width": image.width, "height": image.height, "addresses": addresses}, f, indent=1)


def searchable_scan_pdf(path, work):
    # A scan with tesseract's invisible text layer over the picture.
    png = os.path.join(work, "scan.png")
    scan_image(SCAN_LINES).save(png, dpi=(150, 150))
    base = path[:-4]
    subprocess.run(["tesseract", png, base, "-l", "eng", "--dpi", "150", "pdf"], check=True,
                   env=dict(os.environ, OMP_THREAD_LIMIT="1"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(png)


def raw_pdf(path, objects, trailer=b"/Root 1 0 R"):
    """Writes a classic PDF from object bodies (object i+1 = objects[i])."""
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, trailer, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def text_stream(text, y=400):
    return stream(b"BT /F1 18 Tf 72 %d Td (%s) Tj ET" % (y, text))


def inherited_pdf(path):
    # Page size and font come from the page tree, not from the pages.
    raw_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /MediaBox [0 0 400 500]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        text_stream(b"Inherited page one"),
        b"<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        text_stream(b"Inherited page two"),
    ])


def broken_third_pdf(path):
    # Four pages; the third has no page dictionary, so PDFium cannot load it.
    raw_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R 9 0 R] /Count 4 /MediaBox [0 0 400 500]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        text_stream(b"First page"),
        b"<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        text_stream(b"Second page"),
        b"[ /Type /Page ]",
        b"<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>",
        text_stream(b"Fourth page"),
    ])


XMP = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><dc:creator>Jane Doe</dc:creator></x:xmpmeta>'
ONE_PAGE = [
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
]


def metadata_pdfs(out):
    # Document information and XMP metadata where the catalog is an object.
    raw_pdf(os.path.join(out, "metadata.pdf"), [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /PageMode /UseNone >>",
        *ONE_PAGE,
        stream(XMP),
        b"<< /Title (Secret Title Jane Doe) /Author (Jane Doe) >>",
    ], trailer=b"/Root 1 0 R /Info 5 0 R")
    # The same with the catalog written into the trailer itself.
    raw_pdf(os.path.join(out, "metadata_direct_root.pdf"), [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
        *ONE_PAGE,
        stream(XMP),
        b"<< /Title (Secret Title Jane Doe) >>",
    ], trailer=b"/Root << /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >> /Info 5 0 R")


def huge_page_pdf(path):
    # The largest page the format allows, 200 inches square.
    raw_pdf(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 14400 14400]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        text_stream(b"Huge page text"),
    ])


# Text drawn by text matrices that turn, skew, stretch or squash it, on pages
# that may themselves be turned. Each comes twice: with the e-mail and a
# small upright word in a corner, and with that word alone, so that a test
# can tell the e-mail's pixels from the word's.
TURNED_EMAIL = b"jane.doe@example.com"
TURNED_TEXT = {
    "upright": (b"1 0 0 1 150 250", 0),
    "turned90": (b"0 1 -1 0 300 100", 0),
    "turned270": (b"0 -1 1 0 300 400", 0),
    "turned180": (b"-1 0 0 -1 450 250", 0),
    "turned45": (b"0.7071 0.7071 -0.7071 0.7071 200 120", 0),
    "turned89": (b"0.01745 0.99985 -0.99985 0.01745 300 100", 0),
    "skewed": (b"1 0 0.5 1 150 250", 0),
    "stretched": (b"1 0 0 2.5 150 250", 0),
    "turned90_page90": (b"0 1 -1 0 300 100", 90),
    "turned270_page180": (b"0 -1 1 0 300 400", 180),
    "upright_page270": (b"1 0 0 1 150 250", 270),
    "squashed": (b"1 0 0 0 150 250", 0),
}


def turned_text_pdfs(out):
    for name, (matrix, rotate) in TURNED_TEXT.items():
        for suffix, email in (("", True), ("_word", False)):
            content = b"BT /F1 16 Tf 1 0 0 1 20 20 Tm (Word) Tj ET"
            if email:
                content = b"BT /F1 14 Tf " + matrix + b" Tm (" + TURNED_EMAIL + b") Tj ET " + content
            raw_pdf(os.path.join(out, "%s%s.pdf" % (name, suffix)), [
                b"<< /Type /Catalog /Pages 2 0 R >>",
                b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 600 500]"
                b" /Resources << /Font << /F1 3 0 R >> >> >>",
                b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Rotate %d >>" % rotate,
                stream(content),
            ])


# The annotated document: six small pages, each with a line of text and the
# same logo (page 3 draws it through a form). Pages 0 and 4 name Kestrel
# Avenue, which the tests redact; the annotations are a sticky note on
# pages 0, 1 and 5, free text on pages 0 and 2 (without an appearance, so
# drawn by nobody) and on page 4 (with one), and on page 3 a link and a
# highlight without contents.
ANNOTATED_PAGES = ["Page one names Kestrel Avenue", "Page two has a note", "Page three has free text",
                   "Page four has a link", "Page five names Kestrel Avenue", "Page six has a note"]


def annotated_pdf(path):
    from PIL import Image
    from reportlab.lib.utils import ImageReader
    from reportlab.pdfbase.pdfdoc import PDFDictionary, PDFObjectReference, xObjectName
    logo = ImageReader(Image.new("RGB", (8, 8), (200, 30, 30)))
    c = new_canvas(path, size=(300, 200))
    c.beginForm("logo_form")
    c.drawImage(logo, 250, 150, 30, 30)
    c.endForm()
    c.beginForm("free_text_look", lowerx=0, lowery=0, upperx=260, uppery=30)
    c.setFont("Helvetica", 12)
    c.drawString(2, 10, "Write to jane.doe@example.com")
    c.endForm()
    for i, text in enumerate(ANNOTATED_PAGES):
        c.setFont("Helvetica", 12)
        c.drawString(20, 170, text)
        if i == 3:
            c.doForm("logo_form")
        else:
            c.drawImage(logo, 250, 150, 30, 30)
        if i in (0, 1, 5):
            c.textAnnotation("Call jane.doe@example.com", Rect=(20, 100, 40, 120), relative=0)
        if i in (0, 2, 4):
            look = {"AP": PDFDictionary({"N": PDFObjectReference(xObjectName("free_text_look"))})} if i == 4 else {}
            c.freeTextAnnotation("Write to jane.doe@example.com", "(/Helv 12 Tf 0 g)", Rect=(20, 60, 280, 90),
                                 relative=0, **look)
        if i == 3:
            c.linkURL("https://example.com/", (20, 160, 200, 185), relative=0)
            c.highlightAnnotation("", Rect=(20, 160, 200, 185))
        c.showPage()
    c.save()


def qpdf(*args):
    subprocess.run(["qpdf", "--static-id", *args], check=True)


def fixtures(out):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    text_pdf(p("text.pdf"))
    pages_pdf(p("two_letters.pdf"), [["A"], ["B"]])
    pages_pdf(p("blank_edges.pdf"), [[], [], ["Middle page text"], []])
    # Small pages keep the OCR of the tests quick.
    pages_pdf(p("four_five.pdf"), [["ABCD"], ["ABCDE"], []], size=(200, 100), top=50, x=20)
    form_pdf(p("form.pdf"))
    rotated_pdf(p("rotated.pdf"))
    cropped_pdf(p("cropped.pdf"))
    cairo_pdf(p("cairo.pdf"))
    scanned_pdf(p("scanned.pdf"))
    scanned_letter(p("scanned_letter.pdf"), p("scanned_letter.json"))
    searchable_scan_pdf(p("searchable_scan.pdf"), out)
    inherited_pdf(p("inherited.pdf"))
    broken_third_pdf(p("broken_third.pdf"))
    metadata_pdfs(out)
    huge_page_pdf(p("huge_page.pdf"))
    turned_text_pdfs(out)
    annotated_pdf(p("annotated.pdf"))
    qpdf("--encrypt", "user-secret", "owner-secret", "256", "--", p("text.pdf"), p("encrypted_user.pdf"))
    qpdf("--encrypt", "", "owner-secret", "256", "--", p("text.pdf"), p("encrypted_owner.pdf"))
    with open(p("note.txt"), "w") as f:
        f.write("attached note\n")
    qpdf("--add-attachment", p("note.txt"), "--mimetype=text/plain", "--", p("two_letters.pdf"), p("attachment.pdf"))
    os.remove(p("note.txt"))


BENCH_LINES = 40


def bench_pdf(path, pages=20):
    """US Letter pages of 40 lines each; every line names a person."""
    c = new_canvas(os.path.join(path), letter)
    for page in range(pages):
        c.setFont("Helvetica", 11)
        for line in range(BENCH_LINES):
            c.drawString(54, 740 - line * 17,
                         "Page %02d line %02d: Jane Doe paid invoice %04d at Kestrel Avenue on Monday."
                         % (page, line, page * 100 + line))
        c.showPage()
    c.save()


def bench_scanned_pdf(path):
    """10 US Letter pages scanned at 200 dpi, without a text layer."""
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype(FONT, 30)
    pages = []
    for page in range(10):
        image = Image.new("RGB", (1700, 2200), "white")
        draw = ImageDraw.Draw(image)
        for line in range(BENCH_LINES):
            draw.text((150, 150 + line * 47),
                      "Page %02d line %02d: Jane Doe paid invoice %04d at Kestrel Avenue."
                      % (page, line, page * 100 + line), fill="black", font=font)
        pages.append(image)
    pages[0].save(path, save_all=True, append_images=pages[1:], resolution=200)


def main(argv):
    if len(argv) == 3 and argv[1] == "--bench":
        os.makedirs(argv[2], exist_ok=True)
        bench_pdf(os.path.join(argv[2], "bench20.pdf"))
    elif len(argv) == 3 and argv[1] == "--bench-long":
        os.makedirs(argv[2], exist_ok=True)
        bench_pdf(os.path.join(argv[2], "bench1000.pdf"), 1000)
    elif len(argv) == 3 and argv[1] == "--bench-scanned":
        os.makedirs(argv[2], exist_ok=True)
        bench_scanned_pdf(os.path.join(argv[2], "scanned10.pdf"))
    elif len(argv) == 2:
        fixtures(argv[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
