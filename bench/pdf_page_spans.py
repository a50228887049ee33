#!/usr/bin/env python3
"""Page spans beside pdftotext -raw (poppler-utils) and python3-fitz's
page.get_text("dict"), same files, same run.

Two inputs: every PDF of the shared fixtures, and a generated 500-page
document (kerned TJ arrays and glyph-per-Td lines in a Type0 font, as in
bench/pdf_text_spans.py). Ours: build/bench/bench_pdf_page_spans (opens the
file, loads each page's fonts and runs the page span entry: interpretation,
reading-order sort with column detection, de-duplication, merging). Peers:
pdftotext -raw of the whole file to /dev/null, and fitz opening the file and
calling get_text("dict") on every page. Figures are milliseconds per page,
best of BENCH_ROUNDS (default 3) in each of BENCH_TURNS (default 3) turns in
which ours and the peers run one after the other, so that a loaded machine
weighs on both alike; the per-turn ratios show the noise. Target: half the
faster peer's time or less.

Run: /usr/bin/python3 bench/pdf_page_spans.py   (after building)
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_page_spans")
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")
sys.path.insert(0, HERE)

import pdf_text_spans as generated  # noqa: E402

from fixture_docs import fitz_read_pages  # noqa: E402
from interleaved import best_of  # noqa: E402

try:
    import fitz
except ImportError:
    fitz = None


def measure(label, files, rounds, turns):
    """Ours and each peer take turns, `turns` times, so that both see the
    same load; each side's figure is its best over all turns."""
    have_pdftotext = shutil.which("pdftotext") is not None
    ours, pdftotext, mupdf, ratios, pages = [], [], [], [], 0
    for _ in range(turns):
        lines = subprocess.check_output([HELPER, str(rounds)] + files, text=True).splitlines()
        pages = sum(int(l.split()[0]) for l in lines)
        ours.append(sum(float(l.split()[1]) for l in lines))
        peers = []
        if have_pdftotext:
            pdftotext.append(sum(best_of(rounds, lambda f=f: subprocess.run(["pdftotext", "-q", "-raw", f, "/dev/null"]))
                                 for f in files))
            peers.append(pdftotext[-1])
        if fitz is not None:
            mupdf.append(sum(best_of(rounds, lambda f=f: fitz_read_pages(f, "dict")) for f in files))
            peers.append(mupdf[-1])
        if peers:
            ratios.append(ours[-1] / min(peers))
    if pages == 0:
        return
    print("%s: %d files, %d pages" % (label, len(files), pages))
    print("  ours       %8.3f ms/page" % (1000 * min(ours) / pages))
    if pdftotext:
        print("  pdftotext  %8.3f ms/page  (-raw, one process per file)" % (1000 * min(pdftotext) / pages))
    if mupdf:
        print("  fitz       %8.3f ms/page  (dict)" % (1000 * min(mupdf) / pages))
    if ratios:
        faster = min(min(pdftotext or [float("inf")]), min(mupdf or [float("inf")]))
        print("  ours / faster peer  %.2f  (turns %.2f-%.2f; target 0.5 or less)"
              % (min(ours) / faster, min(ratios), max(ratios)))


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    turns = int(os.environ.get("BENCH_TURNS", "3"))
    fixtures = sorted(glob.glob(os.path.join(FIXTURES, "*.pdf")))
    if fixtures:
        measure("fixture pages", fixtures, rounds, turns)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "text_500.pdf")
        generated.PAGES = 500
        generated.build_pdf(path)
        measure("generated document", [path], rounds, turns)


if __name__ == "__main__":
    main()
