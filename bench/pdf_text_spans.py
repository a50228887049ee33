#!/usr/bin/env python3
"""Raw span extraction beside python3-fitz's page.get_text("rawdict"), same
file, same run.

The input is generated: 500 pages, each with kerned TJ arrays, lines drawn
one glyph per Td, and a Type0 font (Identity-H, /W widths) with a ToUnicode
CMap. Ours: build/bench/bench_pdf_text_spans (opens the file, loads each
page's fonts, interprets its content into raw spans). Fitz: opens the file
and calls get_text("rawdict") on every page. Figures are pages per second,
best of BENCH_ROUNDS (default 3); ratio above 1: we are faster. Target: 3x.

Run: /usr/bin/python3 bench/pdf_text_spans.py   (after building; needs python3-fitz)
"""
import os
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_text_spans")
PAGES = 500

try:
    import fitz
except ImportError:
    sys.exit("fitz not found (apt-get install python3-fitz)")

WORDS = ("lorem ipsum dolor sit amet consetetur sadipscing elitr sed diam nonumy eirmod tempor "
         "invidunt ut labore et dolore magna aliquyam erat voluptua").split()


def code(ch):
    return "%04X" % (ord(ch) - 31)


def page_content(n):
    out = ["BT /F1 10 Tf"]
    y = 770
    for line in range(30):
        words = [WORDS[(n + line + i) % len(WORDS)] for i in range(8)]
        if line % 3 == 2:
            # One glyph per Td.
            out.append("1 0 0 1 0 0 Tm 72 %d Td" % y)
            for w in words[:4]:
                for ch in w + " ":
                    out.append("<%s> Tj 5.5 0 Td" % code(ch))
        else:
            parts = []
            for w in words:
                parts.append("<" + "".join(code(c) for c in w) + ">")
                parts.append("-250")
                parts.append("<%s>" % code(w[0]))
                parts.append("12")
            out.append("1 0 0 1 72 %d Tm [%s] TJ" % (y, " ".join(parts)))
        y -= 24
    out.append("ET")
    return "\n".join(out).encode()


def build_pdf(path):
    objs = {}
    tounicode = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
                 "/CMapName /Bench def /CMapType 2 def",
                 "1 begincodespacerange <0000> <FFFF> endcodespacerange",
                 "1 beginbfrange <0001> <005F> <0020> endbfrange",
                 "endcmap CMapName currentdict /CMap defineresource pop end end"]
    tu = "\n".join(tounicode).encode()
    objs[3] = b"<< /Type /Font /Subtype /Type0 /BaseFont /BenchSans /Encoding /Identity-H " \
              b"/DescendantFonts [4 0 R] /ToUnicode 5 0 R >>"
    objs[4] = b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /BenchSans /CIDSystemInfo " \
              b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 /W [1 [250] 2 95 550] >>"
    objs[5] = b"<< /Length %d >>\nstream\n" % len(tu) + tu + b"\nendstream"
    kids = []
    next_id = 6
    for n in range(PAGES):
        data = zlib.compress(page_content(n))
        objs[next_id] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"
        objs[next_id + 1] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " \
                            b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % next_id
        kids.append(next_id + 1)
        next_id += 2
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) + b"] /Count %d >>" % PAGES
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for i in sorted(objs):
        offsets[i] = len(out)
        out += b"%d 0 obj\n" % i + objs[i] + b"\nendobj\n"
    xref = len(out)
    size = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for i in range(1, size):
        out += b"%010d 00000 n \n" % offsets[i]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def fitz_seconds(path, rounds, mode="rawdict"):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        doc = fitz.open(path)
        for page in doc:
            page.get_text(mode)
        doc.close()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "text_500.pdf")
        build_pdf(path)
        pages, ours, spans = subprocess.check_output([HELPER, path, str(rounds)], text=True).split()
        pages, ours = int(pages), float(ours)
        peer = fitz_seconds(path, rounds)
    ours_rate = pages / ours
    peer_rate = pages / peer
    print("raw spans, %d generated pages (%s spans)" % (pages, spans))
    print("  ours  %10.1f pages/s" % ours_rate)
    print("  fitz  %10.1f pages/s  (rawdict)" % peer_rate)
    print("  ratio %10.2fx  (target 3x)" % (ours_rate / peer_rate))


if __name__ == "__main__":
    main()
