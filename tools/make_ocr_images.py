#!/usr/bin/python3
"""Makes the picture fixtures of the OCR and image tests, and the pages of
the OCR quality benchmark. Everything is deterministic: the same run gives
the same files.

usage: make_ocr_images.py text OUT     text lines rendered with DejaVu fonts
                                       (PNG, JPEG, grey, alpha) and their truth
       make_ocr_images.py decode OUT   small pictures for the decoder rules
       make_ocr_images.py pages OUT    20 letter pages at 200 dpi with truth
       make_ocr_images.py faces OUT    blocks of text with personal data in
                                       four faces, 8 to 16 pt at 150, 200
                                       and 300 dpi, dense and loose, with
                                       truth and the personal strings
       make_ocr_images.py degraded OUT 3 letter pages of personal data as a
                                       scanner and a copier leave them
                                       (turned, blurred, grey noisy paper,
                                       JPEG 75) at 200 dpi, as pictures and
                                       as one scanned PDF, with the clean
                                       pages beside them (PNG and PDF)
       make_ocr_images.py gaps OUT     small degraded lines, clean lines of
                                       addresses and one-page scanned PDFs
                                       for the word-gap tests
"""
import io
import json
import os
import random
import struct
import sys
import zlib

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
LIBERATION_DIR = "/usr/share/fonts/truetype/liberation"
SANS = os.path.join(FONT_DIR, "DejaVuSans.ttf")
SERIF = os.path.join(FONT_DIR, "DejaVuSerif.ttf")
MONO = os.path.join(FONT_DIR, "DejaVuSansMono.ttf")


def font(path, size):
    if not os.path.exists(path):
        path = SANS  # fonts-dejavu-core has Sans, Serif and Mono; extra only adds faces
    return ImageFont.truetype(path, size)


def draw_line(draw, x, y, text, fnt, fill):
    """Draws one line and returns its truth: the text, the vertical extent of
    its ink and, per character, the horizontal extent of its ink (None for a
    space)."""
    draw.text((x, y), text, font=fnt, fill=fill)
    chars = []
    top, bottom = None, None
    for i, ch in enumerate(text):
        if ch == " ":
            chars.append(None)
            continue
        left = x + fnt.getlength(text[:i])
        bbox = fnt.getbbox(ch)
        chars.append([left + bbox[0], left + bbox[2]])
        top = y + bbox[1] if top is None else min(top, y + bbox[1])
        bottom = y + bbox[3] if bottom is None else max(bottom, y + bbox[3])
    return {"text": text, "y0": top, "y1": bottom, "chars": chars}


# Lines of personal data at several sizes and faces, one row holding two
# phrases far apart (read left to right) and a line set in small type.
TEXT_ROWS = [
    [(40, "Anna Schmidt", SANS, 44)],
    [(40, "Phone +49 30 1234 5678", SERIF, 34)],
    [(40, "IBAN DE89 3704 0044 0532 0130 00", SANS, 30)],
    [(40, "Card 4111 1111 1111 1111", MONO, 28)],
    [(40, "anna.schmidt@example.com", SANS, 26)],
    [(40, "Date 2024-03-15", SANS, 28), (560, "Ref 88231", SANS, 28)],
]


SPACED_LINES = ["Card on file: 4111 1111 1111 1111", "Call (555) 123-4567 after lunch"]


def render_text(mode):
    """The text picture in `mode` with its truth."""
    width, height = 900, 380
    if mode == "RGBA":
        # Transparent everywhere except the ink, with white as the stored
        # colour of the transparent pixels, and one transparent red pixel in
        # the corner whose colour must survive decoding.
        img = Image.new("RGBA", (width, height), (255, 255, 255, 0))
        ink = (0, 0, 0, 255)
    elif mode == "L":
        img = Image.new("L", (width, height), 235)
        ink = 20
    else:
        img = Image.new("RGB", (width, height), (250, 250, 245))
        ink = (10, 10, 40)
    draw = ImageDraw.Draw(img)
    lines = []
    y = 30
    for row in TEXT_ROWS:
        size = max(s for _, _, _, s in row)
        for x, text, face, s in row:
            lines.append(draw_line(draw, x, y, text, font(face, s), ink))
        y += int(size * 1.75)
    if mode == "RGBA":
        img.putpixel((0, 0), (200, 0, 0, 0))
    return img, {"width": width, "height": height, "lines": lines}


def make_text(out):
    os.makedirs(out, exist_ok=True)
    img, truth = render_text("RGB")
    img.save(os.path.join(out, "text.png"))
    img.save(os.path.join(out, "text.jpg"), quality=92)
    img, _ = render_text("L")
    img.save(os.path.join(out, "text_grey.png"))
    img, _ = render_text("RGBA")
    img.save(os.path.join(out, "text_alpha.png"))
    with open(os.path.join(out, "text.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, indent=1)
    # A line of text and a blank picture for the redaction and no-text cases.
    Image.new("RGB", (320, 200), (255, 255, 255)).save(os.path.join(out, "blank.png"))
    # A phone photo: stored on its side with the orientation tag 6 (turn a
    # quarter clockwise to show) that phones write.
    photo = Image.new("RGB", (900, 160), (255, 255, 255))
    draw = ImageDraw.Draw(photo)
    draw.text((30, 20), "Send it to anna.schmidt@example.com", font=font(SANS, 34), fill=(0, 0, 0))
    draw.text((30, 90), "Kind regards from Berlin", font=font(SANS, 34), fill=(0, 0, 0))
    exif = Image.Exif()
    exif[0x0112] = 6
    photo.rotate(90, expand=True).save(os.path.join(out, "sideways.jpg"), quality=92, exif=exif)
    # Word gaps and digit groups a reader must keep apart.
    img = Image.new("RGB", (700, 130), (255, 255, 255))
    draw = ImageDraw.Draw(img)
    for i, line in enumerate(SPACED_LINES):
        draw.text((30, 25 + 45 * i), line, font=font(SANS, 28), fill=(0, 0, 0))
    img.save(os.path.join(out, "spaced.png"))


# ---- decoder fixtures: PNGs written chunk by chunk so that every colour
# type, bit depth and transparency form is exactly what the test names ----

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_bytes(width, height, depth, color, rows, extra=b"", interlace=0, data=None):
    """rows: packed bytes per row (no filter byte). interlace=1 writes Adam7."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace)
    if data is None:
        if interlace:
            raw = adam7(rows, width, height, depth, color)
        else:
            raw = b"".join(b"\0" + r for r in rows)
        data = zlib.compress(raw)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra + png_chunk(b"IDAT", data) +
            png_chunk(b"IEND", b""))


def adam7(rows, width, height, depth, color):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color]
    assert depth >= 8
    bpp = channels * depth // 8
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            line = b"".join(rows[y][x * bpp:(x + 1) * bpp] for x in range(x0, width, dx))
            if line:
                out += b"\0" + line
    return out


def u16(*values):
    return b"".join(struct.pack(">H", v) for v in values)


def make_decode(out):
    os.makedirs(out, exist_ok=True)

    def save(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    save("grey8.png", png_bytes(2, 1, 8, 0, [bytes([0, 200])]))
    save("grey1.png", png_bytes(3, 1, 1, 0, [bytes([0b10100000])]))
    # 128/257 rounds down, 129/257 up, 0x8000 to 128, 65535 to 255.
    save("grey16.png", png_bytes(4, 1, 16, 0, [u16(128, 129, 0x8000, 65535)]))
    save("grey_alpha8.png", png_bytes(2, 1, 8, 4, [bytes([50, 0, 90, 255])]))
    save("rgb8.png", png_bytes(2, 1, 8, 2, [bytes([1, 2, 3, 250, 251, 252])]))
    save("rgba16.png", png_bytes(2, 1, 16, 6, [u16(0x0081, 0x0080, 0xFFFF, 0, 0x1234, 0xABCD, 0x7F7F, 0xFFFF)]))
    save("rgba8_transparent.png", png_bytes(1, 1, 8, 6, [bytes([10, 20, 30, 0])]))
    plte = png_chunk(b"PLTE", bytes([10, 20, 30, 40, 50, 60]))
    trns = png_chunk(b"tRNS", bytes([0]))
    save("palette_trns.png", png_bytes(2, 1, 8, 3, [bytes([0, 1])], extra=plte + trns))
    grid = [bytes((x * 20 + y * 7) % 256 for x in range(9) for _ in range(3)) for y in range(9)]
    save("rgb8_plain.png", png_bytes(9, 9, 8, 2, grid))
    save("rgb8_interlaced.png", png_bytes(9, 9, 8, 2, grid, interlace=1))
    # Headers of pictures beyond 512 MiB, followed by a token of data: the
    # limit must refuse them before any pixel is read. 8193 x 8192 RGBA with
    # 16-bit samples is 8 bytes a pixel (the same picture with 8-bit samples
    # would fit).
    tiny = zlib.compress(b"\0" * 16)
    save("huge_rgba16.png", png_bytes(8193, 8192, 16, 6, None, data=tiny))
    full = open(os.path.join(out, "rgb8_plain.png"), "rb").read()
    save("truncated.png", full[:len(full) - 30])

    # JPEG: grey, and an orientation tag that must not be applied: the stored
    # picture is 64 x 32, red on the left half, blue on the right.
    Image.new("L", (16, 8), 77).save(os.path.join(out, "grey.jpg"), quality=95)
    # CMYK as print workflows write it (an Adobe marker, inverted inks): red, then black.
    cmyk = Image.new("CMYK", (16, 8), (0, 255, 255, 0))
    cmyk.paste((0, 0, 0, 255), (8, 0, 16, 8))
    cmyk.save(os.path.join(out, "cmyk.jpg"), quality=95)
    img = Image.new("RGB", (64, 32), (220, 20, 20))
    img.paste((20, 20, 220), (32, 0, 64, 32))
    # The same picture with every orientation tag (turns and mirrors), in
    # both byte orders of the Exif block, and with tags that must be ignored.
    quads = Image.new("RGB", (64, 32), (220, 20, 20))
    quads.paste((20, 20, 220), (32, 0, 64, 16))
    quads.paste((20, 220, 20), (0, 16, 32, 32))
    quads.paste((220, 220, 20), (32, 16, 64, 32))
    for orientation in range(1, 9):
        exif = Image.Exif()
        exif[0x0112] = orientation
        quads.save(os.path.join(out, "oriented%d.jpg" % orientation), quality=95, subsampling=0, exif=exif)
    for name, block in (("oriented6_motorola.jpg", exif_block(">", 6)), ("oriented9.jpg", exif_block("<", 9)),
                        ("oriented_damaged.jpg", exif_block("<", 6)[:-8])):
        quads.save(os.path.join(out, name), quality=95, subsampling=0, exif=block)
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=95)
    jpeg = buf.getvalue()
    save("jpeg_named.png", jpeg)
    save("png_named.jpg", full)
    save("huge.jpg", jpeg_with_size(jpeg, 30000, 20000))
    Image.new("RGB", (4, 4), (1, 2, 3)).save(os.path.join(out, "picture.bmp"))


def exif_block(order, orientation):
    """An Exif block whose only entry is the orientation, in the byte order
    `order` ("<" Intel, ">" Motorola)."""
    mark = b"II" if order == "<" else b"MM"
    tiff = mark + struct.pack(order + "HI", 42, 8) + struct.pack(order + "H", 1)
    tiff += struct.pack(order + "HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(order + "I", 0)
    return b"Exif\0\0" + tiff


def jpeg_with_size(jpeg, width, height):
    """The JPEG with its frame header claiming another size."""
    i = 2
    while i < len(jpeg):
        marker = jpeg[i + 1]
        length = struct.unpack(">H", jpeg[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            return jpeg[:i + 5] + struct.pack(">HH", height, width) + jpeg[i + 9:]
        i += 2 + length
    raise ValueError("no frame header")


# ---- benchmark pages ----

FIRST = ["Anna", "Lukas", "Maria", "James", "Olivia", "Noah", "Sofia", "Henrik", "Chloe", "Mateo", "Yuki", "Ingrid"]
LAST = ["Schmidt", "Johnson", "Garcia", "Novak", "Larsen", "Okafor", "Moreau", "Rossi", "Tanaka", "Kowalski"]
WORDS = ("the account holder requested a copy of all records held under this reference and the office confirmed "
         "receipt of the signed form together with proof of address payment was made by transfer on the date "
         "shown below please contact our service team if any detail is incorrect the balance carried forward "
         "includes interest fees and adjustments agreed in the previous statement period").split()


def pii(rng):
    kind = rng.randrange(7)
    if kind == 0:
        return f"{rng.choice(FIRST)} {rng.choice(LAST)}"
    if kind == 1:
        return f"+1 ({rng.randrange(200, 999)}) {rng.randrange(200, 999)}-{rng.randrange(1000, 9999)}"
    if kind == 2:
        return f"{rng.choice(FIRST).lower()}.{rng.choice(LAST).lower()}@example.org"
    if kind == 3:
        digits = "".join(str(rng.randrange(10)) for _ in range(18))
        return f"DE{rng.randrange(10, 99)} " + " ".join(digits[i:i + 4] for i in range(0, 18, 4))
    if kind == 4:
        return " ".join(f"{rng.randrange(1000, 9999)}" for _ in range(4))
    if kind == 5:
        return f"{rng.randrange(2000, 2025)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}"
    return f"{rng.randrange(100, 999)}-{rng.randrange(10, 99)}-{rng.randrange(1000, 9999)}"


def page_lines(rng, fnt, width_px, count):
    """The lines of a page and the personal strings on them, as printed."""
    lines, secrets = [], []
    while len(lines) < count:
        words, found = [], []
        while True:
            personal_piece = rng.random() < 0.18
            piece = pii(rng) if personal_piece else rng.choice(WORDS)
            if rng.random() < 0.08:
                piece = piece.capitalize() + rng.choice([".", ",", ":"])
            candidate = " ".join(words + [piece])
            if fnt.getlength(candidate) > width_px:
                break
            words.append(piece)
            if personal_piece:
                found.append(piece.rstrip(".,:"))
        if words:
            lines.append(" ".join(words))
            secrets += found
    return lines, secrets


def make_pages(out, count=20):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20240315)
    width, height = 1700, 2200  # US letter at 200 dpi
    fnt = font(SANS, 30)  # about 11 points at 200 dpi
    for page in range(1, count + 1):
        img = Image.new("RGB", (width, height), (255, 255, 255))
        draw = ImageDraw.Draw(img)
        lines, secrets = page_lines(rng, fnt, width - 2 * 110 - rng.randrange(0, 200), 40)
        for i, line in enumerate(lines):
            draw.text((110, 95 + i * 50), line, font=fnt, fill=(0, 0, 0))
        img.save(os.path.join(out, f"page{page:02d}.png"))
        with open(os.path.join(out, f"page{page:02d}.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(out, f"page{page:02d}.json"), "w", encoding="utf-8") as f:
            json.dump({"personal": secrets}, f, indent=1)


# ---- blocks of several faces, sizes and resolutions ----

FACES = {
    "dejavu-sans": SANS,
    "dejavu-serif": SERIF,
    "liberation-sans": os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"),
    "liberation-serif": os.path.join(LIBERATION_DIR, "LiberationSerif-Regular.ttf"),
}
POINTS = [8, 10, 12, 14, 16]
DPIS = [150, 200, 300]
SPACINGS = {"dense": 1.15, "loose": 2.0}  # line pitch in ems


def iban(rng):
    """A German IBAN with valid check digits, in groups of four."""
    bban = "".join(str(rng.randrange(10)) for _ in range(18))
    number = int(bban + "131400")  # D = 13, E = 14, check digits 00
    full = f"DE{98 - number % 97:02d}{bban}"
    return " ".join(full[i:i + 4] for i in range(0, len(full), 4))


def card(rng):
    """A 16-digit card number that passes the Luhn check, in groups of four."""
    digits = [4] + [rng.randrange(10) for _ in range(14)]
    total = 0
    for i, d in enumerate(reversed(digits)):
        total += sum(divmod(d * 2, 10)) if i % 2 == 0 else d
    digits.append((10 - total % 10) % 10)
    text = "".join(map(str, digits))
    return " ".join(text[i:i + 4] for i in range(0, 16, 4))


def phone(rng):
    a, b, c = rng.randrange(200, 999), rng.randrange(200, 999), rng.randrange(1000, 9999)
    return rng.choice([f"({a}) {b}-{c}", f"+1 ({a}) {b}-{c}", f"{a}-{b}-{c}",
                       f"+49 30 {rng.randrange(1000, 9999)} {c}"])


def personal(rng):
    """A label and a personal string."""
    kind = rng.randrange(5)
    if kind == 0:
        return rng.choice(["Call", "Phone:", "Tel."]), phone(rng)
    if kind == 1:
        return rng.choice(["IBAN", "Account:"]), iban(rng)
    if kind == 2:
        return rng.choice(["Card on file:", "Card"]), card(rng)
    if kind == 3:
        name = f"{rng.choice(FIRST).lower()}.{rng.choice(LAST).lower()}"
        return rng.choice(["Email", "Write to"]), f"{name}@{rng.choice(['example.com', 'example.org', 'mail.example.net'])}"
    return rng.choice(["Ref", "Customer no.", "Policy"]), "".join(str(rng.randrange(10)) for _ in range(rng.randrange(6, 13)))


def block_lines(rng, fnt, width_px, count):
    """Lines of words, each with one personal string; and those strings."""
    lines, secrets = [], []
    for _ in range(count):
        label, secret = personal(rng)
        words = [rng.choice(WORDS) for _ in range(rng.randrange(0, 4))] + [label, secret]
        while True:
            candidate = words + [rng.choice(WORDS)]
            if fnt.getlength(" ".join(candidate)) > width_px or len(candidate) > len(words) + 6:
                break
            words = candidate
        while fnt.getlength(" ".join(words)) > width_px and words[0] != label:
            words.pop(0)
        lines.append(" ".join(words))
        secrets.append(secret)
    return lines, secrets


def make_faces(out, lines_per_block=8):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261214)
    for face, path in FACES.items():
        for points in POINTS:
            for dpi in DPIS:
                for spacing, pitch in SPACINGS.items():
                    px = points * dpi / 72
                    fnt = ImageFont.truetype(path, round(px))
                    margin = dpi // 2
                    width = int(7.5 * dpi)
                    lines, secrets = block_lines(rng, fnt, width - 2 * margin, lines_per_block)
                    step = round(px * pitch)
                    height = 2 * margin + step * len(lines)
                    img = Image.new("RGB", (width, height), (255, 255, 255))
                    draw = ImageDraw.Draw(img)
                    for i, line in enumerate(lines):
                        draw.text((margin, margin + i * step), line, font=fnt, fill=(0, 0, 0))
                    name = f"{face}-{points}pt-{dpi}dpi-{spacing}"
                    img.save(os.path.join(out, name + ".png"))
                    with open(os.path.join(out, name + ".txt"), "w", encoding="utf-8") as f:
                        f.write("\n".join(lines) + "\n")
                    with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as f:
                        json.dump({"face": face, "points": points, "dpi": dpi, "spacing": spacing,
                                   "personal": secrets}, f, indent=1)


# ---- pages as they come out of a scanner ----

SCAN_FACES = [SANS, os.path.join(LIBERATION_DIR, "LiberationSerif-Regular.ttf"),
              os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf")]
SCAN_LABELS = {
    "email": ["Email", "Write to", "Contact"],
    "phone": ["Call", "Phone", "Tel."],
    "card": ["Card", "Card on file:", "Paid by card"],
    "iban": ["IBAN", "Account"],
    "ssn": ["SSN", "Social security no.", "Review request"],
}


def ssn(rng):
    area = rng.choice([n for n in range(101, 900) if n != 666])
    return f"{area:03d}-{rng.randrange(10, 99):02d}-{rng.randrange(1000, 9999):04d}"


def scan_personal(rng, kind):
    if kind == "email":
        name = f"{rng.choice(FIRST).lower()}.{rng.choice(LAST).lower()}"
        return f"{name}@{rng.choice(['example.com', 'example.org', 'mail.example.net'])}"
    if kind == "phone":
        return f"({rng.randrange(201, 989)}) {rng.randrange(201, 989)}-{rng.randrange(1000, 9999)}"
    if kind == "card":
        return card(rng)
    if kind == "iban":
        return iban(rng)
    return ssn(rng)


def scan_lines(rng, fnt, width_px, count):
    """Lines of words, most of them holding one personal string after a
    label; and those strings."""
    lines, secrets = [], []
    kinds = list(SCAN_LABELS)
    for i in range(count):
        words = [rng.choice(WORDS) for _ in range(rng.randrange(0, 4))]
        if i % 5 != 4:
            kind = kinds[rng.randrange(len(kinds))]
            secret = scan_personal(rng, kind)
            words += [rng.choice(SCAN_LABELS[kind]), secret]
            secrets.append(secret)
        while True:
            candidate = words + [rng.choice(WORDS)]
            if fnt.getlength(" ".join(candidate)) > width_px or len(candidate) > len(words) + 5:
                break
            words = candidate
        lines.append(" ".join(words))
    return lines, secrets


def degrade(img, rng):
    """The page as a scanner and a copier leave it: turned by up to 0.8
    degrees, blurred by 0.6 to 0.9 pixels, on grey paper with noise (the
    JPEG at quality 75 is left to the caller)."""
    import numpy as np
    from PIL import ImageFilter
    angle = rng.uniform(-0.8, 0.8)
    img = img.convert("L").rotate(angle, resample=Image.BICUBIC, fillcolor=255)
    img = img.filter(ImageFilter.GaussianBlur(rng.uniform(0.6, 0.9)))
    paper = rng.uniform(205, 230)
    ink = rng.uniform(25, 55)
    a = np.asarray(img, dtype=np.float32) / 255.0
    a = ink + a * (paper - ink)
    noise = np.random.default_rng(rng.randrange(1 << 30)).normal(0.0, rng.uniform(5, 9), a.shape)
    a = np.clip(a + noise, 0, 255).astype(np.uint8)
    return Image.fromarray(a, "L").convert("RGB")


def write_picture_pdf(path, pictures, dpi, page=None):
    """A PDF of one page per picture, each picture covering its page at
    `dpi` (or, with `page` (width, height) in points, drawn at its lower left
    corner on a page of that size): JPEG files embedded as they are, other
    pictures as deflated RGB."""
    objects = [None, None]  # catalogue and page tree
    kids = []
    for picture in pictures:
        if isinstance(picture, str):
            data = open(picture, "rb").read()
            width, height = Image.open(picture).size
            image = (f"<< /Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceRGB "
                     f"/BitsPerComponent 8 /Filter /DCTDecode /Length {len(data)} >>").encode()
        else:
            width, height = picture.size
            data = zlib.compress(picture.convert("RGB").tobytes(), 6)
            image = (f"<< /Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceRGB "
                     f"/BitsPerComponent 8 /Filter /FlateDecode /Length {len(data)} >>").encode()
        objects.append(image + b"\nstream\n" + data + b"\nendstream")
        image_number = len(objects)
        w_pt, h_pt = width * 72 / dpi, height * 72 / dpi
        draw = f"q {w_pt:.4f} 0 0 {h_pt:.4f} 0 0 cm /Im0 Do Q".encode()
        objects.append(b"<< /Length %d >>\nstream\n" % len(draw) + draw + b"\nendstream")
        content_number = len(objects)
        if page:
            w_pt, h_pt = page
        objects.append((f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w_pt:.4f} {h_pt:.4f}] "
                        f"/Resources << /XObject << /Im0 {image_number} 0 R >> >> "
                        f"/Contents {content_number} 0 R >>").encode())
        kids.append(len(objects))
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(f"{k} 0 R" for k in kids), len(kids))).encode()
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def print_page(size, lines, fnt, margin, pitch):
    """White page of `size` with the lines printed black from the top left
    margin down, one every `pitch` pixels."""
    img = Image.new("RGB", size, (255, 255, 255))
    draw = ImageDraw.Draw(img)
    for i, line in enumerate(lines):
        draw.text((margin, margin + i * pitch), line, font=fnt, fill=(0, 0, 0))
    return img


def scan_page(rng, fnt, size, lines_count, margin, pitch):
    """A clean page of personal lines: the picture, its lines and secrets."""
    lines, secrets = scan_lines(rng, fnt, size[0] - 2 * margin, lines_count)
    return print_page(size, lines, fnt, margin, pitch), lines, secrets


def make_degraded(out, count=3):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261215)
    degraded, clean = [], []
    for page in range(1, count + 1):
        px = rng.randrange(26, 35)
        fnt = font(SCAN_FACES[(page - 1) % len(SCAN_FACES)], px)
        img, lines, secrets = scan_page(rng, fnt, (1700, 2200), 26, 150, round(px * 2.2))
        name = f"scan{page:02d}"
        img.save(os.path.join(out, name + "-clean.png"))
        degrade(img, rng).save(os.path.join(out, name + ".jpg"), quality=75)
        for picture in (name + ".jpg", name + "-clean.png"):
            stem = os.path.splitext(picture)[0]
            with open(os.path.join(out, stem + ".txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            with open(os.path.join(out, stem + ".json"), "w", encoding="utf-8") as f:
                json.dump({"personal": secrets, "px": px}, f, indent=1)
        degraded.append(os.path.join(out, name + ".jpg"))
        clean.append(img)
    write_picture_pdf(os.path.join(out, "scans.pdf"), degraded, 200)
    write_picture_pdf(os.path.join(out, "scans-clean.pdf"), clean, 200)


# Lines whose word gaps a scan blurs: the gap before a number or an address
# is what lets the rules see where it starts.
GAP_LINES = [
    (SANS, 30, "Review request 553-61-3208 today"),
    (os.path.join(LIBERATION_DIR, "LiberationSerif-Regular.ttf"), 32, "Write to maria.novak@example.org now"),
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 28, "Card on file 4111 1111 1111 1111"),
    (SANS, 26, "Call (415) 555-2671 or fax"),
]


# Lines whose letters a scan blurs into too few of the recognizer's steps:
# the "o" after a dot, the hyphen of a phone number (face, size, text, and
# the seed of a degradation that loses them when read at the crop's own
# width).
LETTER_LINES = [
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 27,
     "held previous the Write to maria.okafor@mail.example.net carried detail", 1),
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 27,
     "and Call (876) 766-7004 previous office carried under held carried", 20),
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 27,
     "and Call (876) 766-7004 previous office carried under held carried", 23),
    # A full stop in a whole cell of a monospaced face: wide gaps, yet no
    # word gap of the line.
    (MONO, 30, "anything Reply to nadia.silva@example.com the lists", 14),
    (os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 29,
     "file Address elena.keller@example.com look opened", 6),
    # Lines the recognizer reads again, stretched, and then reads no space in.
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 28,
     "Visa 4311 5202 3946 6538 every received letter statement we", 19),
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 30,
     "E-mail: victor.nguyen@post.example.net account address received the", 16),
    # Turned so that the full stop, near one end, stands off the middle of
    # the line's feet.
    (SERIF, 30, "Reply to omar.ivanova@mail-box.example.co.uk accordingly the", 1),
    # Read again stretched with no space read, a bank code read "AxMj".
    (SANS, 35, "every Bank account GB73 AXMJ 0978 4208 2115 77 records the address for", 12),
    # Hyphens the scan thickened and wore short.
    (SERIF, 23, "Social security 766-58-5990 reply since kindly received for", 16),
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 32,
     "Social security 543-71-6630 anything we records file", 27),
    (SERIF, 23, "reply Phone no. +1 (829) 683-5667 last your wrong week reply", 1),
]


# Pictures of one line of clean print, three times the type's size high
# (60 to 96 pixels for these): a screenshot of a line, a cut-out label. The
# last two are read with little assurance and read again stretched, which
# reads the same characters and loses spaces between the IBAN's groups.
ONE_LINE_PICTURES = [
    (SANS, 20, "Reply to victor.ferrari@example.com thirty"),
    (SERIF, 21, "Reply to victor.ferrari@example.com thirty"),
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 21, "E-mail: nadia.silva@mail-box.example.co.uk now"),
    (os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 20, "Reply to victor.ferrari@example.com thirty"),
    (SANS, 32, "IBAN: GB13 YRGP 9001 9008 2915 24 the"),
    (SERIF, 20, "IBAN: GB13 YRGP 9001 9008 2915 24 the"),
]


# Clean blocks of e-mail addresses, one a line, in faces and sizes where
# the "@" or a "." sits between wide side bearings: a gap between two
# letters as wide as a fair share of the line's height, though no word gap
# of the face.
AT_ADDRESSES = ["li.ruiz@example.org", "aiko.haddad@example.org", "omar.berg@example.com",
                "grace.silva@post.example.net", "tom@example.com", "n.dubois7@mail-box.example.co.uk"]
AT_BLOCKS = [(SERIF, 34), (SERIF, 38), (SANS, 24), (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 22),
             (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 26), (MONO, 34)]


# Blocks of bank codes in capitals among words in small letters and
# abbreviations with a small plural "s": the recognizer reads a capital
# "W", "O", "S" or "C" of a bank code as its small form now and then, most
# in monospaced faces (face, size, and the seed of a scan's degradation or
# None for clean print).
CASE_LINES = ["Bank account GB11 WFFQ 5903 6951 1526 70", "Bank account NL15 IOSN 9597 8174 48",
              "Pay into GB70 IUWF 5017 2749 0184 38", "Bank account GB87 WQTF 0310 7099 5909 16",
              "Bank account NL48 LVWA 0749 8303 96", "IBAN: GB59 SPVY 9467 3983 2193 19",
              "Pay into NL46 COCS 9303 0646 93", "Send the URLs and IDs of the CPUs at 40 MHz",
              "NGOs and CEOs of OXO Ltd in SUVs", "Code ZXCV and WWUB or VOWS"]
CASE_BLOCKS = [(os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 20, None),
               (os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 30, 0),
               (os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 39, None),
               (MONO, 30, None)]


# Blocks of bank codes holding a capital O in monospaced faces, whose O is
# as narrow as their zero and differs from it only by the zero's dot: the
# recognizer reads the O as a zero. The postcode's zero among capitals
# must stay a zero (face, size).
ZERO_LINES = ["Pay into GB72 XOLH 4316 4410 2005 61", "Bank account NL15 IOSN 9597 8174 48",
              "Pay into NL34 OVYZ 7858 6406 86", "IBAN: GB20 PRIO 6174 3060 5274 71",
              "Pay into GB62 JODF 2215 4190 7649 23", "Post to London SW1A 0AA by 10 May"]
ZERO_BLOCKS = [(MONO, 36), (os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 20)]

# Names beside figures in DejaVu Sans at 30 px, as on the letter pages: the
# recognizer reads the O of "Okafor" and the o of "Mateo" as zeros, where
# the zeros of the figures are narrower than the one and taller than the
# other. The zero of the user name is one.
# Liberation Mono at 24 and 40 px, whose l and one differ only by the
# one's flag and foot: the recognizer reads the l of "look" as a one. The
# page's l's among small letters show what an l is.
LOOK_LINES = ["card number 4459 4971 5757 8978 posted opened the updated enclosed look to",
              "Pay into DE96 7758 2026 3243 6018 68 look last for dated your your",
              "kindly call the local office to settle the full balance"]
LOOK_SIZES = [24, 40]

NAME_LINES = ["reference 2012-11-20 interest Yuki Okafor +1 (850) 519-5003 a made", "DE40 5712 9037 6948 0153 08 any Mateo Larsen forward",
              "and DE68 9503 1844 5858 1299 87 Mateo.moreau@example.org, adjustments",
              "Log in as user0 from 2012-11-20"]


# Lines of DejaVu Sans Mono, whose "1" and "l" differ by a foot and a
# tail: the recognizer reads the one of a "+1" prefix and of an address
# as an "l" (sizes).
ONE_LINES = ["kindly Phone no. +1 (616) 647-3919 kindly and keep we lists",
             "should we Reply to nadia.keller31@mail-box.example.co.uk for",
             "the Mobile +1 (601) 580-3388 received for wrong since to"]
ONE_BLOCKS = [24, 38]


# Lines of Liberation Serif in which the recognizer reads the doubled I of
# a bank code once ("GB05 ILU"); the page's other capitals show how it
# prints an I and an L.
SKIP_LINES = ["updated IBAN: GB05 IILU 1688 8884 6047 92 received posted",
              "Holder LILIAN BLAIR of ISLINGTON, LONDON"]
SKIP_BLOCKS = [22, 28, 34]


# Lines of Liberation Sans Italic, whose narrow glyphs stand less than two
# of the recognizer's steps apart: it reads "coffe" and "Bennet", running
# the two like glyphs of a double letter into one (sizes).
DOUBLE_LINES = ["Offer letter: emma.woodall@post.example.net, committee, coffee",
                "Write to anna.russell@example.org about the letter of Kelly Bennett",
                "updated address: Hill Street 11, Tallinn; records accounted and added daily"]
DOUBLE_BLOCKS = [26, 24]

# Lines in which the recognizer loses a narrow glyph between others: "fle",
# "fil" and "Mail i.ruiz" in Liberation Sans Italic at 23 px, "fle" in
# DejaVu Serif Italic at 29 px (face, size).
LOST_LINES = ["Reply to amara.silva@post.example.net, kindly file the letter",
              "updated file for priya.ruiz@example.org and li.keller@example.com",
              "Mail li.ruiz@ex.org, nadia.ferrari70@mail-box.example.co.uk daily",
              "the final statement will list every payment made in the quarter"]
LOST_BLOCKS = [(os.path.join(LIBERATION_DIR, "LiberationSans-Italic.ttf"), 23),
               (os.path.join(FONT_DIR, "DejaVuSerif-Italic.ttf"), 29)]


# Lines of clean print in which the recognizer reads straight over the
# full stop between the parts of a name (face, size, text); in the second
# the arm of the "r" reaches over the full stop.
STOP_LINES = [(os.path.join(LIBERATION_DIR, "LiberationSerif-Regular.ttf"), 21,
               "file Reply to li.haddad@post.example.net updated within within since payment anything"),
              (SERIF, 24, "Reply to peter.jones@mail.example.org file wrong")]


# A page of bank details that prints no capital I but the one ending a bank
# code (face, size): in DejaVu Serif the recognizer reads it "1" ("JCA1"),
# in the sans faces "l" ("JCAl"); the IBAN rule then misses the number.
EYE_LINES = ["notice Charged to 4243 2185 9214 4726 given days was week the",
             "since your Visa 4476 1201 9582 9273 last to posted address file we",
             "Pay into GB63 JCAI 4122 6832 4431 13 days and the given the",
             "kindly call the local office to settle the full balance"]
EYE_BLOCKS = [(SERIF, 31), (SERIF, 34), (SANS, 26), (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 30)]


# Lines whose last glyph the detector's box ends inside, cutting off its
# right side: the recognizer reads "dail" in Liberation Sans at 24 px and
# "staf" in DejaVu Serif at 22 px (face, size).
CUT_LINES = ["Give KCl 20 mEq and HCl 0.1 M daily", "Patient Al Brown, SSN 123-45-6789",
             "The XLl and PCl units of MHz", "Send URLs and IDs to IT staff"]
CUT_BLOCKS = [(os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 24), (SERIF, 22)]


# Zeros printed among letters and O's beginning names: the recognizer reads
# "usero", "abcodef" and "okafor" in Liberation Mono at 28 px, "userO" and
# "adminoo" in DejaVu Sans at 28 px (face, size). The card number shows how
# the page prints a zero.
ROUND_LINES = ["Login user0 and admin00 for Mateo Romero", "Dear Mr Okafor, Ms Olsen and Dr Ortiz",
               "Reference abc0def and x0y1 on file", "IBAN GB82 WEST 1234 5698 7654 32 of Orla O'Neil",
               "Card 4111 2211 1311 0017 for Bruno Leo"]
ROUND_BLOCKS = [(os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 28), (SANS, 28)]


# Small type scanned: a block at 20 px as a scanner at a low resolution
# leaves it, where the recognizer leaves out the spaces of "Card4111 2211
# 1311 0017forBrunoLeo" and "orwrite", though it scores them (face, size,
# seed of the degradation).
SMALL_SCAN_LINES = ["Bank GB29 NWBK 6016 1331 9268 19", "Card 4111 2211 1311 0017 for Bruno Leo",
                    "Ref EC1V 2NX and M1 4BT", "Call (415) 555-2671 or write to maria.novak@example.org"]
SMALL_SCAN_BLOCKS = [(SANS, 20, 3), (SERIF, 20, 3), (os.path.join(LIBERATION_DIR, "LiberationSerif-Regular.ttf"), 20, 1)]


# Tightly set small type: 8 points at 150 dpi, lines 1.15 ems apart, where
# a line's box takes in the descenders of the line above and the capitals
# of the line below, and they fill its word gaps ("withCustomerno.30972548",
# "4208048613119115copyon").
DENSE_LINES = ["detail our Ref 168608 date under proof the of the address any the signed",
               "with Customer no. 30972548 office held previous period copy address",
               "Card on file: 4208 0486 1311 9115 copy on please is held forward receipt",
               "date the Card on file: 4980 7477 9681 2206 made the with account this",
               "carried carried Phone: +49 30 1835 2121 detail the requested proof fees"]
DENSE_BLOCK = (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), round(8 * 150 / 72))


# Addresses among numbers, where the recognizer read a space inside an
# address ("exa mple" in DejaVu Sans at 18 px, "omar. silva" in DejaVu
# Serif at 19 px, "silva@ mail-box" in Liberation Sans at 25 px) or left a
# letter out ("omar.siva" at 21 px, "li.vanova" at 27 px) (face, size).
PLACE_LINES = ["SSN: 172-53-4786 on file", "Phone no. 555-4786 or 312-4471", "Taxpayer 423-82-4700 records",
               "E-mail: li.ivanova@mail-box.example.co.uk now", "Reply to omar.silva@mail-box.example.co.uk today",
               "Reply to li.nguyen@example.com days"]
PLACE_BLOCKS = [(SANS, 18), (SERIF, 19)] + [
    (os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), px) for px in (21, 25, 27)]

# Lines of bank codes and an address whose glyphs touch or share a run of
# columns in some faces: the W's of a monospaced face ("PQWW"), the hook of
# a J under the W before it ("KUWJ"), a zero after a digit ("ferrari70");
# and ones after the letters of an address, read as l's ("ruiz11").
TOUCH_LINES = ["Pay into GB64 PQWW 7901 2388 4481 33 week to",
               "keep Pay into GB28 KUWJ 7561 9862 2462 02 for received",
               "E-mail: grace.ferrari70@post.example.net accordingly",
               "Phone (552) 921-4703 or (226) 300-1070 today",
               "Card 4000 1234 0500 5678 and ref 0440",
               "Address omar.ruiz11@example.org or keller31@post.example.net"]
TOUCH_BLOCKS = [(SANS, 22), (MONO, 22), (os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), 24)]


# Bank codes whose glyphs the recognizer reads by their neighbours: the
# two bars of "HYII" read "ll" in Liberation Sans and DejaVu Sans, the
# second J of "AYJJ" lost where the first hooks under the Y, "WDCW" read
# "wDcw" in DejaVu Sans Mono; the prose shows the page's l's (face, size).
CODE_LINES = ["the thirty Pay into NL85 HYII 0501 3376 61 reply your should",
              "Bank account NL32 WDCW 2879 8342 84 week the notice wrong",
              "thirty Pay into NL32 AYJJ 4442 5143 28 and accordingly",
              "kindly call the local office to settle the full balance",
              "all the letters will be filed as usual"]
CODE_BLOCKS = [(os.path.join(LIBERATION_DIR, "LiberationSans-Regular.ttf"), 20), (MONO, 23), (SANS, 34),
               (SERIF, 22)]


# A line whose detection box on a page stood a fifth taller than the boxes
# of other lines in its size: from the crop of that box the recognizer read
# "tomas.uiz23@", the r's arm joined to the u (face, size).
TALL_LINE = "and week Address tomas.ruiz23@post.example.net enclosed last the dated notice"
TALL_BLOCK = (os.path.join(LIBERATION_DIR, "LiberationSerif-Regular.ttf"), 23)


def text_block(face, px, lines, spacing=2.2):
    """Clean print of `lines`, one under another, `spacing` times the size apart."""
    fnt = font(face, px)
    pitch = int(px * spacing)
    img = Image.new("RGB", (int(max(fnt.getlength(l) for l in lines)) + 80, pitch * len(lines) + 2 * px),
                    (255, 255, 255))
    draw = ImageDraw.Draw(img)
    for j, line in enumerate(lines):
        draw.text((40, px + j * pitch), line, font=fnt, fill=(0, 0, 0))
    return img


def line_picture(face, px, text):
    """One line of clean print on a picture of its own, three times the type's size high."""
    fnt = font(face, px)
    img = Image.new("RGB", (int(fnt.getlength(text)) + 80, px * 3), (255, 255, 255))
    ImageDraw.Draw(img).text((40, px), text, font=fnt, fill=(0, 0, 0))
    return img


def degraded_line(face, px, text, rng):
    """One line of print on a picture of its own, degraded as a scan."""
    return degrade(line_picture(face, px, text), rng)


def make_gaps(out):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(26)
    for i, (face, px, text) in enumerate(GAP_LINES):
        degraded_line(face, px, text, rng).save(os.path.join(out, f"gap{i}.jpg"), quality=75)
    # A scanned page of 5 x 2 inches at 200 dpi.
    fnt = font(SANS, 28)
    img, lines, secrets = scan_page(random.Random(20261216), fnt, (1000, 400), 5, 40, 62)
    degrade(img, rng).save(os.path.join(out, "scan.jpg"), quality=75)
    write_picture_pdf(os.path.join(out, "scan.pdf"), [os.path.join(out, "scan.jpg")], 200)
    with open(os.path.join(out, "scan.json"), "w", encoding="utf-8") as f:
        json.dump({"lines": lines, "personal": secrets}, f, indent=1)
    # Pages that one picture of 300 x 150 pixels covers at several
    # resolutions, and one on which it covers only a corner.
    tile = Image.new("RGB", (300, 150), (255, 255, 255))
    for dpi in (50, 150, 300, 600):
        write_picture_pdf(os.path.join(out, f"cover{dpi}.pdf"), [tile], dpi)
    write_picture_pdf(os.path.join(out, "corner.pdf"), [tile], 300, page=(288, 144))
    # A colour scan on tinted paper whose page is no whole number of points
    # (the picture at 149.7 dpi), for the page drawn as its own pixels.
    from PIL import ImageOps
    tinted = ImageOps.colorize(degrade(img.crop((0, 0, 600, 300)), rng).convert("L"), (20, 20, 90), (250, 240, 200))
    tinted.save(os.path.join(out, "tinted.jpg"), quality=75)
    write_picture_pdf(os.path.join(out, "tinted.pdf"), [os.path.join(out, "tinted.jpg")], 149.7)
    for i, (face, px) in enumerate(AT_BLOCKS):
        text_block(face, px, [f"Reply to {a} today" for a in AT_ADDRESSES]).save(os.path.join(out, f"at{i}.png"))
    for i, (face, px, text) in enumerate(STOP_LINES):
        text_block(face, px, [text]).save(os.path.join(out, f"stop{i}.png"))
    for i, (face, px) in enumerate(EYE_BLOCKS):
        text_block(face, px, EYE_LINES).save(os.path.join(out, f"eye{i}.png"))
    for i, (face, px, seed) in enumerate(CASE_BLOCKS):
        block = text_block(face, px, CASE_LINES)
        if seed is None:
            block.save(os.path.join(out, f"case{i}.png"))
        else:
            degrade(block, random.Random(seed)).save(os.path.join(out, f"case{i}.jpg"), quality=75)
    for i, (face, px) in enumerate(ZERO_BLOCKS):
        text_block(face, px, ZERO_LINES).save(os.path.join(out, f"zero{i}.png"))
    text_block(SANS, 30, NAME_LINES).save(os.path.join(out, "names.png"))
    for i, px in enumerate(LOOK_SIZES):
        text_block(os.path.join(LIBERATION_DIR, "LiberationMono-Regular.ttf"), px, LOOK_LINES).save(
            os.path.join(out, f"look{i}.png"))
    for i, px in enumerate(ONE_BLOCKS):
        text_block(MONO, px, ONE_LINES).save(os.path.join(out, f"one{i}.png"))
    for i, px in enumerate(SKIP_BLOCKS):
        text_block(os.path.join(LIBERATION_DIR, "LiberationSerif-Regular.ttf"), px, SKIP_LINES).save(
            os.path.join(out, f"skip{i}.png"))
    for i, (face, px) in enumerate(ROUND_BLOCKS):
        text_block(face, px, ROUND_LINES).save(os.path.join(out, f"round{i}.png"))
    for i, px in enumerate(DOUBLE_BLOCKS):
        text_block(os.path.join(LIBERATION_DIR, "LiberationSans-Italic.ttf"), px, DOUBLE_LINES).save(
            os.path.join(out, f"double{i}.png"))
    for i, (face, px) in enumerate(LOST_BLOCKS):
        text_block(face, px, LOST_LINES).save(os.path.join(out, f"lost{i}.png"))
    for i, (face, px) in enumerate(CUT_BLOCKS):
        text_block(face, px, CUT_LINES).save(os.path.join(out, f"cut{i}.png"))
    text_block(*DENSE_BLOCK, DENSE_LINES, spacing=1.15).save(os.path.join(out, "dense.png"))
    for i, (face, px, seed) in enumerate(SMALL_SCAN_BLOCKS):
        degrade(text_block(face, px, SMALL_SCAN_LINES), random.Random(seed)).save(
            os.path.join(out, f"small{i}.jpg"), quality=75)
    for i, (face, px) in enumerate(PLACE_BLOCKS):
        text_block(face, px, PLACE_LINES).save(os.path.join(out, f"place{i}.png"))
    for i, (face, px) in enumerate(TOUCH_BLOCKS):
        text_block(face, px, TOUCH_LINES).save(os.path.join(out, f"touch{i}.png"))
    text_block(*TALL_BLOCK, [TALL_LINE]).save(os.path.join(out, "tall.png"))
    for i, (face, px) in enumerate(CODE_BLOCKS):
        text_block(face, px, CODE_LINES).save(os.path.join(out, f"code{i}.png"))
    for i, (face, px, text, seed) in enumerate(LETTER_LINES):
        degraded_line(face, px, text, random.Random(seed)).save(os.path.join(out, f"letters{i}.jpg"), quality=75)
    for i, (face, px, text) in enumerate(ONE_LINE_PICTURES):
        line_picture(face, px, text).save(os.path.join(out, f"oneline{i}.png"))


def main():
    modes = {"text": make_text, "decode": make_decode, "pages": make_pages, "faces": make_faces,
             "degraded": make_degraded, "gaps": make_gaps}
    if len(sys.argv) != 3 or sys.argv[1] not in modes:
        print(__doc__, file=sys.stderr)
        return 2
    modes[sys.argv[1]](sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
