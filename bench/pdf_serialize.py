#!/usr/bin/env python3
"""Writing PDF syntax back: content operations and objects.

1. serialize_content_operations over 1,000,000 generated operations (TJ, Tf,
   cm, re, scn, inline images) against pikepdf's unparse_content_stream on
   the same operations (parsed by pikepdf from our output, outside the
   timing).
2. serialize_object over every object of every PDF fixture (a stream by its
   dictionary) against PyMuPDF's Document.xref_object(compressed=True) on
   the same files.

Both print MB/s of output, and the ratio of the times (above 1: we are
faster). Peers: python3-pikepdf and python3-fitz (apt-get install).

Run: /usr/bin/python3 bench/pdf_serialize.py [build dir, default build]
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts).
"""
import os
import subprocess
import sys
import tempfile
import time

from fixture_docs import fixture_files, open_with_fitz

HERE = os.path.dirname(os.path.abspath(__file__))
OPERATIONS = 1_000_000


def ours(binary, *args):
    out = subprocess.run([binary, *args], capture_output=True, text=True, check=True).stdout.split()
    return int(out[1]), int(out[2]), float(out[3])


def pikepdf_unparse(content_path, rounds):
    import pikepdf
    with open(content_path, "rb") as f:
        data = f.read()
    pdf = pikepdf.new()
    ops = pikepdf.parse_content_stream(pikepdf.Stream(pdf, data))
    best, size = float("inf"), 0
    for _ in range(rounds):
        start = time.perf_counter()
        size = len(pikepdf.unparse_content_stream(ops))
        best = min(best, time.perf_counter() - start)
    return len(ops), size, best


def fitz_objects(files, rounds):
    docs = open_with_fitz(files)
    best, size, count = float("inf"), 0, 0
    for _ in range(rounds):
        size = count = 0
        start = time.perf_counter()
        for doc in docs:
            for xref in range(1, doc.xref_length()):
                size += len(doc.xref_object(xref, compressed=True))
                count += 1
        best = min(best, time.perf_counter() - start)
    return count, size, best


def mbps(size, seconds):
    return size / seconds / 1e6


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    binary = os.path.join(build, "bench", "bench_pdf_serialize")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not built")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    files = fixture_files()

    with tempfile.TemporaryDirectory() as tmp:
        content = os.path.join(tmp, "content.bin")
        n, size, t = ours(binary, "ops", str(OPERATIONS), content)
        try:
            pn, psize, pt = pikepdf_unparse(content, rounds)
            print(f"content operations: {n} ops, ours {mbps(size, t):.0f} MB/s ({t * 1e3:.0f} ms), "
                  f"pikepdf unparse_content_stream {mbps(psize, pt):.0f} MB/s ({pt * 1e3:.0f} ms, {pn} ops), "
                  f"ratio {pt / t:.1f}x")
        except ImportError:
            print(f"content operations: ours {mbps(size, t):.0f} MB/s; pikepdf missing (apt-get install python3-pikepdf)")

    n, size, t = ours(binary, "objects", *files)
    try:
        fn, fsize, ft = fitz_objects(files, rounds)
        print(f"objects: ours {n} objects, {mbps(size, t):.0f} MB/s ({t * 1e6:.0f} us/pass); "
              f"fitz xref_object {fn} objects, {mbps(fsize, ft):.1f} MB/s ({ft * 1e6:.0f} us/pass); "
              f"per-object time ratio {(ft / fn) / (t / n):.1f}x")
    except ImportError:
        print(f"objects: ours {mbps(size, t):.0f} MB/s; PyMuPDF missing (apt-get install python3-fitz)")


if __name__ == "__main__":
    main()
