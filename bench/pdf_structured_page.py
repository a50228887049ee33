#!/usr/bin/env python3
"""Structured JSON of every page beside python3-fitz's page.get_text("dict"),
same files, same run.

Input: every PDF of the shared fixtures. Ours: build/bench/bench_pdf_structured_page
(opens the file, builds every page's regions and writes their JSON). Peer:
fitz opening the file and calling get_text("dict") on every page. Figures
are milliseconds per page, best of BENCH_ROUNDS (default 3). Target: ours /
fitz 1.0 or less.

Run: /usr/bin/python3 bench/pdf_structured_page.py   (after building)
"""
import glob
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_structured_page")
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
    lines = subprocess.check_output([HELPER, str(rounds)] + files, text=True).splitlines()
    pages = sum(int(l.split()[0]) for l in lines)
    ours = sum(float(l.split()[1]) for l in lines)
    if pages == 0:
        sys.exit("no pages")
    print("fixture pages: %d files, %d pages" % (len(files), pages))
    print("  ours  %8.3f ms/page  (structured JSON)" % (1000 * ours / pages))
    if fitz is not None:
        t = sum(best_of(rounds, lambda f=f: fitz_read_pages(f, "dict")) for f in files)
        print("  fitz  %8.3f ms/page  (get_text(\"dict\"))" % (1000 * t / pages))
        print("  ours / fitz  %.2f  (target 1.0 or less)" % (ours / t))


if __name__ == "__main__":
    main()
