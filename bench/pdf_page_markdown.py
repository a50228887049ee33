#!/usr/bin/env python3
"""Markdown conversion of one ordered page (MarkdownConverter::convert) over
synthetic pages of 300 and 5,000 spans (prose, list items, headings, a
footnote and one table), beside PyMuPDF's mean per-page get_text() time
over the PDF fixtures, measured in the same run.

The conversion is one stage of the page road, so the target is a share: a
300-span page converts in at most 10% of the peer's whole per-page text time.
Peer: python3-fitz (apt-get install).

Run: /usr/bin/python3 bench/pdf_page_markdown.py [build dir, default build]
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts), in
BENCH_PROCESSES fresh processes a side (default 3; the best counts).
"""
import os
import sys

from fixture_docs import fitz_peer_per_page, fixture_files
from fresh_processes import best_run

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_SHARE = 0.10


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    binary = os.path.join(build, "bench", "bench_pdf_page_markdown")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not built")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    files = fixture_files()

    rows, _ = best_run([binary, str(rounds)],
                       lambda out: [(int(a), float(b), int(c)) for a, b, c in (line.split() for line in out.splitlines())])
    peer, pages = fitz_peer_per_page(files, rounds)
    for spans, seconds, size in rows:
        line = f"convert {spans:5} spans  {seconds * 1e6:9.1f} us/page  ({size} bytes of Markdown)"
        if peer:
            share = seconds / peer
            line += f"  = {share * 100:6.2f}% of the peer's page"
            if spans <= 300:
                line += "  (target <= 10%: " + ("met" if share <= TARGET_SHARE else "MISSED") + ")"
        print(line)


if __name__ == "__main__":
    main()
