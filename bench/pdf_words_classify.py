#!/usr/bin/env python3
"""Page words and page classification beside python3-fitz, same files, same run.

Ours: build/bench/bench_pdf_words_classify (extract_words on every page, then
classify_document, each on a freshly opened document; the open is not
timed), and the finished-span extraction alone for reference. Fitz: opens each file untimed, then times page.get_text("words") over
every page, and, on a fresh open, page.get_text() over every page. Figures
are milliseconds per file, best of BENCH_ROUNDS (default 3), summed over the
fixture files. Targets: words at most 1.0x fitz's words; classification at
most 2x fitz's plain text time.

Run: /usr/bin/python3 bench/pdf_words_classify.py   (after building; needs python3-fitz)
"""
import glob
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_words_classify")
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")

try:
    import fitz
except ImportError:
    sys.exit("fitz not found (apt-get install python3-fitz)")


def fitz_times(path, rounds):
    best_words = best_text = float("inf")
    words = 0
    for _ in range(rounds):
        try:
            doc = fitz.open(path)
        except Exception:
            return None
        if doc.needs_pass:
            return None
        t0 = time.perf_counter()
        words = sum(len(page.get_text("words")) for page in doc)
        best_words = min(best_words, time.perf_counter() - t0)
        doc = fitz.open(path)
        t1 = time.perf_counter()
        for page in doc:
            page.get_text()
        best_text = min(best_text, time.perf_counter() - t1)
    return words, best_words, best_text


def main():
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    if not os.path.exists(HELPER):
        sys.exit(f"{HELPER} missing: build the bench_pdf_words_classify target first")
    files = sorted(glob.glob(os.path.join(FIXTURES, "*.pdf")))
    out = subprocess.run([HELPER, str(rounds)] + files, capture_output=True, text=True, check=True).stdout.split("\n")
    totals = [0.0, 0.0, 0.0, 0.0, 0.0]
    print(f"{'file':58} {'pages':>5} {'words':>7} {'fitz w':>7} {'ours ms':>8} {'fitz ms':>8} {'class ms':>9} {'text ms':>8}")
    for path, line in zip(files, out):
        pages, words, ours_w, ours_c, ours_s = line.split()
        peer = fitz_times(path, rounds)
        if peer is None or int(pages) == 0:
            continue
        fw, fitz_w, fitz_t = peer
        totals[0] += float(ours_w)
        totals[1] += fitz_w
        totals[2] += float(ours_c)
        totals[3] += fitz_t
        totals[4] += float(ours_s)
        print(f"{os.path.basename(path)[:58]:58} {pages:>5} {words:>7} {fw:>7} {float(ours_w) * 1e3:8.2f} "
              f"{fitz_w * 1e3:8.2f} {float(ours_c) * 1e3:9.2f} {fitz_t * 1e3:8.2f}")
    print(f"\nwords: ours {totals[0] * 1e3:.2f} ms, fitz get_text('words') {totals[1] * 1e3:.2f} ms, "
          f"ratio {totals[0] / totals[1]:.2f} (target <= 1.0); of ours, finished spans alone "
          f"{totals[4] * 1e3:.2f} ms")
    print(f"classify: ours {totals[2] * 1e3:.2f} ms, fitz get_text() {totals[3] * 1e3:.2f} ms, "
          f"ratio {totals[2] / totals[3]:.2f} (target <= 2.0)")


if __name__ == "__main__":
    main()
