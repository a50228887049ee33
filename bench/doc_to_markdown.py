#!/usr/bin/env python3
"""Word 97 (.doc) conversion beside antiword and catdoc, in one run:

- every .doc fixture that converts, 50 times in one process (to_markdown),
  beside antiword and catdoc run once per file as one process each, as they
  are used;
- a 20 MB document from the tests' builder (headings and paragraphs in
  8-bit pieces), converted once per round beside one antiword and one
  catdoc process over the same file.

Prints characters per second for every side and the ratios (above 1: we
are faster). Targets: at least 10x both peers per fixture, faster than both
on the 20 MB document.

Needs: apt-get install antiword catdoc (benchmark only).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/doc_to_markdown.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))

import _krel_documents as kd  # noqa: E402
from doc_builders import large_document  # noqa: E402

FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "office")
REPEAT = 50


def peer_seconds(command, path, rounds=3):
    best = None
    for _ in range(rounds):
        begin = time.perf_counter()
        subprocess.run(command + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        took = time.perf_counter() - begin
        best = took if best is None else min(best, took)
    return best


def ours_seconds(data, repeat):
    best = None
    for _ in range(3):
        begin = time.perf_counter()
        for _ in range(repeat):
            kd.to_markdown(data=data, format="doc")
        took = (time.perf_counter() - begin) / repeat
        best = took if best is None else min(best, took)
    return best


def main():
    peers = [(name, cmd) for name, cmd in (("antiword", ["antiword"]), ("catdoc", ["catdoc"])) if shutil.which(cmd[0])]
    if len(peers) < 2:
        print("note: install antiword and catdoc for the peer columns")
    header = f"{'file':<44} {'chars':>9} {'ours chars/s':>14}" + "".join(f" {n + ' chars/s':>18} {'ratio':>7}" for n, _ in peers)
    print(header)
    worst = {name: None for name, _ in peers}
    for name in sorted(os.listdir(FIXTURES)):
        if not name.endswith(".doc"):
            continue
        path = os.path.join(FIXTURES, name)
        data = open(path, "rb").read()
        try:
            chars = len(kd.to_markdown(data=data, format="doc")[1])
        except ValueError:
            continue
        ours = ours_seconds(data, REPEAT)
        line = f"{name:<44} {chars:>9} {chars / ours:>14.0f}"
        for peer, cmd in peers:
            theirs = peer_seconds(cmd, path)
            ratio = theirs / ours
            worst[peer] = ratio if worst[peer] is None else min(worst[peer], ratio)
            line += f" {chars / theirs:>18.0f} {ratio:>7.1f}"
        print(line)
    for peer, ratio in worst.items():
        if ratio is not None:
            print(f"worst per-file ratio against {peer}: {ratio:.1f} (target at least 10)")

    doc = large_document(20 * 1000 * 1000).build()
    with tempfile.NamedTemporaryFile(suffix=".doc") as f:
        f.write(doc)
        f.flush()
        chars = len(kd.to_markdown(data=doc, format="doc")[1])
        ours = ours_seconds(doc, 1)
        line = f"{'20 MB generated document':<44} {chars:>9} {chars / ours:>14.0f}"
        for peer, cmd in peers:
            theirs = peer_seconds(cmd, f.name, rounds=1)
            line += f" {chars / theirs:>18.0f} {theirs / ours:>7.1f}"
        print(line + "   (target: ratio above 1)")


if __name__ == "__main__":
    main()
