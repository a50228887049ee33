import io
import os
import random
import struct
import subprocess
import sys
import time
import zipfile

import pytest

import _krel_documents as kd
from container_builders import compound_file
from workbook_builders import (MAIN, biff, labelsst, number, wide, xls_workbook, xlsb_cell, xlsb_record, xlsb_row,
                               xlsb_workbook, xlsx_workbook)

OFFICE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "fixtures", "office")
ALLOWED = ("malformed document", "missing required part", "document is encrypted", "resource limit exceeded")


def office(name):
    path = os.path.join(OFFICE, name)
    if not os.path.exists(path):
        pytest.skip("fixtures not present")
    return path


DATE_STYLES = f'<styleSheet xmlns="{MAIN}"><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>'


def test_generated_workbooks_of_each_container():
    xlsx = xlsx_workbook([("S", '<row><c t="s"><v>0</v></c></row><row><c s="1"><v>45000</v></c></row>',
                           "worksheets/s.xml")], shared_strings=["Date"], styles=DATE_STYLES)
    assert kd.to_markdown(data=xlsx) == ("xlsx", "| Date |\n| --- |\n| 2023-03-15 |\n")
    xls = xls_workbook([("S", labelsst(0, 0, 0) + number(1, 0, 31.0))], strings=["Name"])
    assert kd.to_markdown(data=xls) == ("xls", "| Name |\n| --- |\n| 31 |\n")
    styles = (xlsb_record(617) + xlsb_record(47, struct.pack("<HH", 0, 0) + bytes(12)) +
              xlsb_record(47, struct.pack("<HH", 0, 14) + bytes(12)) + xlsb_record(618))
    xlsb = xlsb_workbook([("A", xlsb_row(0) + xlsb_cell(7, 0, struct.pack("<I", 0)) + xlsb_row(1) +
                           xlsb_cell(2, 0, struct.pack("<I", (41286 << 2) | 2), xf=1)),
                          ("B", xlsb_row(0) + xlsb_cell(4, 0, b"\x01") + xlsb_cell(3, 1, b"\x2a"))],
                         strings=["When"], styles=styles)
    assert kd.to_markdown(data=xlsb, format="xlsx") == (
        "xlsx", "## A\n\n| When |\n| --- |\n| 2013-01-12 |\n\n## B\n\n|  |  |\n| --- | --- |\n| TRUE | #N/A |\n")


def test_escaped_control_characters_in_xlsx_text():
    # Excel stores a typed line break as "_x000D_" before the newline; "_x005F_" escapes a literal "_".
    xlsx = xlsx_workbook([("S", '<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c></row>', "worksheets/s.xml")],
                         shared_strings=["Line 1_x000D_\nLine 2", "_x005F_x000D_"])
    assert kd.to_markdown(data=xlsx) == ("xlsx", "|  |  |\n| --- | --- |\n| Line 1 Line 2 | \\_x000D_ |\n")


def test_repeated_sheet_part_is_read_once():
    xlsx = xlsx_workbook([("S", '<row><c><v>1</v></c></row><row><c><v>2</v></c></row>', "worksheets/s.xml")] * 100_000)
    _, text = kd.to_markdown(data=xlsx)
    assert text.count("| --- |") == 1 and "##" not in text


def test_text_amplification_is_bounded():
    rows = "".join(f'<row r="{i + 1}"><c t="s"><v>0</v></c></row>' for i in range(300))
    xlsx = xlsx_workbook([("S", rows, "worksheets/s.xml")], shared_strings=["a" * (1 << 20)])
    with pytest.raises(ValueError) as e:
        kd.to_markdown(data=xlsx)
    assert str(e.value) == "resource limit exceeded (max_grid_text_bytes): workbook cell text exceeds 268435456 bytes"


@pytest.mark.parametrize("kwargs, message", [
    (dict(data=xlsx_workbook([("A", None, "worksheets/a.xml"), ("B", None, "worksheets/b.xml")])),
     "malformed document: no sheet in the workbook could be read"),
    (dict(data=bytes(random.Random(5).randrange(256) for _ in range(4096)), format="xlsx"),
     "malformed document: not a readable workbook container"),
    (dict(data=compound_file({"EncryptionInfo": b"i", "EncryptedPackage": b"p"}), format="xlsx"),
     "document is encrypted"),
    (dict(data=xls_workbook([("S", number(0, 0, 1.0))], globals_records=biff(0x002F, b"\0\0"))),
     "document is encrypted"),
])
def test_refusals(kwargs, message):
    with pytest.raises(ValueError) as e:
        kd.to_markdown(**kwargs)
    assert str(e.value) == message


def test_real_workbooks():
    def md(name):
        return kd.to_markdown(path=office(name))

    assert md("spreadsheet_56295.xlsx") == (
        "xlsx", "| Pet | Name | Owner |\n| --- | --- | --- |\n| Cat | Homer | Nestor |\n| Dog | Johnny | Martha |\n")
    assert md("spreadsheet_44201.xls") == ("xls", "| A |\n| --- |\n| B |\n")
    strict = md("spreadsheet_sample.strict.xlsx")[1].splitlines()
    assert "## Sheet1" in strict and "| at | 4995 |" in strict
    row = "| 1 | 豊田 | 豊田車会社 | 豊田製品戦略事業統括本部とよたかいしゃトヨタコメント |"
    for name in ("spreadsheet_51519.xlsx", "spreadsheet_51519.xlsb"):
        lines = md(name)[1].splitlines()
        assert "## Sheet1" in lines and row in lines, name
    assert "2013-01-12" in md("spreadsheet_date.xlsb")[1]
    atp = md("spreadsheet_atp.xlsx")[1].splitlines()
    assert "| complex | 2+4i |" in atp and "| isodd | FALSE |" in atp
    start = time.monotonic()
    text = md("spreadsheet_54764.xlsx")[1]
    assert time.monotonic() - start < 1
    assert "Test &amp;lol9; Spreadsheet" in text and "lollol" not in text


@pytest.mark.parametrize("name, message", [
    ("spreadsheet_password.xls", "document is encrypted"),
    ("poifs_protected_sha512.xlsx", "document is encrypted"),
    ("spreadsheet_testEXCEL_4.xls", "malformed document: not a readable workbook container"),
    ("spreadsheet_clusterfuzz-testcase-minimized-POIHSSFFuzzer-6483562584932352.xls",
     "malformed document: workbook stream does not start with a BOF record"),
])
def test_real_workbook_refusals(name, message):
    with pytest.raises(ValueError) as e:
        kd.to_markdown(path=office(name))
    assert str(e.value) == message


# The loops run in a child so that its peak memory can be read.
CHILD = r'''
import os, random, sys, time, io, zipfile
import _krel_documents as kd
ALLOWED = %r
office, mutations = sys.argv[1], int(sys.argv[2])
names = sorted(n for n in os.listdir(office) if n.lower().endswith((".xls", ".xlsx", ".xlsb")))
def check(data, limit, label):
    for call in (kd.to_markdown, kd.to_text):
        start = time.monotonic()
        try:
            call(data=data, format="xlsx")
        except ValueError as e:
            assert str(e).startswith(ALLOWED), (label, str(e))
        took = time.monotonic() - start
        assert took < limit, (label, took)
def mutate(rng, data):
    if data[:2] == b"PK":
        try:
            src = zipfile.ZipFile(io.BytesIO(data))
            out = io.BytesIO()
            with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
                for info in src.infolist():
                    body = src.read(info)
                    if body and ("sheet" in info.filename.lower() or "sharedstrings" in info.filename.lower()):
                        body = bytearray(body)
                        for _ in range(rng.randint(1, 8)):
                            body[rng.randrange(len(body))] = rng.randrange(256)
                        body = bytes(body)
                    dst.writestr(info.filename, body)
            return out.getvalue()
        except Exception:
            pass
    data = bytearray(data)
    for _ in range(rng.randint(1, 16)):
        data[rng.randrange(len(data))] = rng.randrange(256)
    return bytes(data)
blobs = [open(os.path.join(office, n), "rb").read() for n in names]
for n, b in zip(names, blobs):
    check(b, 2, n)
rng = random.Random(56)
for i in range(mutations):
    k = rng.randrange(len(blobs))
    if blobs[k]:
        check(mutate(rng, blobs[k]), 5, (names[k], i))
# VmHWM belongs to this address space; ru_maxrss would carry the parent's
# peak across exec.
peak = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:"))
print(len(names), peak)
''' % (ALLOWED,)


def test_every_fixture_and_mutations_convert_or_refuse_cleanly():
    office("spreadsheet_56295.xlsx")
    out = subprocess.run([sys.executable, "-c", CHILD, OFFICE, "1000"], capture_output=True, text=True,
                         env=dict(os.environ), timeout=1800)
    assert out.returncode == 0, out.stderr[-3000:]
    count, peak_kib = map(int, out.stdout.split())
    assert count == 125
    assert peak_kib < 1024 * 1024


def test_fuzz_seeds_convert_or_refuse():
    root = os.path.join(os.path.dirname(__file__), "..", "..", "fuzz")
    for corpus in ("xls_reader_corpus", "xlsb_records_corpus"):
        for name in sorted(os.listdir(os.path.join(root, corpus))):
            data = open(os.path.join(root, corpus, name), "rb").read()
            try:
                kd.to_markdown(data=data, format="xlsx")
            except ValueError as e:
                assert str(e).startswith(ALLOWED), (name, str(e))
