#!/usr/bin/env python3
"""Text-only table finding beside python3-fitz's word listing, same pages,
same run.

Debian 12 packages no PDF table finder (its python3-fitz 1.21.1 predates
find_tables), so the peer is page.get_text("words"): the word list a table
finder starts from. Four generated pages in Helvetica:
  1. a priced table: bold header Item, Qty, Price, Total and 5 rows at
     x 72, 200, 328, 456, 20 pt apart;
  2. a price list of 60 rows x 8 columns;
  3. two prose columns of 5,000 words (one Tj each) with a 30 pt gutter;
  4. 100,000 words (one Tj each) scattered over the page.
The extractor joins some neighbouring words, so fewer spans reach the detector.
Ours: build/bench/bench_pdf_text_tables extracts each page's spans once and
times detect_page_columns plus render_table_text of every table found.
Fitz: load_page(i).get_text("words"). Both best of BENCH_ROUNDS (default 3).
Target: our time at most 0.2x the peer's per page.

Run: /usr/bin/python3 bench/pdf_text_tables.py   (after building; needs python3-fitz)
"""
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_text_tables")

try:
    import fitz
except ImportError:
    sys.exit("fitz not found (apt-get install python3-fitz)")

WORDS = ("lorem ipsum dolor sit amet elitr sed diam nonumy eirmod tempor invidunt ut labore et dolore magna "
         "erat voluptua").split()


def text(font, size, x, y, s):
    return "BT /%s %d Tf %.2f %.2f Td (%s) Tj ET" % (font, size, x, y, s)


def priced_table():
    rows = [("Item", "Qty", "Price", "Total"), ("Apple", "3", "1.20", "3.60"), ("Pear", "2", "0.80", "1.60"),
            ("Fig", "10", "0.25", "2.50"), ("Kiwi", "4", "0.50", "2.00"), ("Lime", "6", "0.30", "1.80")]
    out = []
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            out.append(text("F2" if r == 0 else "F1", 10, 72 + 128 * c, 700 - 20 * r, cell))
    return out


def price_list():
    out = []
    heads = ("Code", "Item", "Unit", "Qty", "Price", "Tax", "Net", "Total")
    for c, h in enumerate(heads):
        out.append(text("F2", 8, 30 + 70 * c, 760, h))
    for r in range(60):
        cells = ("A%03d" % r, WORDS[r % len(WORDS)], "pcs", str(r % 17 + 1), "%.2f" % (r * 1.25 + 1),
                 "%.2f" % (r * 0.2), "%.2f" % (r * 1.05 + 1), "%.2f" % (r * 1.3 + 2))
        for c, cell in enumerate(cells):
            out.append(text("F1", 8, 30 + 70 * c, 748 - 12 * (r + 1), cell))
    return out


def two_column_prose():
    # 125 lines per column, 20 word spans per line, at size 5.
    out = []
    for line in range(125):
        y = 770 - 6 * line
        for side, left in ((0, 50), (1, 320)):
            for w in range(20):
                word = WORDS[(line * 7 + w * 3 + side) % len(WORDS)][:3]
                out.append(text("F1", 5, left + 12 * w, y, word))
    return out


def scattered():
    rng = random.Random(39)
    return [text("F1", 6, rng.uniform(20, 580), rng.uniform(20, 770), WORDS[i % len(WORDS)][:4])
            for i in range(100000)]


PAGES = (("priced table", priced_table), ("60 x 8 price list", price_list),
         ("two-column prose, 5,000 words", two_column_prose), ("100,000 scattered words", scattered))


def build_pdf(path):
    contents = ["\n".join(make()).encode() for _, make in PAGES]
    n = len(contents)
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"}
    kids = []
    for i, data in enumerate(contents):
        page, stream = 5 + 2 * i, 6 + 2 * i
        kids.append("%d 0 R" % page)
        objects[page] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                         "/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>" % stream).encode()
        objects[stream] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    objects[2] = ("<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), n)).encode()
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def fitz_seconds(path, rounds):
    doc = fitz.open(path)
    best = []
    for i in range(doc.page_count):
        t = None
        for _ in range(rounds):
            start = time.perf_counter()
            words = doc.load_page(i).get_text("words")
            elapsed = time.perf_counter() - start
            t = elapsed if t is None else min(t, elapsed)
        best.append((t, len(words)))
    doc.close()
    return best


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "text_tables.pdf")
        build_pdf(path)
        ours = [line.split() for line in subprocess.check_output([HELPER, path, str(rounds)], text=True).splitlines()]
        peer = fitz_seconds(path, rounds)
    print("text-only tables (detect_page_columns + render_table_text) beside fitz get_text(\"words\"), per page")
    print("  %-32s %8s %7s %12s %12s %12s %7s" % ("page", "spans", "tables", "ours ms", "(extract ms)",
                                                    "fitz ms", "ratio"))
    for (name, _), fields, (peer_s, words) in zip(PAGES, ours, peer):
        spans, tables, rows = int(fields[1]), int(fields[2]), int(fields[3])
        extract_s, detect_s = float(fields[4]), float(fields[5])
        print("  %-32s %8d %4d/%-3d %12.3f %12.3f %12.3f %6.3fx" % (
            name, spans, tables, rows, detect_s * 1e3, extract_s * 1e3, peer_s * 1e3, detect_s / peer_s))
    print("  (tables/rows found; ratio = ours / fitz, target <= 0.2x)")


if __name__ == "__main__":
    main()
