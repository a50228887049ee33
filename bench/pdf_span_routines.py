#!/usr/bin/env python3
"""The span routines of the PDF page passes (in-place filters, copying and
positional selections, measurement gatherers, page font statistics, the
CJK and Arabic folds, span text output, rotated word runs and redaction runs) over
synthetic two-column pages of 300 and 5,000 spans, beside PyMuPDF's mean
per-page get_text() time over the PDF fixtures, measured in the same run.

The routines are small steps inside every page pass, so the targets are
shares of the peer's whole per-page text time on a 300-span page: the list
routines (filters, selections, gatherers and page font statistics) together
at most 2%, and each of the text routines (folds, span text output, word
runs, redaction runs) at most 2% on its own.
Peer: python3-fitz (apt-get install).

Run: /usr/bin/python3 bench/pdf_span_routines.py [build dir, default build]
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts), in
BENCH_PROCESSES fresh processes a side (default 3; the best counts).
"""
import os
import sys

from fixture_docs import fitz_peer_per_page, fixture_files
from fresh_processes import best_run

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_SHARE = 0.02
# Lines held to the target: the list routines' sum and each text routine.
TARGETED = {"list_routines", "folds", "span_text", "word_runs", "redaction_runs"}


def rows_of(out):
    rows = []
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        family, spans, seconds = line.split()
        rows.append((family, int(spans), float(seconds)))
    return rows


def ours(binary, rounds):
    return best_run([binary, str(rounds)], rows_of)[0]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    binary = os.path.join(build, "bench", "bench_pdf_span_routines")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not built")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    files = fixture_files()

    rows = ours(binary, rounds)
    peer, pages = fitz_peer_per_page(files, rounds)
    for family, spans, seconds in rows:
        line = f"{family:16} {spans:5} spans {seconds * 1e6:9.2f} us/page"
        if peer:
            share = seconds / peer
            line += f"  = {share * 100:6.3f}% of the peer's page"
            if family in TARGETED and spans == 300:
                line += "  (target <= 2%: " + ("met" if share <= TARGET_SHARE else "MISSED") + ")"
        print(line)


if __name__ == "__main__":
    main()
