#!/usr/bin/env python3
"""Image extraction plus PNG encoding beside pdfimages -png (poppler-utils)
and python3-fitz Pixmap PNGs, same files, same run.

Inputs: the image fixtures of ../shared/fixtures/pdf (inline, CMYK, gray,
JPEG, CCITT, ImageMagick variants) and a generated 100-page document with one
1,000 x 1,000 Flate RGB image a page. Ours: build/bench/bench_pdf_images
(every page's images at the listing limits, each to PNG bytes). pdfimages:
writes every image as PNG into a scratch folder. fitz: for every image of
every page, Pixmap(doc, xref) converted to RGB when needed, then tobytes("png").
Figures are seconds, best of BENCH_ROUNDS (default 3); the ratio is ours over
the faster peer (below 1: we are faster). Target: 0.8 or less.

Run: /usr/bin/python3 bench/pdf_images.py   (after building; needs poppler-utils, python3-fitz)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_images")
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")
IMAGE_FIXTURES = [
    "003-pdflatex-image_pdflatex-image.pdf",
    "007-imagemagick-images_imagemagick-ASCII85Decode.pdf",
    "007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf",
    "007-imagemagick-images_imagemagick-images.pdf",
    "007-imagemagick-images_imagemagick-lzw.pdf",
    "008-reportlab-inline-image_inline-image.pdf",
    "018-base64-image_base64image.pdf",
    "019-grayscale-image_grayscale-image.pdf",
    "023-cmyk-image_cmyk-image.pdf",
]
PAGES = 100
SIDE = 1000

try:
    import fitz
except ImportError:
    sys.exit("fitz not found (apt-get install python3-fitz)")


def build_pdf(path):
    """PAGES pages, each drawing its own SIDE x SIDE Flate RGB image."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    next_id = 3
    for p in range(PAGES):
        page_id, content_id, image_id = next_id, next_id + 1, next_id + 2
        next_id += 3
        kids.append(page_id)
        # A smooth gradient with noise: compresses like a photo, not like a blank.
        row = bytearray()
        for x in range(SIDE):
            row += bytes(((x + p) & 255, (x * 3) & 255, (p * 7 + x // 4) & 255))
        rows = bytearray()
        for y in range(SIDE):
            shift = (y * 13 + p) % 256
            rows += bytes((b + shift) & 255 for b in row[:96]) + row[96:]
        data = zlib.compress(bytes(rows), 6)
        content = b"q 500 0 0 500 50 150 cm /Im0 Do Q"
        objects[page_id] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                            b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (content_id, image_id))
        objects[content_id] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
        objects[image_id] = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                             b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n"
                             % (SIDE, SIDE, len(data)) + data + b"\nendstream")
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for oid in sorted(objects):
        offsets[oid] = len(out)
        out += b"%d 0 obj\n" % oid + objects[oid] + b"\nendobj\n"
    xref = len(out)
    size = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for oid in range(1, size):
        out += b"%010d 00000 n \n" % offsets[oid]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def ours(files, rounds):
    out = subprocess.check_output([HELPER, str(rounds)] + files, text=True).split()
    return int(out[0]), float(out[1])


def pdfimages_seconds(files, rounds, scratch):
    best = None
    for _ in range(rounds):
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        start = time.perf_counter()
        for i, f in enumerate(files):
            subprocess.run(["pdfimages", "-png", f, os.path.join(scratch, "f%d" % i)],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return len(os.listdir(scratch)), best


def fitz_seconds(files, rounds):
    best = None
    count = 0
    for _ in range(rounds):
        start = time.perf_counter()
        count = 0
        for f in files:
            doc = fitz.open(f)
            for page in doc:
                for info in page.get_images(full=True):
                    try:
                        pix = fitz.Pixmap(doc, info[0])
                        if pix.n - pix.alpha > 3:
                            pix = fitz.Pixmap(fitz.csRGB, pix)
                        pix.tobytes("png")
                        count += 1
                    except Exception:
                        pass
            doc.close()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return count, best


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    with tempfile.TemporaryDirectory() as tmp:
        generated = os.path.join(tmp, "images_100.pdf")
        build_pdf(generated)
        sets = [("image fixtures", [os.path.join(FIXTURES, f) for f in IMAGE_FIXTURES]),
                ("generated %d pages of %dx%d RGB" % (PAGES, SIDE, SIDE), [generated])]
        for label, files in sets:
            n_ours, t_ours = ours(files, rounds)
            n_pdfimages, t_pdfimages = pdfimages_seconds(files, rounds, os.path.join(tmp, "out"))
            n_fitz, t_fitz = fitz_seconds(files, rounds)
            peer = min(t_pdfimages, t_fitz)
            print("%s" % label)
            print("  ours       %8.3f s  (%d images)" % (t_ours, n_ours))
            print("  pdfimages  %8.3f s  (%d files)" % (t_pdfimages, n_pdfimages))
            print("  fitz       %8.3f s  (%d images)" % (t_fitz, n_fitz))
            print("  ratio      %8.2fx of the faster peer  (target 0.8x or less)" % (t_ours / peer))


if __name__ == "__main__":
    main()
