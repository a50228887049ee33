#!/usr/bin/env python3
"""Font dictionaries and code-to-Unicode beside python3-pdfminer, same run,
same fonts and codes:

- ours (build/bench/bench_pdf_fonts): with every fixture PDF open and its
  page tree read (untimed on both sides), load every font of every page (load_resource_fonts) and resolve codes 0-255 of simple
  fonts and every /W CID of Type0 fonts (font_char_map);
- pdfminer: the same walk with PDFResourceManager.get_font and to_unichr on
  the same codes (0-255, or the keys of the CIDFont's /W widths).

Each side runs one pass per round in a fresh state (fresh documents, our
process-wide font cache emptied, a fresh pdfminer resource manager); the
best round counts. Our first round is a fresh process a round; our warm
figure and pdfminer's rounds run in BENCH_PROCESSES fresh processes
(default 3; the best counts). Ours is shown for the first round of a process (one-time
table set-up included) and warm. Ratio above 1: we are faster. Target: 30.

Run: /usr/bin/python3 bench/pdf_fonts.py   (after building; needs python3-pdfminer)
Rounds: BENCH_ROUNDS (default 5).
"""
import logging
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_fonts")

try:
    from pdfminer.pdfdocument import PDFDocument
    from pdfminer.pdffont import PDFCIDFont
    from pdfminer.pdfinterp import PDFResourceManager
    from pdfminer.pdfpage import PDFPage
    from pdfminer.pdfparser import PDFParser
    from pdfminer.pdftypes import resolve1
except ImportError:
    sys.exit("pdfminer not found (apt-get install python3-pdfminer)")

from fresh_processes import best_call, process_count  # noqa: E402

logging.disable(logging.WARNING)


def fixture_files():
    return [os.path.join(FIXTURES, n) for n in sorted(os.listdir(FIXTURES)) if n.endswith(".pdf")]


def pdfminer_pass(files):
    # Opening and the page tree are not timed (ours are not either).
    opened = []
    for path in files:
        try:
            f = open(path, "rb")
            doc = PDFDocument(PDFParser(f), password="openpassword")
            opened.append((f, list(PDFPage.create_pages(doc))))
        except Exception:
            continue
    fonts = codes = 0
    start = time.perf_counter()
    for f, pages in opened:
        try:
            if True:
                manager = PDFResourceManager()
                for page in pages:
                    specs = resolve1((page.resources or {}).get("Font")) or {}
                    for name, spec in specs.items():
                        objid = getattr(spec, "objid", None)
                        try:
                            font = manager.get_font(objid, resolve1(spec))
                        except Exception:
                            continue
                        fonts += 1
                        cids = list(font.widths.keys()) if isinstance(font, PDFCIDFont) else range(256)
                        for cid in cids:
                            codes += 1
                            try:
                                font.to_unichr(cid)
                            except Exception:
                                pass
        except Exception:
            continue
    elapsed = time.perf_counter() - start
    for f, _ in opened:
        f.close()
    return fonts, codes, elapsed


def pdfminer_best(files, rounds):
    """The best of `rounds` pdfminer passes in this process."""
    return min((pdfminer_pass(files) for _ in range(rounds)), key=lambda r: r[2])


def ours_pass(files, rounds):
    out = subprocess.run([HELPER, str(rounds)] + files, check=True, capture_output=True, text=True).stdout
    values = dict(line.split() for line in out.splitlines())
    return int(values["fonts"]), int(values["codes"]), float(values["seconds"])


def main():
    if not os.path.exists(HELPER):
        sys.exit(f"missing {HELPER}: build first (cmake --build build --target bench_pdf_fonts)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    files = fixture_files()
    # Our first round: one fresh process a round.
    best_ours = min((ours_pass(files, 1) for _ in range(rounds)), key=lambda r: r[2])
    best_peer = best_call("pdf_fonts", "pdfminer_best", files, rounds)
    # Our best over more rounds inside one process (fresh documents, empty
    # font cache each round), for the steady figure without process start-up.
    steady = min((ours_pass(files, 10 * rounds) for _ in range(process_count())), key=lambda r: r[2])
    print(f"fixtures: {len(files)} PDFs, best of {rounds} rounds")
    print(f"ours:     {best_ours[0]} fonts, {best_ours[1]} codes in {best_ours[2] * 1000:.2f} ms"
          f" (first round of a process), {steady[2] * 1000:.2f} ms (warm process)")
    print(f"pdfminer: {best_peer[0]} fonts, {best_peer[1]} codes in {best_peer[2] * 1000:.2f} ms")
    print(f"ratio (pdfminer time / ours): {best_peer[2] / best_ours[2]:.1f}x first round, "
          f"{best_peer[2] / steady[2]:.1f}x warm  (target 30x)")


if __name__ == "__main__":
    main()
