#!/usr/bin/env python3
"""parse_xml (the multi-format converter's XML part reader, which builds the
whole tree) beside lxml's etree.fromstring (python3-lxml), in one run:

- on every .xml/.rels part of the OOXML fixture packages (about 1,700
  parts), timed part by part with the bytes already in memory;
- on a generated worksheet part of about 100 MB (inline-string cells, under
  the reader's node and attribute limits).

Prints MB/s for both sides and their ratio (above 1: we are faster), and the
peak resident memory each side adds while parsing the large part (measured
in a fresh process per side).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/dovrel_xml.py
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts).
Large part size: BENCH_SHEET_MB (default 100).
"""
import os
import random
import resource
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OFFICE = os.path.join(HERE, "..", "..", "shared", "fixtures", "office")
OOXML = (".docx", ".docm", ".xlsx", ".xlsm", ".xlsb", ".pptx", ".pptm")


def parsers():
    import _krel_testhooks as hooks
    from lxml import etree

    lxml_parser = etree.XMLParser(huge_tree=True, resolve_entities=False)
    return {
        "ours": hooks.dovrel_parse_xml_only,
        "lxml": lambda data: etree.fromstring(data, lxml_parser),
    }


def fixture_parts():
    parts = []
    for name in sorted(os.listdir(OFFICE)):
        if not name.lower().endswith(OOXML):
            continue
        try:
            with zipfile.ZipFile(os.path.join(OFFICE, name)) as archive:
                parts += [archive.read(p) for p in archive.namelist() if p.endswith((".xml", ".rels"))]
        except zipfile.BadZipFile:
            continue
    return parts


def time_parts(parse, parts):
    start = time.perf_counter()
    for data in parts:
        try:
            parse(data)
        except Exception:  # the entity bombs refused by lxml count their time too
            pass
    return time.perf_counter() - start


def worksheet(megabytes):
    rng = random.Random(7)
    words = ["alpha", "beta", "gamma", "delta", "quarterly", "revenue", "total", "region", "north", "south",
             "caf\u00e9", "\u6570\u636e", "item", "note", "value", "2024-03-31", "42.5%"]
    head = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<dimension ref="A1:H1"/><sheetData>')
    chunks, size, row = [head.encode()], len(head), 0
    target = megabytes * 1_000_000
    while size < target:
        row += 1
        cells = []
        for col in "ABCDEFGH":
            text = " ".join(rng.choice(words) for _ in range(rng.randint(20, 40)))
            cells.append(f'<c r="{col}{row}" t="inlineStr" s="{rng.randint(0, 9)}"><is><t>{text}</t></is></c>')
        piece = f'<row r="{row}" spans="1:8">{"".join(cells)}</row>'.encode()
        chunks.append(piece)
        size += len(piece)
    chunks.append(b"</sheetData></worksheet>")
    return b"".join(chunks)


def worker(side, path, rounds):
    """Runs in a fresh process: parses the file `rounds` times, prints the
    best time and the peak memory added over reading the input."""
    with open(path, "rb") as f:
        data = f.read()
    parse = parsers()[side]
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        tree = parse(data)
        best = min(best, time.perf_counter() - start)
        del tree
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base
    print(f"{best} {peak}")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--worker":
        worker(sys.argv[2], sys.argv[3], int(os.environ.get("BENCH_ROUNDS", "5")))
        return
    try:
        parsers()
    except ImportError as e:
        sys.exit(f"missing: {e} (build the tree; apt-get install python3-lxml)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    side_names = ("ours", "lxml")

    parts = fixture_parts()
    total = sum(len(p) for p in parts) / 1e6
    # Rounds alternate between the sides, so a busy machine slows both alike.
    best = {side: float("inf") for side in side_names}
    for _ in range(rounds):
        for side, parse in parsers().items():
            best[side] = min(best[side], time_parts(parse, parts))
    ours, peer = (total / best[s] for s in side_names)
    print(f"{len(parts)} fixture parts, {total:.1f} MB: parse_xml {ours:.1f} MB/s, "
          f"lxml {peer:.1f} MB/s, ratio {ours / peer:.2f}x")

    megabytes = int(os.environ.get("BENCH_SHEET_MB", "100"))
    data = worksheet(megabytes)
    with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as f:
        f.write(data)
        path = f.name
    try:
        results = {}
        for side in side_names:
            out = subprocess.run([sys.executable, __file__, "--worker", side, path], check=True,
                                 capture_output=True, text=True, env=os.environ).stdout.split()
            results[side] = (float(out[0]), int(out[1]))
    finally:
        os.unlink(path)
    size = len(data) / 1e6
    (t_ours, m_ours), (t_peer, m_peer) = results["ours"], results["lxml"]
    print(f"generated worksheet, {size:.1f} MB: parse_xml {size / t_ours:.1f} MB/s "
          f"(peak +{m_ours / 1024:.0f} MiB), lxml {size / t_peer:.1f} MB/s (peak +{m_peer / 1024:.0f} MiB), "
          f"ratio {t_peer / t_ours:.2f}x")


if __name__ == "__main__":
    main()
