#!/usr/bin/env python3
"""The converters' text passes (line-end hyphenation, white-space
normalisation, label-value joining, right-to-left emphasis clean-up) over
about 10 MB built by repeating pdftotext's output of the PDF fixtures, and
the pipe-table renderer over a 1,000-row table, beside poppler-utils
pdftotext's own throughput (MB of text out per second) on the same files,
measured in the same run.

Adversarial 10 MB inputs (ten million '*', 'a-\n' repeated, '**x ' repeated)
are timed too, to show each pass stays linear.

The passes run over text a page conversion has already produced, so the
target is that each pass moves at least 50 times the MB per second that
pdftotext produces: a rounding error of a page conversion.
Peer: poppler-utils (apt-get install).

Run: /usr/bin/python3 bench/pdf_text_passes.py [build dir, default build]
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from fixture_docs import PASSWORD, fixture_files

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_RATIO = 50.0


def pdftotext(path):
    """The text of one file, or None when pdftotext cannot read it."""
    args = ["pdftotext", "-q"]
    if "password" in os.path.basename(path):
        args += ["-upw", PASSWORD]
    result = subprocess.run(args + [path, "-"], capture_output=True)
    return result.stdout if result.returncode == 0 else None


def peer(files, rounds):
    """pdftotext's best total time over the files and the text it wrote."""
    readable = [f for f in files if pdftotext(f) is not None]
    best, text = float("inf"), b""
    for _ in range(rounds):
        start = time.perf_counter()
        outputs = [pdftotext(f) for f in readable]
        best = min(best, time.perf_counter() - start)
        text = b"".join(o for o in outputs if o)
    return best, text, len(readable)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    binary = os.path.join(build, "bench", "bench_pdf_text_passes")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not built")
    if shutil.which("pdftotext") is None:
        sys.exit("pdftotext missing (apt-get install poppler-utils)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    files = fixture_files()

    peer_seconds, text, used = peer(files, rounds)
    peer_mbps = len(text) / peer_seconds / 1e6
    print(f"peer: pdftotext {len(text)} bytes of text from {used} files in {peer_seconds:.3f} s"
          f" = {peer_mbps:.3f} MB/s")

    with tempfile.NamedTemporaryFile(suffix=".txt") as sample:
        sample.write(text)
        sample.flush()
        out = subprocess.run([binary, sample.name, str(rounds)], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        if line.startswith("#"):
            print(line[2:])
            continue
        name, size, seconds = line.split()
        mbps = int(size) / float(seconds) / 1e6
        if "/" in name:  # an adversarial input: its time, not a ratio
            print(f"{name:38} {mbps:9.1f} MB/s  ({float(seconds) * 1e3:8.2f} ms)")
            continue
        ratio = mbps / peer_mbps
        verdict = "met" if ratio >= TARGET_RATIO else "MISSED"
        print(f"{name:24} {mbps:9.1f} MB/s  ({float(seconds) * 1e3:8.2f} ms)  = {ratio:8.1f} x peer"
              f"  (target >= {TARGET_RATIO:.0f}x: {verdict})")


if __name__ == "__main__":
    main()
