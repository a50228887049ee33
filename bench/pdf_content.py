#!/usr/bin/env python3
"""Content-stream reading beside python3-pdfminer's PDFContentParser, same
bytes, same run:

- inputs: the decoded content of every fixture page (written out by
  build/bench/bench_pdf_content dump), and two generated 64 MB streams, one
  path-heavy and one text-heavy;
- ours (build/bench/bench_pdf_content time): parse_content_operations (the
  whole reader), parse_and_dispatch_content into a counting sink (dispatch;
  large streams are planned, so path-only content costs one byte scan), and
  the streaming loop alone;
- pdfminer: PDFContentParser.nextobject() over the same bytes until the end.
  For the 64 MB streams pdfminer reads the first BENCH_PEER_MB (default 4)
  megabytes; its rate there is its figure.

Figures are MB/s (10^6 bytes); ratio above 1: we are faster. Targets: 100x
for the whole reader, 300x for dispatch on path-heavy input.

Run: /usr/bin/python3 bench/pdf_content.py   (after building; needs python3-pdfminer)
Rounds: BENCH_ROUNDS (default 3).
"""
import logging
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_content")

try:
    from pdfminer.pdfinterp import PDFContentParser
    from pdfminer.pdftypes import PDFStream
    from pdfminer.psparser import PSEOF
except ImportError:
    sys.exit("pdfminer not found (apt-get install python3-pdfminer)")

logging.disable(logging.WARNING)

PATH_BLOCK = (b"q 0.5 w 1 0 0 RG 10.5 20.25 m 30 40 l 50.125 60 70 80 90 100 c S Q\n"
              b"0 0 1 rg 10 10 100 100 re f 0.2 0.4 0.6 RG 1 J 0 j 5 5 m 200 5 l 200 300 l h B\n")
TEXT_BLOCK = (b"BT /F1 12 Tf 72 720 Td (Hello world, a line of text) Tj 0 -14 Td "
              b"[(Kerned) -120 (text) 33 (array)] TJ 1 0 0 1 72 690 Tm (More \\(escaped\\) text) Tj ET\n")


def generated(block, size):
    return (block * (size // len(block) + 1))[:size]


def pdfminer_seconds(data, rounds):
    best = None
    for _ in range(rounds):
        parser = PDFContentParser([PDFStream({}, data)])
        start = time.perf_counter()
        ops = 0
        while True:
            try:
                parser.nextobject()
            except PSEOF:
                break
            ops += 1
        elapsed = time.perf_counter() - start
        best = elapsed if best is None or elapsed < best else best
    return best


def ours(files, rounds):
    out = subprocess.run([HELPER, "time", str(rounds)] + files, check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        name, size, ops, parse, dispatch, streaming = line.split()
        rows[name] = (int(size), int(ops), float(parse), float(dispatch), float(streaming))
    return rows


def rate(size, seconds):
    return size / seconds / 1e6 if seconds > 0 else float("inf")


def main():
    if not os.path.exists(HELPER):
        sys.exit(f"missing {HELPER}: build first (cmake --build build --target bench_pdf_content)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    peer_mb = int(os.environ.get("BENCH_PEER_MB", "4"))
    with tempfile.TemporaryDirectory() as tmp:
        pdfs = [os.path.join(FIXTURES, n) for n in sorted(os.listdir(FIXTURES)) if n.endswith(".pdf")]
        subprocess.run([HELPER, "dump", tmp] + pdfs, check=True, capture_output=True)
        pages = sorted(os.path.join(tmp, n) for n in os.listdir(tmp))
        big = {}
        for label, block in (("path-heavy", PATH_BLOCK), ("text-heavy", TEXT_BLOCK)):
            path = os.path.join(tmp, f"{label}.stream")
            with open(path, "wb") as f:
                f.write(generated(block, 64 * 1000 * 1000))
            big[label] = path
        rows = ours(pages + list(big.values()), rounds)

        # Fixture pages, summed.
        size = sum(rows[p][0] for p in pages)
        o_parse = sum(rows[p][2] for p in pages)
        o_dispatch = sum(rows[p][3] for p in pages)
        peer = 0.0
        for p in pages:
            with open(p, "rb") as f:
                peer += pdfminer_seconds(f.read(), rounds)
        print(f"fixture pages: {len(pages)} streams, {size / 1e6:.2f} MB, best of {rounds} rounds")
        print(f"  ours whole reader {rate(size, o_parse):8.1f} MB/s   dispatch {rate(size, o_dispatch):8.1f} MB/s")
        print(f"  pdfminer          {rate(size, peer):8.2f} MB/s")
        print(f"  ratio: whole reader {peer / o_parse:.0f}x (target 100x), dispatch {peer / o_dispatch:.0f}x")

        for label, path in big.items():
            size, ops, parse, dispatch, streaming = rows[path]
            with open(path, "rb") as f:
                head = f.read(peer_mb * 1000 * 1000)
            peer_rate = rate(len(head), pdfminer_seconds(head, 1))
            print(f"{label} 64 MB ({ops} operations), pdfminer on the first {peer_mb} MB:")
            print(f"  ours whole reader {rate(size, parse):8.1f} MB/s   dispatch {rate(size, dispatch):8.1f} MB/s"
                  f"   streaming loop {rate(size, streaming):8.1f} MB/s")
            print(f"  pdfminer          {peer_rate:8.2f} MB/s")
            target = " (target 300x)" if label == "path-heavy" else ""
            print(f"  ratio: whole reader {rate(size, parse) / peer_rate:.0f}x (target 100x), dispatch "
                  f"{rate(size, dispatch) / peer_rate:.0f}x{target}, streaming loop "
                  f"{rate(size, streaming) / peer_rate:.0f}x")


if __name__ == "__main__":
    main()
