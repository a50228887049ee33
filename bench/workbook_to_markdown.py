#!/usr/bin/env python3
"""Workbooks to Markdown beside the usual readers, in one run:

- generated workbooks of 100,000 rows by 10 columns (numbers and shared
  strings): the XLSB by the tests' record builder; the XLSX written by
  openpyxl with 50,000 rows (a sheet part of 100,000 x 10 cells holds about
  3.1M XML nodes, past the XML layer's max_xml_nodes of 2,000,000); the XLS
  by the tests' BIFF8 builder with 65,000 rows (BIFF8 holds at most 65,536
  rows per sheet);
- every .xls / .xlsx / .xlsb of ../shared/fixtures/office;

each through _krel_documents.to_markdown beside openpyxl (read-only, cached
values) for XLSX, xlrd and catdoc's xls2csv for XLS, and the npm `xlsx`
package under node for XLSB (installed into a scratch folder here). Prints
cells per second and the ratios (targets: 10x openpyxl and xlrd, above 1x
xls2csv and the npm reader).

Peers: Debian packages python3-openpyxl, python3-xlrd, catdoc, nodejs/npm
(apt-get install -y python3-openpyxl python3-xlrd catdoc npm). Run:
/usr/bin/python3 bench/workbook_to_markdown.py with the built modules on the
path. Rounds: the best round of each side counts, out of at least
BENCH_ROUNDS rounds (default 3) that together last at least BENCH_SECONDS
(default 2): every side gets the same time, so a side whose round takes
milliseconds is not judged on three samples of a loaded machine.
"""
import glob
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))
import _krel_documents as kd  # noqa: E402
from workbook_builders import labelsst, number, wide, xls_workbook, xlsb_cell, xlsb_row, xlsb_workbook  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))
SECONDS = float(os.environ.get("BENCH_SECONDS", "2"))
ROWS, COLUMNS, XLS_ROWS, XLSX_ROWS = 100_000, 10, 65_000, 50_000
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"]
OFFICE = os.path.join(HERE, "..", "..", "shared", "fixtures", "office")


def best(fn):
    times = []
    while len(times) < ROUNDS or sum(times) < SECONDS:
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def value(rng, c):
    return rng.choice(WORDS) if c % 3 == 0 else rng.uniform(-1e6, 1e6) if c % 3 == 1 else rng.randint(0, 10**6)


def make_xlsx(path):
    import openpyxl
    rng = random.Random(56)
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Data")
    for _ in range(XLSX_ROWS):
        ws.append([value(rng, c) for c in range(COLUMNS)])
    wb.save(path)


def make_xls():
    rng = random.Random(56)
    records = []
    for r in range(XLS_ROWS):
        for c in range(COLUMNS):
            records.append(labelsst(r, c, c % 10) if c % 3 == 0 else number(r, c, float(value(rng, c))))
    return xls_workbook([("Data", b"".join(records))], strings=WORDS)


def make_xlsb():
    rng = random.Random(56)
    records = []
    for r in range(ROWS):
        records.append(xlsb_row(r))
        for c in range(COLUMNS):
            if c % 3 == 0:
                records.append(xlsb_cell(7, c, struct.pack("<I", c % 10)))
            else:
                records.append(xlsb_cell(5, c, struct.pack("<d", float(value(rng, c)))))
    return xlsb_workbook([("Data", b"".join(records))], strings=WORDS)


def openpyxl_read(path):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True, data_only=True)
    for ws in wb.worksheets:
        for row in ws.iter_rows(values_only=True):
            "|".join("" if v is None else str(v) for v in row)


def xlrd_read(path):
    import xlrd
    book = xlrd.open_workbook(path)
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            "|".join(str(v) for v in sheet.row_values(r))


def npm_reader(scratch):
    if shutil.which("npm") is None or shutil.which("node") is None:
        return None
    if not os.path.isdir(os.path.join(scratch, "node_modules", "xlsx")):
        r = subprocess.run(["npm", "install", "--silent", "--prefix", scratch, "xlsx"], capture_output=True)
        if r.returncode != 0:
            return None
    script = os.path.join(scratch, "read.js")
    with open(script, "w") as f:
        f.write("const X=require('xlsx');const wb=X.readFile(process.argv[2]);"
                "for(const n of wb.SheetNames){X.utils.sheet_to_csv(wb.Sheets[n]);}\n")
    return lambda path: subprocess.run(["node", script, path], check=True, capture_output=True,
                                       env=dict(os.environ, NODE_PATH=os.path.join(scratch, "node_modules")))


def try_best(fn):
    """The peer's time, or None when it cannot read the file."""
    try:
        return best(fn)
    except Exception:
        return None


def report(label, cells, ours, peers):
    line = f"{label:<34} {cells:>9} cells  ours {cells / ours:>12,.0f} cells/s"
    for name, seconds, target in peers:
        if seconds is None:
            line += f"  | {name}: unavailable"
        else:
            line += f"  | {name} {cells / seconds:>10,.0f} cells/s, ratio {seconds / ours:.1f}x (target {target}x)"
    print(line)


def main():
    scratch = tempfile.mkdtemp(prefix="wb_bench_")
    try:
        xlsx_path = os.path.join(scratch, "gen.xlsx")
        make_xlsx(xlsx_path)
        xls_path, xlsb_path = os.path.join(scratch, "gen.xls"), os.path.join(scratch, "gen.xlsb")
        open(xls_path, "wb").write(make_xls())
        open(xlsb_path, "wb").write(make_xlsb())
        npm = npm_reader(scratch)

        ours = best(lambda: kd.to_markdown(path=xlsx_path))
        report("generated xlsx", XLSX_ROWS * COLUMNS, ours, [("openpyxl", best(lambda: openpyxl_read(xlsx_path)), 10)])
        ours = best(lambda: kd.to_markdown(path=xls_path))
        xls2csv = (best(lambda: subprocess.run(["xls2csv", xls_path], check=True, capture_output=True))
                   if shutil.which("xls2csv") else None)
        report("generated xls", XLS_ROWS * COLUMNS, ours,
               [("xlrd", best(lambda: xlrd_read(xls_path)), 10), ("xls2csv", xls2csv, 1)])
        ours = best(lambda: kd.to_markdown(path=xlsb_path, format="xlsx"))
        report("generated xlsb", ROWS * COLUMNS, ours, [("npm xlsx", try_best(lambda: npm(xlsb_path)) if npm else None, 1)])

        # The fixtures, each side over the files it reads.
        files = sorted(glob.glob(os.path.join(OFFICE, "*.xls*")))
        def ours_all(ext):
            for p in files:
                if p.lower().endswith(ext):
                    try:
                        kd.to_markdown(path=p)
                    except ValueError:
                        pass
        def peer_all(ext, fn):
            for p in files:
                if p.lower().endswith(ext):
                    try:
                        fn(p)
                    except Exception:
                        pass
        for ext, peers in ((".xlsx", [("openpyxl", openpyxl_read, 10)]),
                           (".xls", [("xlrd", xlrd_read, 10),
                                     ("xls2csv", lambda p: subprocess.run(["xls2csv", p], capture_output=True), 1)]),
                           (".xlsb", [("npm xlsx", npm, 1)] if npm else [])):
            count = sum(1 for p in files if p.lower().endswith(ext))
            ours = best(lambda: ours_all(ext))
            line = f"fixtures {ext:<6} ({count} files)  ours {ours * 1000:8.1f} ms"
            for name, fn, target in peers:
                seconds = best(lambda: peer_all(ext, fn))
                line += f"  | {name} {seconds * 1000:8.1f} ms, ratio {seconds / ours:.1f}x (target {target}x)"
            print(line)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
