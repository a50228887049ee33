#!/usr/bin/env python3
"""Span ordering passes beside python3-fitz's page.get_text("blocks",
sort=True), same pages, same run.

Inputs: every PDF of the shared fixtures, a generated page of 5,000 lines in
two columns, and a generated page of 100,000 separate words on a grid.
Ours: build/bench/bench_pdf_span_passes (extracts each page's spans untimed,
then times the passes over them: dominant rotation, both column-gutter
detectors, vertical CJK glyphs, multi-column and sidebar reordering, the
plain row order, side-column anchoring, line runs, right-to-left and
raised-marker repairs, margin column, column channel, span blocks and the
texts and boxes of the lines with rotated runs, as the running-header survey
reads them). Fitz: opens the file untimed and times get_text("blocks",
sort=True) on every page, which builds and orders its blocks. Figures are
milliseconds per page, best of BENCH_ROUNDS (default 3) for each pass, and
each side's best of BENCH_PROCESSES fresh processes (default 3; see
fresh_processes.py); the three costliest passes of each input are listed.
Target: all passes together under a tenth of fitz's time.

Run: /usr/bin/python3 bench/pdf_span_passes.py   (after building; needs python3-fitz)
"""
import glob
import os
import sys
import tempfile
import time
import zlib

from fresh_processes import best_call, best_run

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_span_passes")
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")

try:
    import fitz
except ImportError:
    sys.exit("fitz not found (apt-get install python3-fitz)")

WORDS = ("lorem ipsum dolor sit amet consetetur sadipscing elitr sed diam nonumy eirmod tempor "
         "invidunt ut labore et dolore magna aliquyam erat voluptua").split()


def write_pdf(path, width, height, content):
    """One page in Helvetica."""
    data = zlib.compress(content.encode())
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 4 0 R >> >> "
           b"/Contents 5 0 R >>" % (width, height),
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        5: b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
    }
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for i in sorted(objs):
        offsets[i] = len(out)
        out += b"%d 0 obj\n" % i + objs[i] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 6\n0000000000 65535 f \n"
    for i in range(1, 6):
        out += b"%010d 00000 n \n" % offsets[i]
    out += b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    with open(path, "wb") as f:
        f.write(out)


def two_column_page(path, lines=5000):
    """`lines` lines of about 60 characters in two columns, size 4."""
    per_column = lines // 2
    height = 40 + 5 * per_column
    out = ["BT /F1 4 Tf"]
    for column, x in ((0, 36), (1, 316)):
        for k in range(per_column):
            words = " ".join(WORDS[(k + column + i) % len(WORDS)] for i in range(10))
            out.append("1 0 0 1 %d %d Tm (%s) Tj" % (x, height - 20 - 5 * k, words[:60]))
    out.append("ET")
    write_pdf(path, 612, height, "\n".join(out))


def word_grid_page(path, columns=250, rows=400):
    """columns x rows separate words, 20 units apart; neighbours differ in
    size so that no two words merge into one span."""
    out = ["BT"]
    for r in range(rows):
        for c in range(columns):
            out.append("/F1 %s Tf 1 0 0 1 %d %d Tm (%s) Tj" % ("2" if (r + c) % 2 else "2.5", 20 + 20 * c, 20 + 10 * r,
                                                               WORDS[(r + c) % len(WORDS)][:4]))
    out.append("ET")
    write_pdf(path, 40 + 20 * columns, 40 + 10 * rows, "\n".join(out))


def fitz_seconds(path, rounds):
    """Best-of-rounds time of get_text("blocks", sort=True), summed over pages."""
    try:
        doc = fitz.open(path)
        if doc.needs_pass:
            doc.authenticate("")
        total = 0.0
        for page in doc:
            best = None
            for _ in range(rounds):
                start = time.perf_counter()
                page.get_text("blocks", sort=True)
                elapsed = time.perf_counter() - start
                best = elapsed if best is None else min(best, elapsed)
            total += best
        doc.close()
        return total
    except Exception:
        return None


def fitz_seconds_each(paths, rounds):
    """fitz_seconds of every file, -1 for a file fitz cannot read."""
    return [-1.0 if (t := fitz_seconds(path, rounds)) is None else t for path in paths]


def our_files(out):
    """Per file: pages, spans, all passes' seconds, seconds per pass."""
    files = []
    for line in out.splitlines():
        fields = line.split()
        passes = dict((name, float(seconds)) for name, seconds in (item.split("=") for item in fields[3:]))
        files.append([int(fields[0]), int(fields[1]), float(fields[2]), passes])
    return files


def measure(label, files, rounds):
    ours_each, _ = best_run([HELPER, str(rounds)] + files, our_files)
    peer_each = best_call("pdf_span_passes", "fitz_seconds_each", files, rounds)
    pages = spans = 0
    ours = peer = 0.0
    per_pass = {}
    for (file_pages, file_spans, seconds, passes), theirs in zip(ours_each, peer_each):
        if file_pages == 0 or theirs < 0:
            continue
        pages += file_pages
        spans += file_spans
        ours += seconds
        peer += theirs
        for name, t in passes.items():
            per_pass[name] = per_pass.get(name, 0.0) + t
    if pages == 0:
        return
    print("%s: %d files, %d pages, %d spans" % (label, len(files), pages, spans))
    print("  ours  %10.3f ms/page  (all passes)" % (1000 * ours / pages))
    print("  fitz  %10.3f ms/page  (get_text blocks, sort=True)" % (1000 * peer / pages))
    print("  ours / fitz  %.3f  (target under 0.1)" % (ours / peer))
    costliest = sorted(per_pass.items(), key=lambda kv: -kv[1])[:3]
    print("  costliest: " + ", ".join("%s %.3f ms/page" % (n, 1000 * t / pages) for n, t in costliest))


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    fixtures = sorted(glob.glob(os.path.join(FIXTURES, "*.pdf")))
    if fixtures:
        measure("fixture pages", fixtures, rounds)
    with tempfile.TemporaryDirectory() as tmp:
        two = os.path.join(tmp, "two_columns_5000.pdf")
        two_column_page(two)
        measure("generated two-column page", [two], rounds)
        grid = os.path.join(tmp, "words_100000.pdf")
        word_grid_page(grid)
        measure("generated 100,000-word page", [grid], rounds)


if __name__ == "__main__":
    main()
