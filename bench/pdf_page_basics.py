#!/usr/bin/env python3
"""Raw page text beside python3-fitz (MuPDF), same files, same run:

- ours (build/bench/bench_pdf_page_basics): open the bytes, then the raw
  spans of every page (fonts bound through the document and process font
  caches, pages without text skipped before interpretation); cold = fresh
  document and cleared process font cache, warm = the same pages again on
  the opened document;
- fitz: open the same bytes and page.get_text() on every page.

Every fixture of ../shared/fixtures/pdf (the encrypted one with its
password). Figures are seconds summed over the files, best of BENCH_ROUNDS
(default 5) per file. Target: cold at most 0.5x fitz's time.

Run: python3 bench/pdf_page_basics.py   (after building; needs python3-fitz)
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_page_basics")

try:
    import fitz
except ImportError:
    sys.exit("fitz not found (apt-get install python3-fitz)")


def fitz_seconds(data, rounds):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        doc = fitz.open(stream=data, filetype="pdf")
        if doc.needs_pass:
            doc.authenticate("openpassword")
        for page in doc:
            page.get_text()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None or elapsed < best else best
    return best


def main():
    if not os.path.exists(HELPER):
        sys.exit(f"missing {HELPER}: build first (cmake --build build --target bench_pdf_page_basics)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    pdfs = [os.path.join(FIXTURES, n) for n in sorted(os.listdir(FIXTURES)) if n.endswith(".pdf")]
    out = subprocess.run([HELPER, str(rounds)] + pdfs, check=True, capture_output=True, text=True).stdout
    cold = warm = peer = 0.0
    pages = spans = files = 0
    for line in out.splitlines():
        path, n, s, c, w = line.rsplit(" ", 4)
        with open(path, "rb") as f:
            data = f.read()
        peer += fitz_seconds(data, rounds)
        cold += float(c)
        warm += float(w)
        pages += int(n)
        spans += int(s)
        files += 1
    print(f"{files} files, {pages} pages, {spans} raw spans; best of {rounds} rounds per file")
    print(f"  ours cold  {cold * 1e3:9.2f} ms   ({cold / pages * 1e6:8.1f} us/page)")
    print(f"  ours warm  {warm * 1e3:9.2f} ms   ({warm / pages * 1e6:8.1f} us/page)")
    print(f"  fitz text  {peer * 1e3:9.2f} ms   ({peer / pages * 1e6:8.1f} us/page)")
    print(f"  ratio cold/fitz {cold / peer:.3f} (target at most 0.5), warm/fitz {warm / peer:.3f}")


if __name__ == "__main__":
    main()
