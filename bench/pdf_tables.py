#!/usr/bin/env python3
"""Table detection per page beside python3-fitz reading what a table finder
needs (get_text("dict") plus get_drawings()), same pages, same run.

Pages: generated one-page PDFs (a 3 x 3 ruled grid, a 40 x 8 ruled price
list, a table with rules only above and below, an unruled table, 1,500
cell boxes) and page 0 of the shared fixture 011. Ours: build/bench/
bench_pdf_tables, which prints `detect` alone on the page's extracted spans
and table-primitive paths, and the whole pass (open, spans, paths,
detect). Peer: fitz opening the file and calling get_text("dict") and
get_drawings() on page 0. Debian 12 packages no PDF table finder, so the
peer is what one would have to read first. Milliseconds per page, best of
BENCH_ROUNDS (default 5). Targets: detect at most 0.2x the peer, the whole
pass at most 1.0x.

Run: /usr/bin/python3 bench/pdf_tables.py   (after building bench_pdf_tables)
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_tables")
FIXTURE = os.path.join(ROOT, "..", "shared", "fixtures", "pdf", "011-google-doc-document_google-doc-document.pdf")

from interleaved import best_of  # noqa: E402

try:
    import fitz
except ImportError:
    fitz = None


def pdf_bytes(content):
    """One US-letter page in Helvetica (/F1) and Helvetica-Bold (/F2)."""
    stream = content.encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    ]
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def text(x, y, s, bold=False, size=10):
    return "BT /%s %g Tf %g %g Td (%s) Tj ET\n" % ("F2" if bold else "F1", size, x, y, s)


def grid_page():
    c = "".join("%d 640 m %d 700 l S\n" % (x, x) for x in (100, 200, 300, 400))
    c += "".join("100 %d m 400 %d l S\n" % (y, y) for y in (640, 660, 680, 700))
    words = [["Name", "Age", "City"], ["Ann", "31", "Oslo"], ["Bob", "42", "Rome"]]
    for r, row in enumerate(words):
        for col, w in enumerate(row):
            c += text(138 + 100 * col, 686 - 20 * r, w)
    return c


def price_list_page():
    xs = [40 + 66 * k for k in range(9)]
    top, h = 760, 17
    ys = [top - h * k for k in range(41)]
    c = "0.5 w\n" + "".join("%d %d m %d %d l S\n" % (x, ys[-1], x, top) for x in xs)
    c += "".join("%d %d m %d %d l S\n" % (xs[0], y, xs[-1], y) for y in ys)
    for r in range(40):
        for col in range(8):
            label = ("Item %d" % r) if col == 0 else "%d.%02d" % ((r * 7 + col * 13) % 500, (r + col) % 100)
            c += text(xs[col] + 4, ys[r] - 12, label, size=8)
    return c


def rules_only_page(rules=True):
    c = "60 715 m 520 715 l S\n60 610 m 520 610 l S\n" if rules else ""
    for col in range(4):
        c += text(100 + 100 * col, 700, "Q%d" % (col + 1), bold=True)
    for r in range(4):
        for col in range(4):
            c += text(100 + 100 * col, 680 - 20 * r, str(11 + 17 * r + col))
    return c


def boxes_page():
    c = "0.3 w\n"
    for r in range(100):
        for col in range(15):
            x, y = 30 + 37 * col, 770 - 7.5 * r
            c += "%g %g 37 7.5 re S\n" % (x, y)
            c += text(x + 2, y + 1.5, str(10 + (r * col) % 89), size=5)
    return c


def fitz_page(path):
    doc = fitz.open(path)
    page = doc[0]
    page.get_text("dict")
    page.get_drawings()
    doc.close()


def main():
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    if not os.path.exists(HELPER):
        sys.exit("build bench_pdf_tables first: cmake --build build --target bench_pdf_tables")
    pages = [
        ("grid 3 x 3", grid_page()),
        ("ruled price list 40 x 8", price_list_page()),
        ("rules only", rules_only_page()),
        ("unruled", rules_only_page(rules=False)),
        ("1,500 cell boxes", boxes_page()),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for k, (label, content) in enumerate(pages):
            path = os.path.join(tmp, "page%d.pdf" % k)
            with open(path, "wb") as f:
                f.write(pdf_bytes(content))
            files.append((label, path))
        if os.path.exists(FIXTURE):
            files.append(("fixture 011 page 0", FIXTURE))
        lines = subprocess.check_output([HELPER, str(rounds)] + [p for _, p in files], text=True).splitlines()
        print("%-24s %9s %9s %9s %7s %7s %6s" % ("page", "detect", "whole", "fitz", "det/f", "whole/f", "tables"))
        for (label, path), line in zip(files, lines):
            detect, whole, tables, spans, paths = line.split()
            detect, whole = float(detect), float(whole)
            if fitz is not None:
                peer = best_of(rounds, lambda: fitz_page(path))
                print("%-24s %7.3fms %7.3fms %7.3fms %7.2f %7.2f %6s" % (
                    label, 1000 * detect, 1000 * whole, 1000 * peer, detect / peer, whole / peer, tables))
            else:
                print("%-24s %7.3fms %7.3fms %9s %7s %7s %6s" % (
                    label, 1000 * detect, 1000 * whole, "-", "-", "-", tables))
        print("targets: detect / fitz at most 0.20, whole / fitz at most 1.00")


if __name__ == "__main__":
    main()
