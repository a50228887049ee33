#!/usr/bin/env python3
"""Presentation conversion beside peers, in one run:

- PPT: every .ppt fixture that converts, through to_markdown (best of 20
  in one process), beside catppt run once per file as its own process;
- PPTX: every .pptx fixture and a 500-slide deck from the tests' builder,
  through to_markdown, beside a standard-library extractor (zipfile and
  ElementTree: the a:t texts of each slide in slide-list order).

Prints slides per second for each side and the ratio (above 1: we are
faster). Targets: at least 10x the Python extractor and 10x catppt per file.

Needs: apt-get install catdoc (benchmark only).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/presentation_to_markdown.py
"""
import io
import os
import posixpath
import subprocess
import sys
import time
import zipfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))

import _krel_documents as kd  # noqa: E402
from pptx_builders import big_deck  # noqa: E402

FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "office")
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
RELS = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def best(fn, rounds):
    times = []
    for _ in range(rounds):
        begin = time.perf_counter()
        fn()
        times.append(time.perf_counter() - begin)
    return min(times)


def python_extract(data):
    """The peer: a:t texts per slide, slides in slide-list order; returns the slide count."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("ppt/_rels/presentation.xml.rels")).iter(RELS + "Relationship")}
        ids = [e.get(R + "id") for e in ET.fromstring(z.read("ppt/presentation.xml")).iter(P + "sldId")]
        out = []
        for rid in ids:
            path = posixpath.normpath(posixpath.join("ppt", rels[rid]))
            out.append("\n".join(t.text or "" for t in ET.fromstring(z.read(path)).iter(A + "t")))
        return len(ids)


def slide_count_pptx(data):
    try:
        return python_extract(data)
    except Exception:
        return None


def row(name, slides, ours, peer, peer_name):
    ratio = peer / ours if ours > 0 else float("inf")
    print(f"{name:60s} {slides:5d} slides  ours {slides / ours:12.0f}/s  {peer_name} {slides / peer:10.0f}/s  ratio {ratio:7.1f}x")


def main():
    print("PPTX beside the standard-library extractor")
    decks = [(f, open(os.path.join(FIXTURES, f), "rb").read()) for f in sorted(os.listdir(FIXTURES)) if f.endswith(".pptx")]
    decks.append(("generated 500-slide deck", big_deck(500)))
    for name, data in decks:
        slides = slide_count_pptx(data)
        if not slides:
            continue
        try:
            kd.to_markdown(data=data, format="pptx")
        except ValueError:
            continue
        rounds = 3 if slides >= 100 else 20
        ours = best(lambda: kd.to_markdown(data=data, format="pptx"), rounds)
        peer = best(lambda: python_extract(data), rounds)
        row(name, slides, ours, peer, "python")

    print("PPT beside catppt (one process per file)")
    for name in sorted(f for f in os.listdir(FIXTURES) if f.endswith(".ppt")):
        path = os.path.join(FIXTURES, name)
        try:
            md = kd.to_markdown(path=path)[1]
        except ValueError:
            continue
        slides = max(1, md.count("## "))
        ours = best(lambda: kd.to_markdown(path=path), 20)
        peer = best(lambda: subprocess.run(["catppt", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), 3)
        row(name, slides, ours, peer, "catppt")


if __name__ == "__main__":
    main()
