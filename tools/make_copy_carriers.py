#!/usr/bin/python3
"""Documents that carry a secret outside the text a redaction masks.

Usage: make_copy_carriers.py KIND OUT

KIND is one of:
  field_page       a text field holding the secret on a page with text
  field_two_pages  one text field with a widget on each of two pages
  link_outline     the secret in page 1's text, a mailto link to it and a
                   bookmark titled with it on page 2
  links_docx       the secret in a paragraph, a hyperlink to it and a
                   HYPERLINK field instruction split over two runs

Every widget has an appearance that draws its value, so that any reader
shows it. The PDFs are written object by object, uncompressed.
"""
import sys
import zipfile

from make_pdf_fixtures import raw_pdf

FIELD_SECRET = "jordan.hale@example.org"
LINK_SECRET = "alice.smith@example.com"


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def write_pdf(path, objects):
    """objects[i] is the body of object i + 1, as text."""
    raw_pdf(path, [body.encode("latin-1") for body in objects])


def stream(data, extra=""):
    return "<< /Length %d %s>>\nstream\n%s\nendstream" % (len(data) + 1, extra, data)


def text_content(lines):
    body = "".join("BT /F1 14 Tf 72 %d Td %s Tj ET\n" % (760 - 24 * i, pdf_string(t)) for i, t in enumerate(lines))
    return stream(body)


def value_look(value, font):
    data = "/Tx BMC q BT /F1 12 Tf 0 g 2 8 Td %s Tj ET Q EMC" % pdf_string(value)
    return stream(data, "/Type /XObject /Subtype /Form /BBox [0 0 260 28] /Resources << /Font << /F1 %d 0 R >> >> " % font)


PAGE = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R%s >>"
FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
FORM = "/AcroForm << /Fields [%s] /DA (/F1 12 Tf 0 g) /DR << /Font << /F1 3 0 R >> >> >>"


def field_page(path):
    # 1 catalog, 2 pages, 3 font, 4 page, 5 content, 6 field+widget, 7 look, 8 page, 9 content
    write_pdf(path, [
        "<< /Type /Catalog /Pages 2 0 R %s >>" % (FORM % "6 0 R"),
        "<< /Type /Pages /Kids [4 0 R 8 0 R] /Count 2 >>",
        FONT,
        PAGE % (5, " /Annots [6 0 R]"),
        text_content(["Application form", "Contact address of the applicant:"]),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (email) /V %s /DA (/F1 12 Tf 0 g) /F 4 "
        "/Rect [72 650 332 678] /P 4 0 R /AP << /N 7 0 R >> >>" % pdf_string(FIELD_SECRET),
        value_look(FIELD_SECRET, 3),
        PAGE % (9, ""),
        text_content(["Second page without fields."]),
    ])


def field_two_pages(path):
    # 1 catalog, 2 pages, 3 font, 4 page, 5 content, 6 field, 7 widget, 8 look, 9 page, 10 content, 11 widget
    write_pdf(path, [
        "<< /Type /Catalog /Pages 2 0 R %s >>" % (FORM % "6 0 R"),
        "<< /Type /Pages /Kids [4 0 R 9 0 R] /Count 2 >>",
        FONT,
        PAGE % (5, " /Annots [7 0 R]"),
        text_content(["First page of the form."]),
        "<< /FT /Tx /T (contact) /V %s /DA (/F1 12 Tf 0 g) /Kids [7 0 R 11 0 R] >>" % pdf_string(FIELD_SECRET),
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /F 4 /Rect [72 650 332 678] /P 4 0 R /AP << /N 8 0 R >> >>",
        value_look(FIELD_SECRET, 3),
        PAGE % (10, " /Annots [11 0 R]"),
        text_content(["Second page repeats the contact."]),
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /F 4 /Rect [72 600 332 628] /P 9 0 R /AP << /N 8 0 R >> >>",
    ])


def link_outline(path):
    # 1 catalog, 2 pages, 3 font, 4 page, 5 content, 6 page, 7 content, 8 link, 9 outlines, 10 outline item
    write_pdf(path, [
        "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /PageMode /UseOutlines >>",
        "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        FONT,
        PAGE % (5, ""),
        text_content(["Write to %s today." % LINK_SECRET]),
        PAGE % (7, " /Annots [8 0 R]"),
        text_content(["See the contact details."]),
        "<< /Type /Annot /Subtype /Link /Rect [72 750 300 780] /Border [0 0 0] "
        "/A << /S /URI /URI %s >> >>" % pdf_string("mailto:" + LINK_SECRET),
        "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
        "<< /Title %s /Parent 9 0 R /Dest [6 0 R /Fit] >>" % pdf_string("Contact " + LINK_SECRET),
    ])


W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def links_docx(path):
    body = (
        f'<w:p><w:r><w:t>Write to {LINK_SECRET} today.</w:t></w:r></w:p>'
        '<w:p><w:hyperlink r:id="rIdMail"><w:r><w:t>Mail Alice</w:t></w:r></w:hyperlink></w:p>'
        '<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r>'
        '<w:r><w:instrText xml:space="preserve"> HYPERLINK "mailto:alice.smith@</w:instrText></w:r>'
        '<w:r><w:instrText xml:space="preserve">example.com" </w:instrText></w:r>'
        '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>contact</w:t></w:r>'
        '<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>'
        '<w:p><w:fldSimple w:instr=" HYPERLINK &quot;mailto:alice.smith@example.com&quot; ">'
        '<w:r><w:t>write</w:t></w:r></w:fldSimple></w:p>'
    )
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>',
        "word/document.xml":
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {W}><w:body>{body}</w:body></w:document>',
        "word/_rels/document.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rIdMail" Type="{REL}/hyperlink" Target="mailto:{LINK_SECRET}" TargetMode="External"/>'
            f'<Relationship Id="rIdSite" Type="{REL}/hyperlink" Target="https://example.com/" TargetMode="External"/>'
            '</Relationships>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            z.writestr(name, text)


KINDS = {"field_page": field_page, "field_two_pages": field_two_pages, "link_outline": link_outline,
         "links_docx": links_docx}


def main(argv):
    if len(argv) != 3 or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    KINDS[argv[1]](argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
