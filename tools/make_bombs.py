#!/usr/bin/python3
"""Writes decompression bombs: files small on disk whose one part inflates to
SIZE bytes. Made when a test or a measurement needs them, never committed.

usage: make_bombs.py docx OUT SIZE   a Word package whose word/document.xml
                                     inflates to SIZE bytes (a valid part)
       make_bombs.py pdf OUT SIZE    a one-page PDF whose page content
                                     inflates to SIZE bytes (valid content)
"""
import sys
import zipfile
import zlib

CHUNK = b" " * (1 << 20)


def filler(size):
    """SIZE bytes of spaces, a megabyte at a time."""
    left = size
    while left > 0:
        n = min(left, len(CHUNK))
        yield CHUNK[:n]
        left -= n


def docx_bomb(out, size):
    head = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
            b'<w:p><w:r><w:t>Write to jane.doe@example.com</w:t></w:r></w:p>')
    tail = b"</w:body></w:document>"
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
        with z.open("word/document.xml", "w", force_zip64=True) as part:
            part.write(head)
            for chunk in filler(max(size - len(head) - len(tail), 0)):
                part.write(chunk)
            part.write(tail)


def pdf_bomb(out, size):
    head = b"BT /F1 14 Tf 72 700 Td (Write to jane.doe@example.com) Tj ET\n"
    deflate = zlib.compressobj(1)
    data = deflate.compress(head)
    for chunk in filler(max(size - len(head), 0)):
        data += deflate.compress(chunk)
    data += deflate.flush()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 612 792]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
    ]
    body = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, obj in enumerate(objects, start=1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % number + obj + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        body += b"%010d 00000 n \n" % offset
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(out, "wb") as f:
        f.write(body)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("docx", "pdf"):
        sys.exit(__doc__)
    {"docx": docx_bomb, "pdf": pdf_bomb}[argv[1]](argv[2], int(argv[3]))


if __name__ == "__main__":
    main(sys.argv)
