#!/usr/bin/python3
"""Writes small PDF files that make a careless reader do far more than their
size suggests, or hide pages or text from it. Made when a test or a
measurement needs them, never committed.

usage: make_hostile_pdfs.py KIND OUT [NUMBERS...]
  tree-loop OUT SIZE            the page tree's root lists itself among its
                                kids; the page's content is SIZE bytes
  tree-deep OUT DEPTH           the one page sits DEPTH nodes down the tree
  tree-missing OUT              the root lists a page and an object the file
                                does not hold
  form-uses OUT SIZE USES ROUTE a form of SIZE bytes drawn USES times by a
                                form reached through ROUTE: 0 the page's
                                content, 1 an annotation's appearance, 2 a
                                tiling pattern, 3 a soft mask, 4 a Type 3
                                glyph
  form-nest OUT DEPTH FANOUT SIZE
                                forms DEPTH deep, each drawing the next
                                FANOUT times; the innermost is SIZE bytes
  inline-split OUT WIDTH HEIGHT [DATA]
                                an inline RGB picture of WIDTH x HEIGHT whose
                                dictionary ends the first content stream and
                                whose data starts the second: a few bytes, or
                                with DATA 1 the whole picture, deflated
  run-length OUT SIZE           content filtered [/FlateDecode
                                /RunLengthDecode] that decodes to SIZE bytes of
                                spaces followed by the text
  undecodable OUT               a page whose first content stream claims to be
                                deflated but is not, and whose second draws
                                the text
  field-widgets OUT CHARS WIDGETS
                                one text field whose value of CHARS characters
                                is shown by WIDGETS widgets on the page
  scan OUT PAGES SHARED [JPEG]  PAGES pages, each drawing a picture of its own
                                (A4 at 300 dpi, colour, JPEG data: the file
                                JPEG, or a few bytes that only declare it);
                                with SHARED 1, every picture is named in one
                                resource dictionary on the page tree's root
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_bombs import TEXT, deflated, one_page_pdf, write_pdf  # noqa: E402

CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def stream(data, extra=b"", filters=b"/FlateDecode"):
    head = b"<< /Length %d /Filter %s %s>>" % (len(data), filters, extra) if filters else \
        b"<< /Length %d %s>>" % (len(data), extra)
    return head + b"\nstream\n" + data + b"\nendstream"


def flate(data):
    return zlib.compress(data, 1)


def tree_loop(out, size):
    write_pdf(out, [
        CATALOG,
        b"<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        stream(deflated(TEXT, size)),
    ])


def tree_deep(out, depth):
    # Objects: 1 catalog, 2 .. depth+1 the nodes, then font, page, content.
    font, page, content = depth + 2, depth + 3, depth + 4
    objects = [CATALOG]
    for level in range(depth):
        number = 2 + level
        kid = number + 1 if level + 1 < depth else page
        objects.append(b"<< /Type /Pages /Kids [%d 0 R] /Count 1 %s>>" % (
            kid, b"/MediaBox [0 0 612 792] " if level == 0 else b""))
    objects += [FONT,
                b"<< /Type /Page /Parent %d 0 R /Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (
                    depth + 1, font, content),
                stream(flate(TEXT))]
    write_pdf(out, objects)


def tree_missing(out):
    write_pdf(out, [
        CATALOG,
        b"<< /Type /Pages /Kids [4 0 R 99 0 R] /Count 2 /MediaBox [0 0 612 792]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        stream(flate(TEXT)),
    ])


def form_uses(out, size, uses, route):
    # 6: the big form; 7: the form that draws it USES times.
    draw = b"q /Big Do Q\n" * uses
    objects = [
        CATALOG,
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        FONT,
        None,  # the page
        None,  # its content
        stream(deflated(TEXT, size), b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
               b" /Resources << /Font << /F1 3 0 R >> >> "),
        None,  # what draws the big form
    ]
    inner = b"/Resources << /XObject << /Big 6 0 R >> >> "
    page_resources = b"/Font << /F1 3 0 R >>"
    page_content = TEXT
    annots = b""
    if route == 0:
        objects[6] = stream(flate(draw), b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + inner)
        page_resources += b" /XObject << /Drawer 7 0 R >>"
        page_content += b"q /Drawer Do Q\n"
    elif route == 1:
        objects[6] = stream(flate(draw), b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + inner)
        objects.append(b"<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /AP << /N 7 0 R >> >>")
        annots = b"/Annots [8 0 R] "
    elif route == 2:
        objects[6] = stream(flate(draw), b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1"
                            b" /BBox [0 0 612 792] /XStep 612 /YStep 792 " + inner)
        page_resources += b" /Pattern << /P0 7 0 R >>"
        page_content += b"/Pattern cs /P0 scn 0 0 612 792 re f\n"
    elif route == 3:
        objects[6] = stream(flate(draw), b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
                            b" /Group << /S /Transparency /CS /DeviceGray >> " + inner)
        page_resources += b" /ExtGState << /M0 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >> >>"
        page_content += b"q /M0 gs 0 0 612 792 re f Q\n"
    else:
        objects[6] = stream(flate(b"1000 0 0 0 1000 1000 d1\n" + draw))
        objects.append(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                       b" /CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97"
                       b" /Widths [1000] " + inner + b">>")
        page_resources += b" /Font << /F1 3 0 R /T3 8 0 R >>"
        page_content += b"BT /T3 12 Tf 72 650 Td (a) Tj ET\n"
    objects[3] = b"<< /Type /Page /Parent 2 0 R %s/Resources << %s >> /Contents 5 0 R >>" % (annots, page_resources)
    objects[4] = stream(flate(page_content))
    write_pdf(out, objects)


def form_nest(out, depth, fanout, size):
    # Forms 5 .. 5+depth-1; form k draws form k+1 FANOUT times; the last
    # holds the text padded to SIZE bytes.
    objects = [
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        b"<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X 5 0 R >> >> /Contents 4 0 R >>",
        stream(flate(b"q /X Do Q\n")),
    ]
    for level in range(depth):
        number = 5 + level
        if level + 1 < depth:
            data = flate(b"q /X Do Q\n" * fanout)
            resources = b"/Resources << /XObject << /X %d 0 R >> >> " % (number + 1)
        else:
            data = deflated(TEXT, size)
            resources = b"/Resources << /Font << /F1 %d 0 R >> >> " % (5 + depth)
        objects.append(stream(data, b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + resources))
    objects.append(FONT)
    write_pdf(out, objects)


def inline_split(out, width, height, whole=0):
    data = b"\x00\x00\x00"
    if whole:
        deflate = zlib.compressobj(1)
        row = bytes(width * 3)
        data = b"".join(deflate.compress(row) for _ in range(height)) + deflate.flush()
    first = TEXT + b"q 100 0 0 50 72 600 cm BI /W %d /H %d /CS /RGB /BPC 8%s\n" % (
        width, height, b" /F /Fl" if whole else b"")
    second = b"ID " + data + b"\nEI Q\n"
    one_page_pdf(out, [flate(first), flate(second)])


def run_length(data):
    """DATA run-length encoded: runs of one byte as repeats, the rest as
    literals."""
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j < len(data) and j - i < 128 and data[j] == data[i]:
            j += 1
        if j - i >= 2:
            out += bytes([257 - (j - i), data[i]])
            i = j
        else:
            out += bytes([0, data[i]])
            i += 1
    return bytes(out + b"\x80")


def run_length_bomb(out, size):
    runs = size // 128
    body = zlib.compressobj(1)
    data = bytearray()
    chunk = b"\x81 " * 65536
    left = runs
    while left > 0:
        n = min(left, 65536)
        data += body.compress(chunk[:2 * n])
        left -= n
    data += body.compress(run_length(TEXT)) + body.flush()
    write_pdf(out, [
        CATALOG,
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 612 792]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        stream(bytes(data), filters=b"[/FlateDecode /RunLengthDecode]"),
    ])


def undecodable(out):
    # Both streams say they are deflated; the first is not.
    one_page_pdf(out, [b"BT /F1 14 Tf 72 650 Td (Hidden from a reader that gives up) Tj ET", flate(TEXT)])


def field_widgets(out, chars, widgets):
    value = (b"Jane Doe 555-0100 " * (chars // 18 + 1))[:chars]
    first_widget = 6
    kids = b" ".join(b"%d 0 R" % (first_widget + i) for i in range(widgets))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DA (/Helv 0 Tf 0 g)"
        b" /DR << /Font << /Helv 3 0 R >> >> >> >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        FONT,
        b"<< /Type /Page /Parent 2 0 R /Annots [%s] /Contents %d 0 R >>" % (kids, first_widget + widgets),
        b"<< /FT /Tx /T (name) /V (%s) /Kids [%s] >>" % (value, kids),
    ]
    for i in range(widgets):
        y = 700 - (i % 60) * 11
        objects.append(b"<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [72 %d 540 %d] /F 4 >>" % (y, y + 10))
    objects.append(stream(b"", filters=b""))
    write_pdf(out, objects)


def scan(out, pages, shared, jpeg=None):
    width, height = 2480, 3508
    data = open(jpeg, "rb").read() if jpeg else b"\xff\xd8\xff\xd9"
    first = 3
    # Objects: 1 catalog, 2 root, then for each page: page, content, picture.
    kids = b" ".join(b"%d 0 R" % (first + 3 * i) for i in range(pages))
    names = b" ".join(b"/Im%d %d 0 R" % (i, first + 3 * i + 2) for i in range(pages))
    root_resources = b" /Resources << /XObject << %s >> >>" % names if shared else b""
    objects = [CATALOG, b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 595 842]%s >>" % (
        kids, pages, root_resources)]
    for i in range(pages):
        own = b"" if shared else b"/Resources << /XObject << /Im%d %d 0 R >> >> " % (i, first + 3 * i + 2)
        objects.append(b"<< /Type /Page /Parent 2 0 R %s/Contents %d 0 R >>" % (own, first + 3 * i + 1))
        objects.append(stream(b"q 595 0 0 842 0 0 cm /Im%d Do Q\n" % i, filters=b""))
        objects.append(stream(data, b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB"
                              b" /BitsPerComponent 8 " % (width, height), filters=b"/DCTDecode"))
    write_pdf(out, objects)


def main(argv):
    makers = {"tree-loop": (tree_loop, 1), "tree-deep": (tree_deep, 1), "tree-missing": (tree_missing, 0),
              "form-uses": (form_uses, 3), "form-nest": (form_nest, 3), "inline-split": (inline_split, 2),
              "run-length": (run_length_bomb, 1), "undecodable": (undecodable, 0), "field-widgets": (field_widgets, 2), "scan": (scan, 2)}
    if len(argv) < 3 or argv[1] not in makers:
        sys.exit(__doc__)
    maker, count = makers[argv[1]]
    numbers = argv[3:]
    if argv[1] == "scan" and len(numbers) == 3:
        maker(argv[2], int(numbers[0]), int(numbers[1]), numbers[2])
        return
    if argv[1] == "inline-split" and len(numbers) == 3:
        count = 3
    if len(numbers) != count:
        sys.exit(__doc__)
    maker(argv[2], *(int(n) for n in numbers))


if __name__ == "__main__":
    main(sys.argv)
