#!/usr/bin/env python3
"""Model tables beside python3-tabulate, in one run:

- 200,000 rows by 5 columns (a header row of labels over names, numbers,
  dates and words) through table_from_plain_rows, header_row_count and
  render_table, beside tabulate(rows, headers="firstrow", tablefmt="github")
  on the same rows; target: 50x tabulate;
- grid_to_table on 100,000 RTF-like rows (right edges, horizontal and
  vertical merges); our figure only (no peer builds span tables from edges).

Our side times the library calls on cells already in the model (building
the model cells is the reader's work); tabulate's side is its one call on
the rows already in Python lists. Prints both times and their ratio (above
1: we are faster).

Peer: python3-tabulate (apt-get install python3-tabulate; not a project
dependency).
Run: /usr/bin/python3 bench/dovrel_tables.py [build dir, default build]
Rounds: BENCH_ROUNDS (default 3; the best round of each side counts).
Rows: BENCH_ROWS (default 200000), BENCH_GRID_ROWS (default 100000).
"""
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = 50.0
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]


def generate(count):
    rng = random.Random(51)
    rows = [["Name", "Age", "City", "Score", "Joined"]]
    for i in range(count - 1):
        rows.append([
            f"{rng.choice(WORDS).title()} {rng.choice(WORDS)}",
            str(rng.randint(18, 90)),
            rng.choice(WORDS) + "ville",
            f"{rng.uniform(0, 100):.2f}",
            f"20{rng.randint(10, 25)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}",
        ])
    return rows


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build")
    binary = os.path.join(build, "bench", "bench_dovrel_tables")
    if not os.path.exists(binary):
        sys.exit(f"{binary} not built")
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    count = int(os.environ.get("BENCH_ROWS", "200000"))
    grid_rows = int(os.environ.get("BENCH_GRID_ROWS", "100000"))
    rows = generate(count)

    with tempfile.TemporaryDirectory() as tmp:
        tsv = os.path.join(tmp, "rows.tsv")
        with open(tsv, "w", encoding="utf-8") as f:
            for row in rows:
                f.write("\t".join(row) + "\n")
        out = os.path.join(tmp, "ours.md")
        line = subprocess.run([binary, "plain", tsv, str(rounds), out], capture_output=True, text=True,
                              check=True).stdout.split()
        ours, header_rows, size = float(line[4]), int(line[2]), int(line[3])
        with open(out, encoding="utf-8") as f:
            first = f.readline().rstrip("\n")
        grid = subprocess.run([binary, "grid", str(grid_rows), str(rounds)], capture_output=True, text=True,
                              check=True).stdout.split()

    print(f"plain table: {count:,} rows x 5, header rows voted {header_rows}, {size:,} bytes of Markdown")
    print(f"  ours     {ours:8.3f} s   (build {float(line[5]):.3f}, header vote {float(line[6]):.3f}, "
          f"render {float(line[7]):.3f}); first line {first}")
    try:
        from tabulate import tabulate
    except ImportError:
        print("python3-tabulate missing (apt-get install python3-tabulate); printing our figures only")
        tabulate = None
    if tabulate:
        best = float("inf")
        for _ in range(rounds):
            start = time.perf_counter()
            tabulate(rows, headers="firstrow", tablefmt="github")
            best = min(best, time.perf_counter() - start)
        ratio = best / ours
        print(f"  tabulate {best:8.3f} s")
        print(f"  ratio    {ratio:8.1f}x (target {TARGET:.0f}x: {'met' if ratio >= TARGET else 'NOT met'})")
    seconds = float(grid[2])
    print(f"grid_to_table: {int(grid[1]):,} rows x 5 in {seconds:.3f} s ({int(grid[1]) / seconds:,.0f} rows/s)")


if __name__ == "__main__":
    main()
