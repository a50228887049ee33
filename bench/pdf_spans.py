#!/usr/bin/env python3
"""Finished page spans beside python3-fitz's page.get_text(), same files,
same run.

Ours: build/bench/bench_pdf_spans (opens each fixture PDF and asks
PdfDocument::extract_spans for every page: raw extraction, the margin
analysis of the whole document on the first request, the assembly passes;
then each page once more from the span cache). Peer: fitz opening the same
file and calling get_text() on every page. Figures are milliseconds per
page, best of BENCH_ROUNDS (default 3). Target: cold extraction at most
0.6 x the peer's time. Also printed: a generated document of 120 pages
(two columns on every other page, a running header and page numbers: the
margin analysis reads every page, and the pages come from that reading),
ours beside the peer; and one page of 100,000 one-character spans on one
baseline, assembled.

Run: /usr/bin/python3 bench/pdf_spans.py   (after building)
"""
import glob
import os
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_spans")
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")

from fixture_docs import fitz_read_pages  # noqa: E402
from interleaved import best_of  # noqa: E402

try:
    import fitz
except ImportError:
    fitz = None


WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris").split()


def long_document(pages=120):
    """A PDF of `pages` pages of words in Times and Helvetica, one text
    object per word, as generated reports draw them."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for p in range(pages):
        ops = ["BT /F2 8 Tf 72 760 Td (Annual Report, Vol. 12) Tj ET", "BT /F2 9 Tf 300 30 Td (%d) Tj ET" % (p + 1)]
        columns = [(72, 290), (322, 540)] if p % 2 == 0 else [(72, 540)]
        k = p
        for x0, x1 in columns:
            for y in range(720, 60, -12):
                x = x0
                while x < x1 - 40:
                    w = WORDS[k % len(WORDS)]
                    k += 7
                    ops.append("BT /F1 10 Tf %d %d Td (%s) Tj ET" % (x, y, w))
                    x += 5 * len(w) + 3
        data = zlib.compress("\n".join(ops).encode())
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                       b"/F2 4 0 R >> >> /Contents %d 0 R >>" % (len(objects)))
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), pages)
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    files = sorted(glob.glob(os.path.join(FIXTURES, "*.pdf")))
    scratch = tempfile.TemporaryDirectory()
    long_path = os.path.join(scratch.name, "long.pdf")
    with open(long_path, "wb") as f:
        f.write(long_document())
    lines = subprocess.check_output([HELPER, str(rounds)] + files + [long_path, "hostile"], text=True).splitlines()
    rows = [l.split() for l in lines]
    fixture_rows, long_row, hostile = rows[:-2], rows[-2], rows[-1]
    pages = sum(int(r[0]) for r in fixture_rows)
    cold = sum(float(r[1]) for r in fixture_rows)
    cached = sum(float(r[2]) for r in fixture_rows)
    spans = sum(int(r[3]) for r in fixture_rows)
    print("fixture pages: %d files, %d pages, %d spans" % (len(files), pages, spans))
    print("  ours cold    %8.3f ms/page  (open, margin analysis, assembly)" % (1000 * cold / pages))
    print("  ours cached  %8.3f ms/page  (copy from the span cache)" % (1000 * cached / pages))
    if fitz is not None:
        peer = sum(best_of(rounds, lambda f=f: fitz_read_pages(f)) for f in files)
        print("  fitz         %8.3f ms/page  (open, get_text())" % (1000 * peer / pages))
        print("  ours cold / fitz  %.2f  (target 0.6 or less)" % (cold / peer))
    else:
        print("  fitz not installed (python3-fitz): no peer figure")
    long_pages, long_cold = int(long_row[0]), float(long_row[1])
    print("long document: %d pages, %s spans" % (long_pages, long_row[3]))
    print("  ours cold    %8.3f ms/page" % (1000 * long_cold / long_pages))
    if fitz is not None:
        long_peer = best_of(rounds, lambda: fitz_read_pages(long_path))
        print("  fitz         %8.3f ms/page" % (1000 * long_peer / long_pages))
        print("  ours cold / fitz  %.2f" % (long_cold / long_peer))
    scratch.cleanup()
    print("hostile page (100,000 one-character spans on one baseline): %.1f ms" % (1000 * float(hostile[1])))


if __name__ == "__main__":
    main()
