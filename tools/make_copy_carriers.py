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
  kept_CARRIER     three pages: page 1 shows the secret, page 2 carries it
                   once more in CARRIER (one of KEPT_CARRIERS below) and
                   page 3 holds nothing to hide

Every widget has an appearance that draws its value, so that any reader
shows it. The PDFs are written object by object, uncompressed.
"""
import sys
import zipfile
import zlib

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


class Objects:
    """Object bodies by number, for a PDF written object by object."""

    def __init__(self, count):
        self.bodies = [None] * count

    def add(self, body=None):
        self.bodies.append(body)
        return len(self.bodies)

    def set(self, number, body):
        self.bodies[number - 1] = body


def hex_utf16(text):
    return "<FEFF" + "".join("%04X" % ord(c) for c in text) + ">"


def octal(text):
    return "(" + "".join("\\%03o" % ord(c) if c in "@." else c for c in text) + ")"


def look(objects, data, bbox="0 0 260 28"):
    """A form XObject that draws `data` (content operators) in Helvetica."""
    return objects.add(stream(data, "/Type /XObject /Subtype /Form /BBox [%s] /Resources << /Font << /F1 3 0 R >> >> " % bbox))


def draws_secret(objects):
    return look(objects, "BT /F1 12 Tf 0 g 2 8 Td %s Tj ET" % pdf_string(LINK_SECRET))


ANNOT_RECT = "/Rect [72 600 332 628]"
FORM_FIELDS = "/AcroForm << /Fields [%s] /DA (/F1 12 Tf 0 g) /DR << /Font << /F1 3 0 R >> >> >>"


def annotation(objects, body):
    return objects.add("<< /Type /Annot %s /P 6 0 R >>" % body)


# Each carrier adds its objects and says what goes into page 2 ("page"),
# page 1 ("first"), the catalog ("catalog") and page 2's content ("content").
def stamp_appearance(o):
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /Stamp %s /AP << /N %d 0 R >>" % (ANNOT_RECT, draws_secret(o)))}


def square_appearance(o):
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /Square %s /C [0 0 1] /AP << /N %d 0 R >>" % (ANNOT_RECT, draws_secret(o)))}


def freetext_appearance(o):
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /FreeText %s /DA (/F1 12 Tf 0 g) /AP << /N %d 0 R >>" % (ANNOT_RECT, draws_secret(o)))}


def widget(o, body):
    w = annotation(o, "/Subtype /Widget /F 4 %s /DA (/F1 12 Tf 0 g) %s" % (ANNOT_RECT, body))
    return {"page": "/Annots [%d 0 R]" % w, "catalog": FORM_FIELDS % ("%d 0 R" % w)}


def widget_stale_appearance(o):
    return widget(o, "/FT /Tx /T (email) /V (none) /AP << /N %d 0 R >>" % draws_secret(o))


def button_caption(o):
    return widget(o, "/FT /Btn /Ff 65536 /T (send) /MK << /CA %s >> /AP << /N %d 0 R >>" % (pdf_string(LINK_SECRET), draws_secret(o)))


def link_contents(o):
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /Link %s /Border [0 0 0] /Contents %s" % (ANNOT_RECT, hex_utf16(LINK_SECRET)))}


def popup_contents(o):
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /Popup %s /Open false /Contents %s" % (ANNOT_RECT, pdf_string(LINK_SECRET)))}


def redact_overlay(o):
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /Redact %s /OverlayText %s" % (ANNOT_RECT, octal(LINK_SECRET)))}


def popup_parent_on_redacted_page(o):
    note = o.add()
    popup = annotation(o, "/Subtype /Popup %s /Open false /Parent %d 0 R" % (ANNOT_RECT, note))
    o.set(note, "<< /Type /Annot /Subtype /Text /Rect [400 750 420 770] /P 4 0 R /Contents %s /Popup %d 0 R >>" % (pdf_string("Mail " + LINK_SECRET), popup))
    return {"page": "/Annots [%d 0 R]" % popup, "first": "/Annots [%d 0 R]" % note}


def embedded_file(o, text):
    data = zlib.compress(text.encode("latin-1")).hex().upper()
    f = o.add(stream(data + ">", "/Type /EmbeddedFile /Filter [/ASCIIHexDecode /FlateDecode] "))
    return o.add("<< /Type /Filespec /F (contact.txt) /UF (contact.txt) /EF << /F %d 0 R >> >>" % f)


def file_attachment(o):
    spec = embedded_file(o, "Contact: %s\n" % LINK_SECRET)
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /FileAttachment %s /FS %d 0 R /Contents (contact)" % (ANNOT_RECT, spec))}


def named_destination(o):
    link = annotation(o, "/Subtype /Link %s /Border [0 0 0] /Dest %s" % (ANNOT_RECT, pdf_string(LINK_SECRET)))
    return {"page": "/Annots [%d 0 R]" % link,
            "catalog": "/Names << /Dests << /Names [%s [6 0 R /Fit]] >> >>" % pdf_string(LINK_SECRET)}


def widget_name(o):
    return widget(o, "/FT /Tx /T %s /V (none)" % pdf_string(LINK_SECRET))


def widget_tooltip(o):
    return widget(o, "/FT /Tx /T (email) /TU %s /V (none)" % pdf_string("Your address, e.g. " + LINK_SECRET))


def widget_default(o):
    return widget(o, "/FT /Tx /T (email) /V (none) /DV %s" % pdf_string(LINK_SECRET))


def widget_rich_value(o):
    return widget(o, "/FT /Tx /T (email) /V (none) /RV %s" % pdf_string("<body><p>%s</p></body>" % LINK_SECRET))


def sibling_field(o):
    parent = o.add()
    holder = o.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (mail) /V %s /F 4 /Rect [72 650 332 678] /P 4 0 R "
                   "/Parent %d 0 R /DA (/F1 12 Tf 0 g) /AP << /N %d 0 R >> >>" % (pdf_string(LINK_SECRET), parent, draws_secret(o)))
    other = annotation(o, "/Subtype /Widget /FT /Tx /T (other) /V (none) /F 4 %s /Parent %d 0 R /DA (/F1 12 Tf 0 g)" % (ANNOT_RECT, parent))
    o.set(parent, "<< /T (contact) /Kids [%d 0 R %d 0 R] >>" % (holder, other))
    return {"page": "/Annots [%d 0 R]" % other, "first": "/Annots [%d 0 R]" % holder, "catalog": FORM_FIELDS % ("%d 0 R" % parent)}


def page_script(o):
    script = o.add(stream("app.alert('Write to %s');" % LINK_SECRET))
    return {"page": "/AA << /O << /S /JavaScript /JS %d 0 R >> >>" % script}


def page_metadata(o):
    xmp = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
           'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description dc:creator="%s" '
           'xmlns:dc="http://purl.org/dc/elements/1.1/"/></rdf:RDF></x:xmpmeta><?xpacket end="w"?>'
           % LINK_SECRET.replace("@", "&#64;"))
    return {"page": "/Metadata %d 0 R" % o.add(stream(xmp, "/Type /Metadata /Subtype /XML "))}


def piece_info(o):
    return {"page": "/PieceInfo << /Nuvrel << /LastModified (D:20240101000000Z) /Private << /Author %s >> >> >>" % pdf_string(LINK_SECRET)}


def associated_file(o):
    spec = embedded_file(o, "<contact>%s</contact>" % LINK_SECRET)
    return {"page": "/AF [%d 0 R]" % spec}


def optional_content_name(o):
    group = o.add("<< /Type /OCG /Name %s >>" % hex_utf16("Layer of " + LINK_SECRET))
    return {"resources": "/Properties << /OC1 %d 0 R >>" % group, "content": "/OC /OC1 BDC EMC\n",
            "catalog": "/OCProperties << /OCGs [%d 0 R] /D << /ON [%d 0 R] >> >>" % (group, group)}


def bead_thread(o):
    bead = o.add()
    thread = o.add("<< /Type /Thread /F %d 0 R /I << /Title %s >> >>" % (bead, pdf_string("Letters to " + LINK_SECRET)))
    o.set(bead, "<< /Type /Bead /T %d 0 R /N %d 0 R /V %d 0 R /P 6 0 R /R [72 500 520 780] >>" % (thread, bead, bead))
    return {"page": "/B [%d 0 R]" % bead, "catalog": "/Threads [%d 0 R]" % thread}


def unused_form(o):
    return {"resources": "/XObject << /Fx %d 0 R >>" % draws_secret(o)}


def content_comment(o):
    return {"content": "%% reply to %s\n" % LINK_SECRET}


def uri_references(o):
    target = "mailto:" + LINK_SECRET.replace("@", "&#64;").replace(".", "&period;")
    return {"page": "/Annots [%d 0 R]" % annotation(o, "/Subtype /Link %s /Border [0 0 0] /A << /S /URI /URI %s >>" % (ANNOT_RECT, pdf_string(target)))}


KEPT_CARRIERS = {f.__name__: f for f in [
    stamp_appearance, square_appearance, freetext_appearance, widget_stale_appearance, button_caption,
    link_contents, popup_contents, redact_overlay, popup_parent_on_redacted_page, file_attachment,
    named_destination, widget_name, widget_tooltip, widget_default, widget_rich_value, sibling_field,
    page_script, page_metadata, piece_info, associated_file, optional_content_name, bead_thread, unused_form,
    content_comment, uri_references]}


def kept_page(path, carrier):
    # 1 catalog, 2 pages, 3 font, 4 page, 5 content, 6 page, 7 content, 8 page, 9 content; the carrier's after
    o = Objects(9)
    parts = KEPT_CARRIERS[carrier](o)
    page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> %s >> /Contents %d 0 R %s >>"
    o.set(1, "<< /Type /Catalog /Pages 2 0 R %s >>" % parts.get("catalog", ""))
    o.set(2, "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>")
    o.set(3, FONT)
    o.set(4, page % ("", 5, parts.get("first", "")))
    o.set(5, text_content(["Write to %s today." % LINK_SECRET]))
    o.set(6, page % (parts.get("resources", ""), 7, parts.get("page", "")))
    second = "BT /F1 14 Tf 72 760 Td (Second page, nothing shown but the carrier.) Tj ET\n"
    o.set(7, stream(parts.get("content", "") + second))
    o.set(8, page % ("", 9, ""))
    o.set(9, text_content(["Third page with nothing to hide."]))
    write_pdf(path, o.bodies)


KINDS = {"field_page": field_page, "field_two_pages": field_two_pages, "link_outline": link_outline,
         "links_docx": links_docx}
KINDS.update({"kept_" + name: (lambda path, name=name: kept_page(path, name)) for name in KEPT_CARRIERS})


def main(argv):
    if len(argv) != 3 or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    KINDS[argv[1]](argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
