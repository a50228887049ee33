#!/usr/bin/env python3
"""OpenDocument to Markdown beside peer tools, in one run:

- ODT files that pandoc writes from the 33 pages of ../shared/fixtures/html
  (HTML to Markdown to ODT, with a Lua filter that drops images), through
  `to_markdown` beside `pandoc -f odt -t gfm` (one process per file, as a
  pipeline calls it) and python3-odf (`load`, then `teletype.extractText`
  over every paragraph and heading);
- 100,000-row ODS files from the tests' generator, through `to_markdown`
  beside python3-odf (pandoc reads no spreadsheets).

Prints MB/s of content.xml for each side and the ratios (above 1: we are
faster); the best of BENCH_ROUNDS (default 3) rounds counts for each side.
Targets: at least 3x pandoc and 10x python3-odf.

Needs the Debian packages pandoc and python3-odf.
Run: PYTHONPATH=build/python:tests/python /usr/bin/python3 bench/odf_to_markdown.py
"""
import contextlib
import io
import os
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
HTML = os.path.join(HERE, "..", "..", "shared", "fixtures", "html")
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))
ODS_FILES = int(os.environ.get("BENCH_ODS_FILES", "2"))

import _krel_documents as kd  # noqa: E402
from odf import opendocument, teletype, text  # noqa: E402
from odf_builders import ods_file, sales_rows  # noqa: E402

DROP_IMAGES = "function Image(el) return {} end\n"


def content_bytes(data):
    return len(zipfile.ZipFile(io.BytesIO(data)).read("content.xml"))


def odt_corpus(tmp):
    lua = os.path.join(tmp, "drop_images.lua")
    with open(lua, "w") as f:
        f.write(DROP_IMAGES)
    paths = []
    for name in sorted(os.listdir(HTML)):
        if not name.endswith((".html", ".htm")):
            continue
        md = os.path.join(tmp, name + ".md")
        odt = os.path.join(tmp, name + ".odt")
        subprocess.run(["pandoc", "-f", "html", "-t", "markdown", "-o", md, os.path.join(HTML, name)],
                       check=True, capture_output=True)
        subprocess.run(["pandoc", md, "--lua-filter", lua, "-o", odt], check=True, capture_output=True)
        paths.append(odt)
    return paths


def ours(paths):
    for p in paths:
        with open(p, "rb") as f:
            kd.to_markdown(data=f.read())


def pandoc(paths):
    for p in paths:
        subprocess.run(["pandoc", "-f", "odt", "-t", "gfm", p], check=True, capture_output=True)


def odfpy(paths):
    for p in paths:
        # pandoc's styles.xml repeats namespace declarations; python3-odf
        # prints the whole part when its parser refuses it.
        with contextlib.redirect_stdout(io.StringIO()):
            doc = opendocument.load(p)
        for kind in (text.H, text.P):
            for el in doc.getElementsByType(kind):
                teletype.extractText(el)


def best(fn, paths):
    spent = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        fn(paths)
        spent.append(time.perf_counter() - start)
    return min(spent)


def report(title, megabytes, figures):
    ours_time = figures[0][1]
    print(f"{title}: {megabytes:.2f} MB of content.xml")
    for name, t in figures:
        ratio = "" if name == "ours" else f"   ratio {t / ours_time:6.2f}x"
        print(f"  {name:<12} {megabytes / t:8.2f} MB/s{ratio}")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        odts = odt_corpus(tmp)
        mb = sum(content_bytes(open(p, "rb").read()) for p in odts) / 1e6
        report(f"{len(odts)} ODT files", mb,
               [("ours", best(ours, odts)), ("pandoc", best(pandoc, odts)), ("python3-odf", best(odfpy, odts))])
        odss = []
        for i in range(ODS_FILES):
            path = os.path.join(tmp, f"sheet{i}.ods")
            with open(path, "wb") as f:
                f.write(ods_file([(f"Sheet{i}", sales_rows(100_000))]))
            odss.append(path)
        mb = sum(content_bytes(open(p, "rb").read()) for p in odss) / 1e6
        report(f"{len(odss)} ODS files of 100,000 rows", mb,
               [("ours", best(ours, odss)), ("python3-odf", best(odfpy, odss))])


if __name__ == "__main__":
    main()
