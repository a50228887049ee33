#!/usr/bin/env python3
"""CSV to Markdown beside pandoc and a Python standard-library script, in one
run:

- a generated CSV of about 20 MB (200,000 rows by 8 columns: numbers, dates,
  quoted text with commas) through _krel_documents.to_markdown, beside
  `pandoc -f csv -t gfm` and a script that reads the rows with the csv
  module and joins them into a pipe table; prints MB/s and the ratios
  (targets: 10x the script, 3x pandoc);
- the worst case for memory: a 32 MiB CSV of one-byte fields (16M cells)
  converted in a child process; prints its peak resident growth as a
  multiple of the input (target: at most 64x).

Peer: pandoc (Debian package pandoc, 2.17). Nothing else to install.
Run: /usr/bin/python3 bench/csv_to_markdown.py (with the built modules on the
path, as scripts/setup arranges). Rounds: BENCH_ROUNDS (default 3; the best
round of each side counts). Rows: BENCH_ROWS (default 200000).
"""
import csv
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]


def generate(rows):
    rng = random.Random(54)
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["id", "amount", "ratio", "count", "date", "time", "label", "note"])
    for i in range(rows):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 9)))
        w.writerow([i, f"{rng.uniform(-1e6, 1e6):.2f}", f"{rng.random():.6f}", rng.randint(0, 10**9),
                    f"20{rng.randint(10, 29)}-{rng.randint(1, 12):02}-{rng.randint(1, 28):02}",
                    f"{rng.randint(0, 23):02}:{rng.randint(0, 59):02}:{rng.randint(0, 59):02}",
                    f"{rng.choice(WORDS).title()}, {rng.choice(WORDS)}", f"{words}, and {rng.choice(WORDS)}"])
    return out.getvalue().encode()


def stdlib_table(data):
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"))))
    width = max(len(r) for r in rows)
    esc = lambda s: s.replace("\\", "\\\\").replace("|", "\\|").replace("\n", " ")
    lines = ["| " + " | ".join(esc(c) for c in rows[0]) + " |", "|" + " --- |" * width]
    lines += ["| " + " | ".join(esc(c) for c in r) + " |" for r in rows[1:]]
    return "\n".join(lines) + "\n"


def best(fn, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


WORST_CASE = r"""
import sys
sys.path.insert(0, sys.argv[2])
import _krel_documents as kd
from peak_memory import reset_peak, peak_growth
size = int(sys.argv[1])
line = b"a," * 63 + b"a\n"
data = line * (size // len(line))
kd.to_markdown(data=b"x,y\n1,2\n")
base = reset_peak()
fmt, text = kd.to_markdown(data=data, format="csv")
growth = peak_growth(base)
print(len(data), data.count(b"a"), growth)
"""


def main():
    import _krel_documents as kd
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    data = generate(int(os.environ.get("BENCH_ROWS", "200000")))
    mb = len(data) / 1e6
    ours = best(lambda: kd.to_markdown(data=data, format="csv"), rounds)
    script = best(lambda: stdlib_table(data), rounds)
    print(f"input: {mb:.1f} MB")
    print(f"ours (to_markdown):      {ours:7.3f} s  {mb / ours:7.1f} MB/s")
    print(f"python csv script:       {script:7.3f} s  {mb / script:7.1f} MB/s  ratio {script / ours:5.1f}x (target 10x)")
    pandoc = shutil.which("pandoc")
    if pandoc:
        with tempfile.NamedTemporaryFile(suffix=".csv") as f:
            f.write(data)
            f.flush()
            peer = best(lambda: subprocess.run([pandoc, "-f", "csv", "-t", "gfm", f.name], check=True,
                                               stdout=subprocess.DEVNULL), max(1, rounds - 2))
        print(f"pandoc -f csv -t gfm:    {peer:7.3f} s  {mb / peer:7.1f} MB/s  ratio {peer / ours:5.1f}x (target 3x)")
    else:
        print("pandoc: not installed (apt-get install pandoc)")

    size = int(os.environ.get("BENCH_WORST_BYTES", str(32 * 1024 * 1024 - 1)))
    out = subprocess.run([sys.executable, "-c", WORST_CASE, str(size), os.path.join(HERE, "..", "tests", "fixtures")],
                         check=True, capture_output=True, text=True).stdout.split()
    length, cells, growth = map(int, out)
    print(f"worst case: {length / 2**20:.1f} MiB of one-byte fields, {cells} cells: peak growth "
          f"{growth / 2**20:.0f} MiB = {growth / length:.1f}x the input (target at most 64x)")


if __name__ == "__main__":
    main()
