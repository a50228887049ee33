#!/usr/bin/env python3
"""Reading order of one page: simple and geometric strategies and the text
pipeline over synthetic pages of 300 and 5,000 spans (one column, two
columns, mixed rotations), and the XY-cut and structure-tree strategies over
pages of two-column prose, a table-like grid and ragged notes, beside
PyMuPDF's mean per-page get_text() time over the PDF fixtures, measured in
the same run.

Ordering is one stage of the page road, so the target is a share: ordering
a 300-span page costs at most 5% of the peer's whole per-page text time; a
5,000-span page is ordered in under 50 ms.
Peer: python3-fitz (apt-get install).

Run: /usr/bin/python3 bench/pdf_reading_order.py [build dir, default build]
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts), in
BENCH_PROCESSES fresh processes a side (default 3; the best counts).
"""
import os
import sys

from fixture_docs import fitz_peer_per_page, fixture_files
from fresh_processes import best_run

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_SHARE = 0.05
TARGET_LARGE_SECONDS = 0.050


def rows_of(out):
    rows = []
    for line in out.splitlines():
        layout, spans, method, seconds = line.split()
        rows.append((layout, int(spans), method, float(seconds)))
    return rows


def ours(binary, rounds):
    return best_run([binary, str(rounds)], rows_of)[0]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    binary = os.path.join(build, "bench", "bench_pdf_reading_order")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not built")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    files = fixture_files()

    rows = ours(binary, rounds)
    peer, pages = fitz_peer_per_page(files, rounds)
    for layout, spans, method, seconds in rows:
        line = f"{layout:16} {spans:5} spans  {method:9} {seconds * 1e6:9.1f} us/page"
        if peer:
            share = seconds / peer
            verdict = ""
            if spans == 300:
                verdict = "  (target <= 5%: " + ("met" if share <= TARGET_SHARE else "MISSED") + ")"
            line += f"  = {share * 100:6.2f}% of the peer's page{verdict}"
        if spans >= 5000:
            line += "  (target < 50 ms: " + ("met" if seconds < TARGET_LARGE_SECONDS else "MISSED") + ")"
        print(line)


if __name__ == "__main__":
    main()
