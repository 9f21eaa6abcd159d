#!/usr/bin/python3
"""Word documents for tests and benchmarks, made with python-docx.

    make_docx_fixtures.py sample OUT.docx
        A small document with personal data in every place the text
        extraction reads: body paragraphs (one with a name split over two
        runs, one with characters that need escaping, one with a tab and a
        line break), a table, a header, a footer, a footnote and a comment;
        plus core properties, a picture and an embedded object.

    make_docx_fixtures.py hidden OUT.docx
        A document whose visible text is one paragraph naming Jane Doe,
        with personal data only where the text extraction does not read:
        a tracked deletion, a mailto hyperlink, a HYPERLINK field, custom
        document properties, a customXml part and the thumbnail (a picture
        of the first page); plus a picture.

    make_docx_fixtures.py pages N OUT.docx
        A long document of N pages of prose sprinkled with names, e-mail
        addresses and phone numbers, each page ended by a page break.

The output depends only on the arguments: entries are written in a fixed
order with a fixed timestamp.
"""

import io
import random
import sys
import zipfile

import docx
from docx.shared import Pt
from PIL import Image

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
FIXED_TIME = (2024, 1, 2, 3, 4, 6)

FOOTNOTES = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:footnotes xmlns:w="{W_NS}"><w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:id="1"><w:p><w:r><w:t xml:space="preserve">Footnote: ask Maria Garcia</w:t></w:r></w:p></w:footnote></w:footnotes>"""

COMMENTS = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:comments xmlns:w="{W_NS}"><w:comment w:id="0" w:author="Reviewer" w:initials="R"><w:p><w:r><w:t>Comment about Jane Doe</w:t></w:r></w:p></w:comment></w:comments>"""

EXTRA_PARTS = [
    ("word/footnotes.xml", FOOTNOTES,
     "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml", "footnotes"),
    ("word/comments.xml", COMMENTS,
     "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml", "comments"),
]
EMBEDDED_OBJECT = ("word/embeddings/oleObject1.bin", b"\xd0\xcf\x11\xe0 embedded Jane Doe spreadsheet")


def tiny_png():
    out = io.BytesIO()
    Image.new("RGB", (4, 4), (200, 30, 30)).save(out, format="PNG")
    return out.getvalue()


def set_core_properties(document):
    props = document.core_properties
    props.title = "Quarterly plan"
    props.subject = "Staff of Jane Doe"
    props.author = "Jane Doe"
    props.keywords = "payroll, Jane Doe"
    props.comments = "Prepared for Jane Doe"
    props.last_modified_by = "John Smith"
    props.category = "Confidential"


def sample(out_path):
    document = docx.Document()
    set_core_properties(document)
    document.add_paragraph("Contact Jane Doe at jane.doe@example.com today.")
    split = document.add_paragraph("Signed by ")
    split.add_run("Jo")
    split.add_run("hn Smith")
    split.add_run(".")
    document.add_paragraph("Tom's \"quoted\" note & <tag> for Jane Doe.")
    mixed = document.add_paragraph()
    run = mixed.add_run("Phone")
    run.add_tab()
    run.add_text("555-0100")
    run.add_break()
    run.add_text("Room 12")
    table = document.add_table(rows=2, cols=2)
    table.cell(0, 0).text = "Name"
    table.cell(0, 1).text = "Email"
    table.cell(1, 0).text = "Maria Garcia"
    table.cell(1, 1).text = "maria@example.com"
    document.add_picture(io.BytesIO(tiny_png()))
    section = document.sections[0]
    section.header.paragraphs[0].text = "Header for Jane Doe"
    section.footer.paragraphs[0].text = "Footer by John Smith"
    buffer = io.BytesIO()
    document.save(buffer)
    rewrite_package(buffer.getvalue(), out_path, extra=True)


HIDDEN_ADDRESS = "old.address@example.com"

# Paragraphs in the body's XML, added after the visible one: a tracked
# deletion (with a deleted field instruction), a hyperlink whose target is
# an e-mail address, and a complex HYPERLINK field.
HIDDEN_PARAGRAPHS = (
    '<w:p><w:del w:id="90" w:author="Reviewer" w:date="2024-01-02T03:04:00Z"><w:r>'
    f'<w:delText xml:space="preserve">Write to {HIDDEN_ADDRESS} &amp; call 555-0199</w:delText></w:r>'
    '<w:r><w:delInstrText xml:space="preserve"> HYPERLINK "mailto:deleted.field@example.com" </w:delInstrText>'
    '</w:r></w:del></w:p>'
    '<w:p><w:hyperlink r:id="rIdMail"><w:r><w:t>Mail us</w:t></w:r></w:hyperlink></w:p>'
    '<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK '
    '"mailto:field.address@example.com" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>'
    '<w:r><w:t>Write to us</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>'
)

CUSTOM_PROPERTIES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="Client"><vt:lpwstr>Jane Doe, 12 Kestrel Avenue</vt:lpwstr></property></Properties>"""


def thumbnail_jpeg(lines):
    """A picture of a first page showing `lines`, as Word makes one."""
    from PIL import ImageDraw
    image = Image.new("RGB", (256, 330), "white")
    draw = ImageDraw.Draw(image)
    for i, line in enumerate(lines):
        draw.text((16, 20 + 14 * i), line, fill="black")
    out = io.BytesIO()
    image.save(out, format="JPEG", quality=90)
    return out.getvalue()


def hidden(out_path):
    document = docx.Document()
    document.add_paragraph("Visible text about Jane Doe.")
    document.add_picture(io.BytesIO(tiny_png()))
    buffer = io.BytesIO()
    document.save(buffer)
    source = zipfile.ZipFile(io.BytesIO(buffer.getvalue()))
    entries = []
    for info in source.infolist():
        name, blob = info.filename, source.read(info.filename)
        if name == "word/document.xml":
            blob = blob.replace(b"<w:sectPr", HIDDEN_PARAGRAPHS.encode() + b"<w:sectPr", 1)
        elif name == "word/_rels/document.xml.rels":
            blob = blob.replace(b"</Relationships>", (
                f'<Relationship Id="rIdMail" Type="{OFFICE_REL}/hyperlink" Target="mailto:{HIDDEN_ADDRESS}" '
                'TargetMode="External"/></Relationships>').encode())
        elif name == "_rels/.rels":
            blob = blob.replace(b"</Relationships>", (
                f'<Relationship Id="rIdCustom" Type="{OFFICE_REL}/custom-properties" Target="docProps/custom.xml"/>'
                '</Relationships>').encode())
        elif name == "[Content_Types].xml":
            blob = blob.replace(b"</Types>", (
                '<Override PartName="/docProps/custom.xml" '
                'ContentType="application/vnd.openxmlformats-officedocument.custom-properties+xml"/></Types>').encode())
        elif name == "docProps/thumbnail.jpeg":
            blob = thumbnail_jpeg(["Visible text about Jane Doe.", f"Write to {HIDDEN_ADDRESS}"])
        elif name == "customXml/item1.xml":
            blob = f'<client xmlns="urn:example:client"><email>{HIDDEN_ADDRESS}</email></client>'.encode()
        entries.append((name, blob))
    entries.append(("docProps/custom.xml", CUSTOM_PROPERTIES.encode()))
    with zipfile.ZipFile(out_path, "w") as out:
        for name, blob in entries:
            out.writestr(zipfile.ZipInfo(name, FIXED_TIME), blob, compress_type=zipfile.ZIP_DEFLATED)


WORDS = ("the report covers quarterly figures of our team and plans for next year while budget stays "
         "within limits agreed with board members who reviewed each department spending travel hiring "
         "software licences office rent training customer support marketing research development "
         "forecast revenue growth margin risk audit compliance schedule milestone delivery").split()
NAMES = ["Jane Doe", "John Smith", "Maria Garcia", "Li Wei", "Ahmed Khan"]


def pages(count, out_path):
    document = docx.Document()
    set_core_properties(document)
    style = document.styles["Normal"]
    style.font.size = Pt(11)
    rng = random.Random(count)
    n = 0
    for _ in range(count):
        for _ in range(40):
            words = [rng.choice(WORDS) for _ in range(12)]
            n += 1
            if n % 8 == 0:
                name = NAMES[n % len(NAMES)]
                words[4:4] = [name, "(" + name.split()[0].lower() + "@example.com,",
                              "555-01%02d)" % (n % 100)]
            paragraph = document.add_paragraph(" ".join(words[:6]) + " ")
            tail = paragraph.add_run(" ".join(words[6:]) + ".")
            tail.italic = n % 3 == 0
        document.add_page_break()
    section = document.sections[0]
    section.header.paragraphs[0].text = "Prepared by Jane Doe"
    section.footer.paragraphs[0].text = "Confidential - John Smith"
    buffer = io.BytesIO()
    document.save(buffer)
    rewrite_package(buffer.getvalue(), out_path, extra=False)


def rewrite_package(data, out_path, extra):
    """Copies the package with fixed timestamps, adding the parts python-docx
    cannot write (footnotes, comments, an embedded object) when `extra`."""
    source = zipfile.ZipFile(io.BytesIO(data))
    entries = [(info.filename, source.read(info.filename)) for info in source.infolist()]
    if extra:
        entries = [(name, add_extras(name, blob)) for name, blob in entries]
        entries += [(name, xml.encode()) for name, xml, _, _ in EXTRA_PARTS]
        entries.append(EMBEDDED_OBJECT)
    with zipfile.ZipFile(out_path, "w") as out:
        for name, blob in entries:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            # Pictures and objects are stored, as many packagers do with
            # data that is compressed already.
            stored = name.startswith(("word/media/", "word/embeddings/"))
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            out.writestr(info, blob)


def add_extras(name, blob):
    if name == "[Content_Types].xml":
        text = blob.decode("utf-8")
        overrides = "".join(f'<Override PartName="/{part}" ContentType="{ctype}"/>'
                            for part, _, ctype, _ in EXTRA_PARTS)
        overrides += '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>'
        return text.replace("</Types>", overrides + "</Types>").encode()
    if name == "word/_rels/document.xml.rels":
        text = blob.decode("utf-8")
        rels = "".join(f'<Relationship Id="rIdExtra{i}" Type="{OFFICE_REL}/{kind}" Target="{part[5:]}"/>'
                       for i, (part, _, _, kind) in enumerate(EXTRA_PARTS))
        return text.replace("</Relationships>", rels + "</Relationships>").encode()
    return blob


def main(argv):
    if len(argv) == 3 and argv[1] == "sample":
        sample(argv[2])
    elif len(argv) == 3 and argv[1] == "hidden":
        hidden(argv[2])
    elif len(argv) == 4 and argv[1] == "pages":
        pages(int(argv[2]), argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
