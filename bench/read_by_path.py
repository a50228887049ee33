#!/usr/bin/env python3
"""Reading a 400 MiB document by path: peak resident memory and time of our
calls beside open(p, "rb").read() on the same file, in the same run.

Every measurement runs in a fresh child process, so each starts from the same
resident size; the peak is reset first (/proc/self/clear_refs) and the growth
of VmHWM over the resident size before the call is reported. The file is read
once before timing, so every side reads from the page cache.

Sides:
  peer        len(open(p, "rb").read()): the bytes are read and let go, as our
              calls let go of their buffer before they return
  read        to_markdown(path=p, format="unnamed", max_bytes=1 GiB): the whole
              file is read under the budget, then refused for the format name,
              so only the bounded read is timed
  page_count  pdf_page_count(path=p): read, pre-open audit, parse, count

Run: PYTHONPATH=build/python /usr/bin/python3 bench/read_by_path.py
Size: BENCH_MIB (default 400). Rounds: BENCH_ROUNDS (default 5; the best round
of each side counts). Scratch folder: BENCH_DIR (default the system's temp).
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
sys.path.insert(0, FIXTURES)
from padded_pdf import write_padded_pdf  # noqa: E402

CHILD = r"""
import sys, time
sys.path.insert(0, sys.argv.pop(1))
import _krel_documents as D
from peak_memory import peak_growth, reset_peak

side, path = sys.argv[1], sys.argv[2]
def call():
    if side == "peer":
        with open(path, "rb") as f:
            return len(f.read())
    if side == "read":
        try:
            D.to_markdown(path=path, format="unnamed", max_bytes=1 << 30)
        except ValueError as e:
            assert "unnamed" in str(e), e
        return None
    return D.pdf_page_count(path=path)

base = reset_peak()
start = time.perf_counter()
answer = call()
elapsed = time.perf_counter() - start
print(elapsed, peak_growth(base), answer)
"""


def measure(side, path):
    out = subprocess.run([sys.executable, "-c", CHILD, FIXTURES, side, path], capture_output=True, text=True, check=True)
    elapsed, peak, answer = out.stdout.split()
    return float(elapsed), int(peak), answer


def main():
    mib = int(os.environ.get("BENCH_MIB", "400"))
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    with tempfile.TemporaryDirectory(dir=os.environ.get("BENCH_DIR")) as scratch:
        path = os.path.join(scratch, "padded.pdf")
        write_padded_pdf(path, mib << 20)
        size = os.path.getsize(path)
        with open(path, "rb") as f:  # into the page cache
            while f.read(1 << 24):
                pass
        best = {}
        for _ in range(rounds):
            for side in ("peer", "read", "page_count"):
                t, peak, answer = measure(side, path)
                old = best.get(side)
                best[side] = (min(t, old[0]) if old else t, min(peak, old[1]) if old else peak, answer)
    if best["read"][1] < size:
        sys.exit("the read side held less than the file: it no longer reads the whole file before refusing")
    print(f"file {size / 2**20:.1f} MiB, best of {rounds} rounds, each call in a fresh process")
    pt, pp, _ = best["peer"]
    print(f"  peer open().read(): {pt * 1e3:7.1f} ms, peak +{pp / 2**20:6.1f} MiB")
    for side, label in (("read", "bounded read"), ("page_count", "pdf_page_count")):
        t, peak, answer = best[side]
        print(f"  {label + ':':19} {t * 1e3:7.1f} ms, peak +{peak / 2**20:6.1f} MiB   "
              f"time {t / pt:.2f}x, memory {peak / pp:.3f}x of the peer's" +
              (f"   (answer {answer})" if side == "page_count" else ""))
    print("target: memory at most 1.05x and time at most 1.00x of the peer's")


if __name__ == "__main__":
    main()
