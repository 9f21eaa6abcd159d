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
  docx_*           a Word document whose body shows the secret and that
                   holds it once more in one other place of the package
                   (see DOCX_CARRIERS for the list)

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


# Word documents whose body shows LINK_SECRET in one run and that hold it once
# more in one other place. Each carrier gives word_package() what it adds.

NS = {
    "w": "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "r": REL,
    "m": "http://schemas.openxmlformats.org/officeDocument/2006/math",
    "v": "urn:schemas-microsoft-com:vml",
    "o": "urn:schemas-microsoft-com:office:office",
}
ROOT_NS = " ".join(f'xmlns:{prefix}="{uri}"' for prefix, uri in NS.items())
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
WML_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml."
XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
SHOWN = f'<w:p><w:r><w:t>Write to {LINK_SECRET} today.</w:t></w:r></w:p>'


def word_xml(root, content):
    return f'{XML_HEAD}<w:{root} {ROOT_NS}>{content}</w:{root}>'


def relationships(rels):
    body = "".join(
        f'<Relationship Id="{rid}" Type="{rtype if "/" in rtype else REL + "/" + rtype}" Target="{target}"'
        + (' TargetMode="External"' if external else "") + "/>"
        for rid, rtype, target, external in rels)
    return f'{XML_HEAD}<Relationships xmlns="{PKG_REL}">{body}</Relationships>'


def word_package(path, body="", parts=(), doc_rels=(), overrides=(), defaults=(), package_rels=(),
                 main="word/document.xml"):
    """parts: (name, bytes or text); doc_rels: (id, type, target, external);
    overrides: (part name, content type); defaults: (extension, content type)."""
    types = (f'{XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             + "".join(f'<Default Extension="{e}" ContentType="{t}"/>' for e, t in defaults)
             + f'<Override PartName="/{main}" ContentType="{WML_TYPE}document.main+xml"/>'
             + "".join(f'<Override PartName="/{n}" ContentType="{t}"/>' for n, t in overrides) + '</Types>')
    entries = [
        ("[Content_Types].xml", types),
        ("_rels/.rels", relationships([("rId1", "officeDocument", main, False)] + list(package_rels))),
        (main, word_xml("document", f"<w:body>{SHOWN}{body}</w:body>")),
    ]
    if doc_rels:
        folder, file = main.rsplit("/", 1)
        entries.append((f"{folder}/_rels/{file}.rels", relationships(doc_rels)))
    entries += list(parts)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), data, compress_type=zipfile.ZIP_DEFLATED)


def text_part(kind, root, name, content, rel_type=None):
    """A part of the document's text under `name`, with its relationship and
    content type."""
    return dict(parts=[(name, word_xml(root, content))],
                doc_rels=[("rIdPart", rel_type or kind, name.split("/", 1)[1], False)],
                overrides=[(name, f"{WML_TYPE}{kind}+xml")])


def paragraph(text):
    return f"<w:p><w:r><w:t>{text}</w:t></w:r></w:p>"


def settings(content, rels=()):
    parts = [("word/settings.xml", word_xml("settings", content))]
    if rels:
        parts.append(("word/_rels/settings.xml.rels", relationships(rels)))
    return dict(parts=parts, doc_rels=[("rIdSettings", "settings", "settings.xml", False)],
                overrides=[("word/settings.xml", f"{WML_TYPE}settings+xml")])


def related_part(name, rel_type, xml):
    """An XML part under word/ that the body's relationships name."""
    return dict(parts=[(name, XML_HEAD + xml)], doc_rels=[("rIdRelated", rel_type, name.split("/", 1)[1], False)])


def chart(content):
    c = "http://schemas.openxmlformats.org/drawingml/2006/chart"
    a = "http://schemas.openxmlformats.org/drawingml/2006/main"
    return dict(parts=[("word/charts/chart1.xml",
                        f'{XML_HEAD}<c:chartSpace xmlns:c="{c}" xmlns:a="{a}"><c:chart>{content}</c:chart></c:chartSpace>')],
                doc_rels=[("rIdChart", "chart", "charts/chart1.xml", False)],
                overrides=[("word/charts/chart1.xml", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml")])


def core_properties(content):
    cp = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"
    return dict(parts=[("docProps/core.xml",
                        f'{XML_HEAD}<cp:coreProperties xmlns:cp="{cp}" xmlns:dc="http://purl.org/dc/elements/1.1/" '
                        f'xmlns:dcterms="http://purl.org/dc/terms/">{content}</cp:coreProperties>')],
                package_rels=[("rIdCore", PKG_REL + "/metadata/core-properties", "docProps/core.xml", False)],
                overrides=[("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml")])


def form_field(ff_data):
    return dict(body='<w:p><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Text1"/><w:enabled/>'
                     f'{ff_data}<w:textInput/></w:ffData></w:fldChar></w:r>'
                     '<w:r><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r>'
                     '<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>filled in</w:t></w:r>'
                     '<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>')


def content_control(property_xml):
    return dict(body=f'<w:sdt><w:sdtPr>{property_xml}</w:sdtPr><w:sdtContent>{paragraph("filled in")}'
                     '</w:sdtContent></w:sdt>')


def vml(shape):
    return dict(body=f'<w:p><w:r><w:pict>{shape}</w:pict></w:r></w:p>')


def external_picture(target):
    return dict(body='<w:p><w:r><w:pict><v:shape id="p1" style="width:10pt;height:10pt">'
                     '<v:imagedata r:id="rIdPicture" o:title=""/></v:shape></w:pict></w:r></w:p>',
                doc_rels=[("rIdPicture", "image", target, True)])


MHT = ("MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"part\"\r\n\r\n--part\r\n"
       "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
       "<html><body><p>Contact " + LINK_SECRET[:8] + "=\r\n" + LINK_SECRET[8:] + " soon</p></body></html>\r\n"
       "--part--\r\n")
SMARTART_A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'

DOCX_CARRIERS = {
    # Other XML parts.
    "docx_chart_value": lambda: chart('<c:plotArea><c:barChart><c:ser><c:cat><c:strRef><c:strCache>'
                                      f'<c:ptCount val="1"/><c:pt idx="0"><c:v>{LINK_SECRET}</c:v></c:pt>'
                                      '</c:strCache></c:strRef></c:cat></c:ser></c:barChart></c:plotArea>'),
    "docx_chart_title": lambda: chart(f'<c:title><c:tx><c:rich><a:p><a:r><a:t>Sales of {LINK_SECRET}</a:t></a:r>'
                                      '</a:p></c:rich></c:tx></c:title>'),
    "docx_smartart_data": lambda: related_part(
        "word/diagrams/data1.xml", "diagramData",
        f'<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" {SMARTART_A}>'
        f'<dgm:ptLst><dgm:pt modelId="1"><dgm:t><a:p><a:r><a:t>{LINK_SECRET}</a:t></a:r></a:p></dgm:t></dgm:pt>'
        '</dgm:ptLst></dgm:dataModel>'),
    "docx_smartart_drawing": lambda: related_part(
        "word/diagrams/drawing1.xml", "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing",
        f'<dsp:drawing xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram" {SMARTART_A}>'
        f'<dsp:spTree><dsp:sp><dsp:txBody><a:p><a:r><a:t>{LINK_SECRET}</a:t></a:r></a:p></dsp:txBody></dsp:sp>'
        '</dsp:spTree></dsp:drawing>'),
    "docx_document_variable": lambda: settings(
        f'<w:docVars><w:docVar w:name="contact" w:val="{LINK_SECRET}"/></w:docVars>'),
    "docx_people": lambda: related_part(
        "word/people.xml", "http://schemas.microsoft.com/office/2011/relationships/people",
        '<w15:people xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml"><w15:person w15:author="Alice">'
        f'<w15:presenceInfo w15:providerId="None" w15:userId="{LINK_SECRET}"/></w15:person></w15:people>'),
    "docx_core_status": lambda: core_properties(f"<cp:contentStatus>Sent to {LINK_SECRET}</cp:contentStatus>"),
    "docx_core_identifier": lambda: core_properties(f"<dc:identifier>{LINK_SECRET}</dc:identifier>"),
    "docx_app_properties": lambda: dict(
        parts=[("docProps/app.xml",
                f'{XML_HEAD}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
                f'<Manager>{LINK_SECRET}</Manager></Properties>')],
        package_rels=[("rIdApp", REL + "/extended-properties", "docProps/app.xml", False)],
        overrides=[("docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml")]),
    "docx_unreferenced_part": lambda: dict(parts=[("word/orphan.xml", f"{XML_HEAD}<note>{LINK_SECRET}</note>")]),
    # Attributes and text outside runs of the body.
    "docx_hyperlink_tooltip": lambda: dict(
        body=f'<w:p><w:hyperlink w:anchor="top" w:tooltip="Mail {LINK_SECRET}"><w:r><w:t>top</w:t></w:r>'
             '</w:hyperlink></w:p>'),
    "docx_vml_alt": lambda: vml(f'<v:shape id="s1" alt="Photo of {LINK_SECRET}" style="width:10pt;height:10pt"/>'),
    "docx_vml_textpath": lambda: vml('<v:shape id="s2" style="width:10pt;height:10pt">'
                                     f'<v:textpath string="{LINK_SECRET}"/></v:shape>'),
    "docx_form_default": lambda: form_field(f'<w:textInput><w:default w:val="{LINK_SECRET}"/></w:textInput>'),
    "docx_form_help": lambda: form_field(f'<w:helpText w:type="text" w:val="Ask {LINK_SECRET}"/>'),
    "docx_form_status": lambda: form_field(f'<w:statusText w:type="text" w:val="Ask {LINK_SECRET}"/>'),
    "docx_control_alias": lambda: content_control(f'<w:alias w:val="{LINK_SECRET}"/>'),
    "docx_control_tag": lambda: content_control(f'<w:tag w:val="{LINK_SECRET}"/>'),
    "docx_bookmark_name": lambda: dict(
        body=f'<w:p><w:bookmarkStart w:id="0" w:name="{LINK_SECRET}"/><w:r><w:t>here</w:t></w:r>'
             '<w:bookmarkEnd w:id="0"/></w:p>'),
    "docx_equation": lambda: dict(
        body=f'<w:p><m:oMathPara><m:oMath><m:r><m:t>{LINK_SECRET}</m:t></m:r></m:oMath></m:oMathPara></w:p>'),
    "docx_comment_author": lambda: dict(
        body='<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>noted</w:t></w:r><w:commentRangeEnd w:id="0"/>'
             '<w:r><w:commentReference w:id="0"/></w:r></w:p>',
        parts=[("word/comments.xml", word_xml("comments", f'<w:comment w:id="0" w:author="{LINK_SECRET}" '
                                                          f'w:initials="A">{paragraph("Check this")}</w:comment>'))],
        doc_rels=[("rIdComments", "comments", "comments.xml", False)],
        overrides=[("word/comments.xml", f"{WML_TYPE}comments+xml")]),
    "docx_change_author": lambda: dict(
        body=f'<w:p><w:ins w:id="1" w:author="{LINK_SECRET}" w:date="2024-01-02T03:04:00Z">'
             '<w:r><w:t>added</w:t></w:r></w:ins></w:p>'),
    # Relationship targets.
    "docx_external_picture": lambda: external_picture(f"file:///C:/Users/{LINK_SECRET}/photo.png"),
    "docx_external_picture_escaped": lambda: external_picture(
        "file:///C:/Users/" + LINK_SECRET.replace("@", "%40") + "/photo.png"),
    "docx_attached_template": lambda: settings(
        '<w:attachedTemplate r:id="rIdTemplate"/>',
        rels=[("rIdTemplate", "attachedTemplate", f"file:///C:/Templates/{LINK_SECRET}/Normal.dotm", True)]),
    # Text parts under names of their own.
    "docx_header_capitals": lambda: text_part("header", "hdr", "word/Header1.xml", paragraph(f"Ask {LINK_SECRET}")),
    "docx_header_first": lambda: text_part("header", "hdr", "word/hdr_first.xml", paragraph(f"Ask {LINK_SECRET}")),
    "docx_footnotes_notes": lambda: text_part(
        "footnotes", "footnotes", "word/notes.xml",
        f'<w:footnote w:id="1">{paragraph("Ask " + LINK_SECRET)}</w:footnote>'),
    "docx_glossary_other_name": lambda: text_part(
        "document.glossary", "glossaryDocument", "word/glossary/doc2.xml",
        f'<w:docParts><w:docPart><w:docPartBody>{paragraph(LINK_SECRET)}</w:docPartBody></w:docPart></w:docParts>',
        rel_type="glossaryDocument"),
    # CDATA in runs: read as text, and the user's other text kept.
    "docx_cdata_header": lambda: text_part(
        "header", "hdr", "word/header1.xml", f"<w:p><w:r><w:t><![CDATA[Ask {LINK_SECRET}]]></w:t></w:r></w:p>"),
    "docx_cdata_body": lambda: dict(
        body=f'<w:p><w:r><w:t>Also <![CDATA[{LINK_SECRET}]]> here</w:t></w:r></w:p>'
             '<w:p><w:r><w:t><![CDATA[Keep this & that <note>]]></w:t></w:r></w:p>'),
    # Parts that are not XML, and encodings.
    "docx_altchunk_html": lambda: dict(
        body='<w:altChunk r:id="rIdChunk"/>',
        parts=[("word/afchunk1.html", f"<html><body><p>Contact {LINK_SECRET} &amp; friends</p></body></html>")],
        doc_rels=[("rIdChunk", "aFChunk", "afchunk1.html", False)], defaults=[("html", "text/html")]),
    "docx_altchunk_mht": lambda: dict(
        body='<w:altChunk r:id="rIdChunk"/>', parts=[("word/afchunk2.mht", MHT)],
        doc_rels=[("rIdChunk", "aFChunk", "afchunk2.mht", False)], defaults=[("mht", "message/rfc822")]),
    "docx_text_file": lambda: dict(parts=[("word/notes.txt", f"Contact: {LINK_SECRET}\n")],
                                   defaults=[("txt", "text/plain")]),
    "docx_utf16_part": lambda: dict(
        parts=[("customXml/item1.xml", ('<?xml version="1.0" encoding="UTF-16"?>'
                                        f"<contact><email>{LINK_SECRET}</email></contact>").encode("utf-16"))]),
    "docx_entity_encoded": lambda: settings(
        '<w:docVars><w:docVar w:name="contact" w:val="'
        + "".join(f"&#{ord(c)};" if c in "@." else c for c in LINK_SECRET) + '"/></w:docVars>'),
}


def docx_carrier(kind):
    return lambda path: word_package(path, **DOCX_CARRIERS[kind]())


KINDS = {"field_page": field_page, "field_two_pages": field_two_pages, "link_outline": link_outline,
         "links_docx": links_docx}
KINDS.update({"kept_" + name: (lambda path, name=name: kept_page(path, name)) for name in KEPT_CARRIERS})
KINDS.update({kind: docx_carrier(kind) for kind in DOCX_CARRIERS})


def main(argv):
    if len(argv) != 3 or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    KINDS[argv[1]](argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
