#!/usr/bin/env python3
"""The one-pass scanner's text paths (bench_html_tier1_text): decoding 20 MB
of entity-dense text beside Python's html.unescape on the same text in the
same run, and the text runs of the saved web pages, script and style bodies left out (all runs, and those without
"&", with the allocations the runs made beyond the output buffer's growth).

Targets: decoding at least 10x html.unescape; runs without "&" at 1 GB/s or
more; no allocation per run.

Run: /usr/bin/python3 bench/html_tier1_text.py  (after building)
Peer: Python's standard library (html.unescape); nothing to install.
"""
import html
import pathlib
import random
import re
import subprocess
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BENCH = ROOT / "build" / "bench" / "bench_html_tier1_text"
SIZE = 20 * 1024 * 1024

PIECES = ["&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&copy;", "&hellip;", "&mdash;", "&eacute;",
          "&NotEqualTilde;", "&#160;", "&#x2014;", "&#65;", "&zz;", "& ", "word ", "text, ", "\u00e9t\u00e9 "]


def entity_text():
    rng = random.Random(68)
    parts, size = [], 0
    while size < SIZE:
        p = rng.choice(PIECES)
        parts.append(p)
        size += len(p.encode())
    return "".join(parts)


def main():
    text = entity_text()
    with tempfile.NamedTemporaryFile("w", suffix=".txt", encoding="utf-8", delete=False) as f:
        f.write(text)
        path = f.name
    try:
        out = subprocess.run([str(BENCH), path, "5"], capture_output=True, text=True, check=True).stdout
    finally:
        pathlib.Path(path).unlink()
    ours = float(re.search(r"decode bytes \d+ out \d+ best_seconds ([0-9.]+)", out).group(1))
    peer = min(_time(lambda: html.unescape(text)) for _ in range(3))
    mb = len(text.encode()) / 1e6
    print(f"decode {mb:.1f} MB entity-dense: ours {ours * 1e3:.1f} ms ({mb / ours:.0f} MB/s), "
          f"html.unescape {peer * 1e3:.1f} ms ({mb / peer:.0f} MB/s), ratio {peer / ours:.1f}x (target >= 10x)")
    for kind in ("all", "no_amp"):
        m = re.search(rf"runs {kind} (\d+) bytes (\d+) best_seconds ([0-9.]+) allocations (\d+)", out)
        runs, size, seconds, allocs = int(m.group(1)), int(m.group(2)), float(m.group(3)), int(m.group(4))
        print(f"text runs ({kind}): {runs} runs, {size / 1e6:.2f} MB, {size / seconds / 1e9:.2f} GB/s, "
              f"{allocs} allocations ({allocs / max(runs, 1):.3f} per run)")


def _time(fn):
    t0 = time.perf_counter()
    fn()
    return time.perf_counter() - t0


if __name__ == "__main__":
    main()
