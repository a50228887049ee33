#!/usr/bin/env python3
"""Span merging beside python3-fitz's page.get_text("dict"), same file, same
run.

The input is generated: 200 pages of 40 lines each, every glyph drawn by its
own Tj after a Td (as web office suites write), with word spaces as glyphs
and kerned punctuation, in a Type0 font (Identity-H, /W widths) with a
ToUnicode CMap. Ours: build/bench/bench_pdf_span_merging (opens the file,
loads each page's fonts, interprets its content into spans and merges them
into line pieces). Fitz: opens the file and calls get_text("dict") on every
page, which joins glyphs into lines itself. Figures are pages per second,
best of BENCH_ROUNDS (default 3); ratio above 1: we are faster. Target: 2x,
with merging under a fifth of our time.

Run: /usr/bin/python3 bench/pdf_span_merging.py   (after building; needs python3-fitz)
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_span_merging")
sys.path.insert(0, HERE)

try:
    import fitz
except ImportError:
    sys.exit("fitz not found (apt-get install python3-fitz)")

import pdf_text_spans as generated  # noqa: E402  (shares the file writer and font)

WIDTH = {" ": 2.5}


def glyph_page(n):
    out = ["BT /F1 10 Tf"]
    y = 770
    for line in range(40):
        words = [generated.WORDS[(n + line + i) % len(generated.WORDS)] for i in range(9)]
        text = " ".join(words) + "."
        out.append("1 0 0 1 72 %d Tm" % y)
        prev = None
        for ch in text:
            if prev is not None:
                step = WIDTH.get(prev, 5.5)
                if ch == ".":
                    step -= 0.4  # kerned full stop
                out.append("%.3f 0 Td" % step)
            out.append("<%s> Tj" % generated.code(ch))
            prev = ch
        y -= 18
    out.append("ET")
    return "\n".join(out).encode()


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    generated.PAGES = 200
    generated.page_content = glyph_page
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "glyphs_200.pdf")
        generated.build_pdf(path)
        fields = subprocess.check_output([HELPER, path, str(rounds)], text=True).split()
        pages, ours, merge = int(fields[0]), float(fields[1]), float(fields[2])
        before, after = fields[3], fields[4]
        peer = generated.fitz_seconds(path, rounds, "dict")
    ours_rate = pages / ours
    peer_rate = pages / peer
    print("span merging, %d generated pages drawn one glyph per Td (%s spans -> %s)" % (pages, before, after))
    print("  ours  %10.1f pages/s  (merging %.1f%% of our time)" % (ours_rate, 100.0 * merge / ours))
    print("  fitz  %10.1f pages/s  (dict)" % peer_rate)
    print("  ratio %10.2fx  (target 2x, merging under 20%%)" % (ours_rate / peer_rate))


if __name__ == "__main__":
    main()
