#!/usr/bin/python3
"""Makes picture sets for the OCR sweeps and the comparison with tesseract
that the committed sets do not cover: serif, sans and mono faces of three
families (DejaVu, Liberation, Noto), type of 20 to 40 pixels, at 200 or 300
dpi, each page clean and as a scanner leaves it, with other texts than the
committed sets (other fillers, labels, phone and address forms, IBANs of
several countries).

usage: make_ocr_sweep_sets.py OUT SEED DPI [--bold-italic]

OUT receives, for each face, scanNN-clean.png and scanNN.jpg (degraded,
JPEG 75) with their truth (.txt) and personal strings (.json), and the
pages as two scanned PDFs, scans-clean.pdf and scans.pdf, each picture
covering its page at DPI: the layout bench/ocr_vs_tesseract.py reads with
--pictures. The Noto faces come from fonts-noto-core and fonts-noto-mono
(`make bench-fonts`); a face that is missing is left out, and said so.
With --bold-italic the pages are set in twelve bold and italic faces of the
same families instead.
"""
import json
import os
import random
import sys

from PIL import ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ocr_images import card, degrade, print_page, ssn, write_picture_pdf  # noqa: E402

FACES = {
    "dejavu-sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "dejavu-serif": "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "dejavu-mono": "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "liberation-sans": "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "liberation-serif": "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "liberation-mono": "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "noto-sans": "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "noto-serif": "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
    "noto-mono": "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf",
}
D, L, N = "/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/truetype/liberation/", "/usr/share/fonts/truetype/noto/"
BOLD_ITALIC_FACES = {
    "dejavu-sans-bold": D + "DejaVuSans-Bold.ttf",
    "dejavu-sans-oblique": D + "DejaVuSans-Oblique.ttf",
    "dejavu-serif-bold": D + "DejaVuSerif-Bold.ttf",
    "dejavu-serif-italic": D + "DejaVuSerif-Italic.ttf",
    "liberation-sans-bold": L + "LiberationSans-Bold.ttf",
    "liberation-sans-italic": L + "LiberationSans-Italic.ttf",
    "liberation-serif-bold": L + "LiberationSerif-Bold.ttf",
    "liberation-serif-italic": L + "LiberationSerif-Italic.ttf",
    "liberation-mono-bold": L + "LiberationMono-Bold.ttf",
    "noto-sans-italic": N + "NotoSans-Italic.ttf",
    "noto-serif-bold": N + "NotoSerif-Bold.ttf",
    "noto-serif-italic": N + "NotoSerif-Italic.ttf",
}

FILLER = ("we received your letter dated last week and have updated the file accordingly the enclosed "
          "statement lists every payment posted since the account was opened kindly keep this notice for "
          "your records should anything look wrong reply within thirty days to the address given").split()
FIRST = ["li", "aiko", "omar", "grace", "pablo", "nadia", "victor", "elena", "tomas", "amara", "jonas", "priya"]
LAST = ["ruiz", "haddad", "berg", "silva", "nguyen", "dubois", "keller", "mensah", "ferrari", "ivanova"]
DOMAINS = ["example.org", "example.com", "post.example.net", "mail-box.example.co.uk"]
LABELS = {
    "email": ["E-mail:", "Reply to", "Address"],
    "phone": ["Tel:", "Mobile", "Phone no."],
    "card": ["Visa", "Card number", "Charged to"],
    "iban": ["IBAN:", "Pay into", "Bank account"],
    "ssn": ["SSN:", "Taxpayer", "Social security"],
}
# Country, then the length of its account part and whether it holds letters
# after the check digits (a bank code).
IBAN_FORMS = [("DE", 18, 0), ("GB", 14, 4), ("FR", 23, 0), ("NL", 10, 4)]


def iban(rng):
    """An IBAN of one of several countries, valid check digits, in groups of four."""
    country, digits, letters = rng.choice(IBAN_FORMS)
    bban = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(letters))
    bban += "".join(str(rng.randrange(10)) for _ in range(digits))
    numeric = "".join(str(int(ch, 36)) for ch in bban + country) + "00"
    full = f"{country}{98 - int(numeric) % 97:02d}{bban}"
    return " ".join(full[i:i + 4] for i in range(0, len(full), 4))


def email(rng):
    name = f"{rng.choice(FIRST)}.{rng.choice(LAST)}"
    if rng.random() < 0.3:
        name += str(rng.randrange(10, 99))
    return f"{name}@{rng.choice(DOMAINS)}"


def phone(rng):
    a, b, c = rng.randrange(201, 989), rng.randrange(201, 989), rng.randrange(1000, 9999)
    return rng.choice([f"({a}) {b}-{c}", f"{a}-{b}-{c}", f"+1 ({a}) {b}-{c}"])


MAKERS = {"email": email, "phone": phone, "card": card, "iban": iban, "ssn": ssn}


def lines_of(rng, fnt, width_px, count):
    """Lines of a few words holding one personal string after a label (every
    fifth line filler alone); and those strings."""
    lines, secrets = [], []
    kinds = list(LABELS)
    for i in range(count):
        words = [rng.choice(FILLER) for _ in range(rng.randrange(0, 3))]
        if i % 5 != 4:
            kind = kinds[i % len(kinds)] if rng.random() < 0.5 else rng.choice(kinds)
            secret = MAKERS[kind](rng)
            words += [rng.choice(LABELS[kind]), secret]
            secrets.append(secret)
        for _ in range(rng.randrange(2, 8)):
            candidate = words + [rng.choice(FILLER)]
            if fnt.getlength(" ".join(candidate)) > width_px:
                break
            words = candidate
        lines.append(" ".join(words))
    return lines, secrets


def main():
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "--bold-italic"):
        print(__doc__, file=sys.stderr)
        return 2
    out, seed, dpi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    faces = BOLD_ITALIC_FACES if len(sys.argv) == 5 else FACES
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed * 1000 + dpi)
    width, height = int(8.5 * dpi), int(11 * dpi)
    margin = dpi * 3 // 4
    degraded, clean = [], []
    number = 0
    for face, path in faces.items():
        if not os.path.exists(path):
            print(f"{face}: {path} missing (make bench-fonts), left out", file=sys.stderr)
            continue
        number += 1
        px = rng.randrange(20, 41)
        fnt = ImageFont.truetype(path, px)
        pitch = round(px * rng.uniform(1.8, 2.4))
        count = min(30, (height - 2 * margin) // pitch)
        lines, secrets = lines_of(rng, fnt, width - 2 * margin, count)
        img = print_page((width, height), lines, fnt, margin, pitch)
        name = f"scan{number:02d}"
        img.save(os.path.join(out, name + "-clean.png"))
        degrade(img, rng).save(os.path.join(out, name + ".jpg"), quality=75)
        for stem in (name, name + "-clean"):
            with open(os.path.join(out, stem + ".txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            with open(os.path.join(out, stem + ".json"), "w", encoding="utf-8") as f:
                json.dump({"personal": secrets, "face": face, "px": px, "dpi": dpi}, f, indent=1)
        degraded.append(os.path.join(out, name + ".jpg"))
        clean.append(img)
    write_picture_pdf(os.path.join(out, "scans.pdf"), degraded, dpi)
    write_picture_pdf(os.path.join(out, "scans-clean.pdf"), clean, dpi)
    return 0


if __name__ == "__main__":
    sys.exit(main())
