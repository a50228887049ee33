#!/usr/bin/env python3
"""The Markdown writer beside pandoc (build/bench/bench_dovrel_writer): one
generated document (20,000 mixed-run paragraphs, a 10,000-row table, 2,000
nested list items, 1,000 notes) through render_markdown, beside
`pandoc -f json -t gfm` on the same document as pandoc JSON.

Ours is the best of the binary's rounds in each of BENCH_PROCESSES fresh
processes (default 3; the best counts); pandoc runs once, from the last.
Targets: 100 MB/s of Markdown, 100x pandoc.

Run: /usr/bin/python3 bench/dovrel_writer.py [rounds]   (after building)
"""
import os
import re
import subprocess
import sys

from fresh_processes import process_count

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.path.join(HERE, "..", "build", "bench", "bench_dovrel_writer")
OURS = re.compile(r"render_markdown: (\d+) bytes of Markdown in ([0-9.]+) ms \(.*CPU ([0-9.]+) ms")
PEER = re.compile(r"pandoc -f json -t gfm: ([0-9.]+) ms")


def main():
    if not os.path.exists(BINARY):
        sys.exit(f"{BINARY} not built")
    rounds = sys.argv[1] if len(sys.argv) > 1 else "5"
    best = best_cpu = float("inf")
    size, peer, note = 0, None, ""
    count = process_count()
    for i in range(count):
        env = dict(os.environ)
        if i + 1 < count:
            env["BENCH_NO_PEER"] = "1"
        out = subprocess.run([BINARY, rounds], capture_output=True, text=True, check=True, env=env).stdout
        m = OURS.search(out)
        size, best, best_cpu = int(m.group(1)), min(best, float(m.group(2))), min(best_cpu, float(m.group(3)))
        p = PEER.search(out)
        if p:
            peer = float(p.group(1))
        elif i + 1 == count:
            note = out.strip().splitlines()[-1]
    print(f"render_markdown: {size} bytes of Markdown in {best:.1f} ms ({size / best / 1e3:.1f} MB/s; "
          f"CPU {best_cpu:.1f} ms, {size / best_cpu / 1e3:.1f} MB/s; target 100 MB/s), best of {count} processes")
    if peer is None:
        print(note)
    else:
        print(f"pandoc -f json -t gfm: {peer:.1f} ms\nratio pandoc / ours: {peer / best:.0f}x (target 100x)")


if __name__ == "__main__":
    main()
