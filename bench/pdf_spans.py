#!/usr/bin/env python3
"""Finished page spans beside python3-fitz's page.get_text(), same files,
same run.

Ours: build/bench/bench_pdf_spans (opens each fixture PDF and asks
PdfDocument::extract_spans for every page: raw extraction, the margin
analysis of the whole document on the first request, the assembly passes;
then each page once more from the span cache). Peer: fitz opening the same
file and calling get_text() on every page. Figures are milliseconds per
page, best of BENCH_ROUNDS (default 3). Target: cold extraction at most
0.6 x the peer's time. Also printed: one page of 100,000 one-character spans
on one baseline, assembled.

Run: /usr/bin/python3 bench/pdf_spans.py   (after building)
"""
import glob
import os
import subprocess
import sys
import time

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


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    files = sorted(glob.glob(os.path.join(FIXTURES, "*.pdf")))
    lines = subprocess.check_output([HELPER, str(rounds)] + files + ["hostile"], text=True).splitlines()
    rows = [l.split() for l in lines]
    fixture_rows, hostile = rows[:-1], rows[-1]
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
    print("hostile page (100,000 one-character spans on one baseline): %.1f ms" % (1000 * float(hostile[1])))


if __name__ == "__main__":
    main()
