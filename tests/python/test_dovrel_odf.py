"""OpenDocument text, spreadsheets and presentations through the
multi-format lane: generated files (pandoc for ODT, python3-odf for ODS and
ODP, hand-written packages for the edge cases), the refusals and budgets,
and mutated packages that must return or fail cleanly."""
import io
import json
import random
import subprocess
import sys
import time
import zipfile

import pytest

import _krel_documents as kd
from odf_builders import SAMPLE_MARKDOWN, have_pandoc, odf_package, odp_file, ods_file, pandoc_odt

odf_lib = pytest.importorskip("odf")
needs_pandoc = pytest.mark.skipif(not have_pandoc(), reason="pandoc not installed")

HEADING_BODY = ('<office:text><text:h text:outline-level="2">Heading</text:h>'
                '<text:p>Body</text:p></office:text>')


def test_text_package_converts_by_its_mimetype():
    data = odf_package(HEADING_BODY)
    assert kd.to_markdown(data=data) == ("odt", "## Heading\n\nBody\n")
    assert kd.to_text(data=data) == ("odt", "Heading\n\nBody\n")


@needs_pandoc
def test_pandoc_sample_keeps_its_structure():
    fmt, md = kd.to_markdown(data=pandoc_odt(SAMPLE_MARKDOWN))
    assert fmt == "odt"
    lines = md.splitlines()
    for expected in ["# Quarterly Report", "Revenue grew **strongly** in *every* region[^1].", "- First item",
                     "1. Alpha", "| **Region** | **Sales** |", "| North | 120 |",
                     "See [the site](https://example.com/q).", "[^1]: Figures are unaudited."]:
        assert expected in lines, (expected, md)


def test_spreadsheet_sheets_with_typed_values():
    data = ods_file([("Sales", [["Region", "Units"], ["North", 120], ["South", 95]]), ("Empty", [])])
    assert kd.to_markdown(data=data) == (
        "ods", "## Sales\n\n| Region | Units |\n| --- | --- |\n| North | 120 |\n| South | 95 |\n")


def test_presentation_page_title_text_and_notes():
    data = odp_file([dict(title="Roadmap", body=["Ship the beta in May"], footer="Confidential",
                          notes="Mention the budget")])
    assert kd.to_markdown(data=data) == ("odp", "## Roadmap\n\nShip the beta in May\n\n> Mention the budget\n")


def sheet(rows_xml):
    return odf_package(f"<office:spreadsheet><table:table>{rows_xml}</table:table></office:spreadsheet>", "ods")


def big_cell_rows(repeat):
    return sheet(f'<table:table-row table:number-rows-repeated="{repeat}"><table:table-cell>'
                 f'<text:p>{"k" * 1000}</text:p></table:table-cell></table:table-row>')


def nested_table_in_repeated_row():
    row = "<table:table-row>" + "<table:table-cell><text:p>x</text:p></table:table-cell>" * 100 + "</table:table-row>"
    inner = "<table:table>" + row * 100 + "</table:table>"
    return sheet(f'<table:table-row table:number-rows-repeated="1000"><table:table-cell>{inner}'
                 '</table:table-cell></table:table-row>')


REPEAT = "resource limit exceeded (max_expansion): table repeat expansion exceeds the content budget"
CYCLE_STYLES = ('<style:style style:name="P1" style:family="paragraph" style:parent-style-name="P2"/>'
                '<style:style style:name="P2" style:family="paragraph" style:parent-style-name="P1"/>')
ENCRYPTED_MANIFEST = ('<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                      '<manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/>'
                      '</manifest:file-entry></manifest:manifest>')


def without_content():
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.text")
    return buf.getvalue()


@pytest.mark.parametrize("make, message", [
    (lambda: odf_package(HEADING_BODY, manifest=ENCRYPTED_MANIFEST), "document is encrypted"),
    (without_content, "missing required part: content.xml"),
    (lambda: odf_package("<office:drawing/>"),
     "malformed document (content.xml): no recognized office body (text, spreadsheet, or presentation)"),
    (lambda: sheet('<table:table-row table:number-rows-repeated="5000001"><table:table-cell><text:p>x</text:p>'
                   '</table:table-cell></table:table-row>'), REPEAT),
    (lambda: big_cell_rows(70000), "resource limit exceeded (max_expansion_text_bytes): "
                                   "table repeat expansion duplicates more text than the budget"),
    (nested_table_in_repeated_row, REPEAT),
    (lambda: odf_package('<office:text><text:p text:style-name="P1">x</text:p></office:text>',
                         automatic_styles=CYCLE_STYLES), "malformed document: style inheritance cycle at paragraph"),
], ids=["encrypted", "no-content", "drawing", "row-repeat", "text-repeat", "nested-table-repeat", "style-cycle"])
def test_refusals_and_budgets(make, message):
    with pytest.raises(ValueError) as e:
        kd.to_markdown(data=make(), format="odt")
    assert str(e.value).startswith(message)


def test_text_budget_passes_below_the_limit():
    fmt, md = kd.to_markdown(data=big_cell_rows(60000))
    assert fmt == "ods" and md.count("k" * 1000) == 60000


def test_trailing_repeated_empty_rows_cost_nothing():
    data = sheet('<table:table-row><table:table-cell><text:p>data</text:p></table:table-cell></table:table-row>'
                 '<table:table-row table:number-rows-repeated="1048576"><table:table-cell '
                 'table:number-columns-repeated="16384"/></table:table-row>')
    start = time.monotonic()
    fmt, md = kd.to_markdown(data=data)
    assert time.monotonic() - start < 0.5
    assert fmt == "ods" and md == "|  |\n| --- |\n| data |\n"


MUTATION_CHILD = r"""
import io, json, random, sys, time, zipfile
import _krel_documents as kd
seeds = [bytes.fromhex(h) for h in json.loads(sys.stdin.read())]
allowed = ("malformed document", "missing required part", "document is encrypted", "resource limit exceeded")
rng = random.Random(59)
worst = 0.0
for i in range(1000):
    src = zipfile.ZipFile(io.BytesIO(seeds[i % len(seeds)]))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info in src.infolist():
            data = bytearray(src.read(info.filename))
            if info.filename in ("content.xml", "styles.xml") and data:
                for _ in range(rng.randint(1, 8)):
                    data[rng.randrange(len(data))] = rng.randrange(256)
            z.writestr(info.filename, bytes(data))
    start = time.monotonic()
    try:
        kd.to_markdown(data=out.getvalue())
    except ValueError as e:
        if not str(e).startswith(allowed):
            print("BAD", repr(str(e)[:200])); sys.exit(1)
    worst = max(worst, time.monotonic() - start)
# VmHWM belongs to this process image; ru_maxrss would carry the parent's
# peak over from before the exec.
hwm = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:"))
print(json.dumps({"worst": worst, "rss_kib": hwm}))
"""


def test_mutated_packages_return_or_fail_cleanly():
    seeds = [odf_package(HEADING_BODY),
             ods_file([("Sales", [["Region", "Units"], ["North", 120], ["South", 95]]), ("Other", [["x"]])]),
             odp_file([dict(title="Roadmap", body=["Ship the beta in May"], notes="Mention the budget")])]
    if have_pandoc():
        seeds.append(pandoc_odt(SAMPLE_MARKDOWN))
    out = subprocess.run([sys.executable, "-c", MUTATION_CHILD], input=json.dumps([s.hex() for s in seeds]),
                         capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, out.stdout + out.stderr
    report = json.loads(out.stdout.strip().splitlines()[-1])
    assert report["worst"] < 5
    assert report["rss_kib"] < 1 << 20
