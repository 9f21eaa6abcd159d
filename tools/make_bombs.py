#!/usr/bin/python3
"""Writes decompression bombs: files small on disk whose one part inflates to
SIZE bytes. Made when a test or a measurement needs them, never committed.

usage: make_bombs.py docx OUT SIZE [HEADERS]
           a Word package whose word/document.xml inflates to SIZE bytes (a
           valid part); with HEADERS, that many header parts of SIZE bytes
           follow it, each one run of text
       make_bombs.py pdf OUT SIZE [STREAMS]
           a one-page PDF whose page content inflates to SIZE bytes (valid
           content); with STREAMS, the content is a small stream drawing the
           text followed by that many streams of SIZE bytes each
       make_bombs.py pdf-shared OUT SIZE
           a two-page PDF whose pages both draw one grey picture of SIZE
           pixels (SIZE bytes inflated)
       make_bombs.py pdf-inline OUT WIDTH HEIGHT
           a one-page PDF drawing the text, then an inline RGB image of
           WIDTH x HEIGHT whose data is deflated zeros
"""
import struct
import sys
import zlib

CHUNK = b" " * (1 << 20)


def filler(size):
    """SIZE bytes of spaces, a megabyte at a time."""
    left = size
    while left > 0:
        n = min(left, len(CHUNK))
        yield CHUNK[:n]
        left -= n


def raw_deflated(head, size, tail):
    """HEAD, spaces and TAIL making SIZE bytes: (raw deflate data, CRC-32)."""
    deflate = zlib.compressobj(1, zlib.DEFLATED, -15)
    crc = zlib.crc32(head)
    data = [deflate.compress(head)]
    for chunk in filler(max(size - len(head) - len(tail), 0)):
        crc = zlib.crc32(chunk, crc)
        data.append(deflate.compress(chunk))
    crc = zlib.crc32(tail, crc)
    data.append(deflate.compress(tail))
    data.append(deflate.flush())
    return b"".join(data), crc, max(size, len(head) + len(tail))


def write_zip(out, entries):
    """A ZIP archive of ENTRIES: (name, raw deflate data, CRC-32, size) each.
    Written by hand so that a part repeated many times is deflated once."""
    body = bytearray()
    directory = bytearray()
    for name, data, crc, size in entries:
        name = name.encode()
        assert size < 1 << 32, "entries of 4 GiB or more need ZIP64"
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), size, len(name), 0)
        body += name + data
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(data), size,
                                 len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    with open(out, "wb") as f:
        f.write(body + directory + end)


def docx_bomb(out, size, headers=0):
    head = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
            b'<w:p><w:r><w:t>Write to jane.doe@example.com</w:t></w:r></w:p>')
    tail = b"</w:body></w:document>"
    types = (b'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
             b'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
    entries = [("[Content_Types].xml",) + raw_deflated(types, len(types), b""),
               ("word/document.xml",) + raw_deflated(head, size, tail)]
    if headers:
        # The headers' spaces stand inside their run: text that opening
        # the package keeps, part after part.
        header = raw_deflated(b'<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
                              b'<w:p><w:r><w:t xml:space="preserve">Call 555-0100 ', size,
                              b"</w:t></w:r></w:p></w:hdr>")
        entries += [("word/header%d.xml" % number,) + header for number in range(1, headers + 1)]
    write_zip(out, entries)


def deflated(head, size):
    """HEAD followed by spaces up to SIZE bytes, deflated."""
    deflate = zlib.compressobj(1)
    data = deflate.compress(head)
    for chunk in filler(max(size - len(head), 0)):
        data += deflate.compress(chunk)
    return data + deflate.flush()


TEXT = b"BT /F1 14 Tf 72 700 Td (Write to jane.doe@example.com, call 555-0100) Tj ET\n"


def one_page_pdf(out, streams):
    """A one-page PDF whose page content is STREAMS (deflated bytes each)."""
    first = 5
    contents = b"[" + b" ".join(b"%d 0 R" % (first + i) for i in range(len(streams))) + b"]"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 612 792]"
        b" /Resources << /Font << /F1 3 0 R >> >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Page /Parent 2 0 R /Contents %s >>" % contents,
    ]
    for data in streams:
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
    write_pdf(out, objects)


def pdf_bomb(out, size, streams=0):
    if streams == 0:
        one_page_pdf(out, [deflated(TEXT, size)])
        return
    # Every large stream is the same bytes: deflated once, referred to often.
    spaces = deflated(b"", size)
    one_page_pdf(out, [deflated(TEXT, len(TEXT))] + [spaces] * streams)


def pdf_inline_bomb(out, width, height):
    deflate = zlib.compressobj(1)
    data = bytearray()
    row = bytes(width * 3)
    for _ in range(height):
        data += deflate.compress(row)
    data += deflate.flush()
    image = (b"q 100 0 0 50 72 600 cm BI /W %d /H %d /CS /RGB /BPC 8 /F /Fl /L %d ID " % (width, height, len(data))
             + bytes(data) + b"\nEI Q\n")
    deflate = zlib.compressobj(1)
    one_page_pdf(out, [deflate.compress(TEXT + image) + deflate.flush()])


def pdf_shared(out, size):
    data = deflated(b"", size)
    draw = deflated(b"q 100 0 0 100 72 500 cm /Im1 Do Q\n", 0)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /XObject << /Im1 6 0 R >> >> >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /XObject << /Im1 6 0 R >> >> >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(draw) + draw + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
        b" /Length %d /Filter /FlateDecode >>\nstream\n" % (size, len(data)) + data + b"\nendstream",
    ]
    write_pdf(out, objects)


def write_pdf(out, objects):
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
    makers = {"docx": docx_bomb, "pdf": pdf_bomb, "pdf-shared": pdf_shared, "pdf-inline": pdf_inline_bomb}
    if len(argv) not in (4, 5) or argv[1] not in makers or (argv[1] == "pdf-inline" and len(argv) != 5):
        sys.exit(__doc__)
    makers[argv[1]](argv[2], *(int(a) for a in argv[3:]))


if __name__ == "__main__":
    main(sys.argv)
