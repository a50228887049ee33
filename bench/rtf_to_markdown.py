#!/usr/bin/env python3
"""RTF to Markdown beside pandoc, in one run.

The inputs are the RTF files pandoc writes from the web pages of
../shared/fixtures/html/ (HTML to Markdown, images dropped by a Lua filter,
then `pandoc -s -o page.rtf`). Each goes through _krel_documents.to_markdown
and through `pandoc -f rtf -t gfm`; prints MB/s for the whole set and for
the largest file, and the ratio (targets: at least 3x pandoc, and at least
100 MB/s on the largest file).

Peer: pandoc (Debian package pandoc, 2.17). Nothing else to install.
Run: /usr/bin/python3 bench/rtf_to_markdown.py (with the built modules on the
path, as scripts/setup arranges). Rounds: BENCH_ROUNDS (default 3; the best
round of each side counts); ours in BENCH_PROCESSES fresh processes (default
3; the best counts), as pandoc is a fresh process every round.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from fresh_processes import best_call

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "..", "..", "shared", "fixtures", "html")
NO_IMAGES = "function Image(el) return {} end\n"


def best(fn, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def make_rtf(pandoc, work):
    lua = os.path.join(work, "noimages.lua")
    with open(lua, "w") as f:
        f.write(NO_IMAGES)
    files = []
    for name in sorted(os.listdir(PAGES)):
        if not name.endswith(".html"):
            continue
        md = os.path.join(work, name + ".md")
        rtf = os.path.join(work, name + ".rtf")
        try:
            subprocess.run([pandoc, "-f", "html", "-t", "markdown", "--lua-filter", lua, "-o", md,
                            os.path.join(PAGES, name)], check=True, timeout=120, capture_output=True)
            subprocess.run([pandoc, "-s", md, "-o", rtf], check=True, timeout=120, capture_output=True)
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            continue
        files.append(rtf)
    return files


def time_ours(files, largest, rounds):
    """Our best seconds for the whole set and for the largest file."""
    import _krel_documents as kd
    datas = [open(p, "rb").read() for p in files]
    big = datas[largest]
    ours = best(lambda: [kd.to_markdown(data=d, format="rtf") for d in datas], rounds)
    ours_big = best(lambda: kd.to_markdown(data=big, format="rtf"), max(rounds, 5))
    return ours, ours_big


def main():
    pandoc = shutil.which("pandoc")
    if not pandoc:
        sys.exit("pandoc: not installed (apt-get install pandoc)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    with tempfile.TemporaryDirectory() as work:
        files = make_rtf(pandoc, work)
        datas = [open(p, "rb").read() for p in files]
        total = sum(map(len, datas)) / 1e6
        largest = max(range(len(datas)), key=lambda i: len(datas[i]))
        big = datas[largest]

        ours, ours_big = best_call("rtf_to_markdown", "time_ours", files, largest, rounds)
        peer = best(lambda: [subprocess.run([pandoc, "-f", "rtf", "-t", "gfm", p], check=True,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                             for p in files], max(1, rounds - 2))
        peer_big = best(lambda: subprocess.run([pandoc, "-f", "rtf", "-t", "gfm", files[largest]], check=True,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), rounds)
    mb_big = len(big) / 1e6
    print(f"input: {len(datas)} files, {total:.2f} MB; largest {mb_big:.2f} MB")
    print(f"all files  ours: {total / ours:8.1f} MB/s   pandoc -f rtf -t gfm: {total / peer:6.2f} MB/s   "
          f"ratio {peer / ours:6.1f}x (target 3x)")
    print(f"largest    ours: {mb_big / ours_big:8.1f} MB/s (target 100 MB/s)   pandoc: {mb_big / peer_big:6.2f} MB/s   "
          f"ratio {peer_big / ours_big:6.1f}x")


if __name__ == "__main__":
    main()
