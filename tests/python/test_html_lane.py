"""The HTML lane of _krel_documents: conversion through the HTML converter,
its refusals, and its robustness on real and damaged pages."""
import sys

import pytest

import _krel_documents as D
from conftest import child_report, FIXTURES

HTML_DIR = FIXTURES / "html"
PAGES = sorted(HTML_DIR.glob("*.html"))


def md(data):
    return D.to_markdown(data=data, format="html")


@pytest.mark.parametrize("data, expected", [
    (b"<h2>  Title  </h2><p>x</p>", "## Title\n\nx\n"),
    (b"Tom &amp; Jerry", "Tom & Jerry\n"),
    (b"  \n\n", ""),
    (b"<p>a</p><!-- c --><p>b</p>", "a\n\nb\n"),
    (b"<p>a</p><script>alert(1)</script><p>b</p>", "a\n\nb\n"),
    (b"<nav><a href='/x'>Home</a></nav><p>Body</p>", "Body\n"),
    (b"<p>a<span style='display:none'>secret</span>b</p>", "ab\n"),
    (b"\xef\xbb\xbf<p>x</p>", "x\n"),
    (b"<p>a\xffb</p>", "a\ufffdb\n"),
    (b"<p>a<br>b</p>", "a  \nb\n"),
    (b"<p>" + b"\0" * 8 + b"a" * 487, "a" * 487 + "\n"),
])
def test_conversions(data, expected):
    assert md(data) == ("html", expected)


def test_to_text_drops_the_markup():
    fmt, text = D.to_text(data=b"<h2>  Title  </h2><p>x</p>", format="html")
    assert fmt == "html"
    assert "Title" in text and "x" in text and "#" not in text


@pytest.mark.parametrize("data, message", [
    (b"%PDF-1.7 junk", "vornet: Invalid input: binary data detected (PDF data); decode/decompress to UTF-8 HTML first"),
    (b"<p>" + b"\0" * 10 + b"a" * 487, "vornet: Invalid input: binary data detected (excess NUL bytes)"),
])
def test_binary_input_is_refused(data, message):
    for fn in (D.to_markdown, D.to_text):
        with pytest.raises(ValueError) as e:
            fn(data=data, format="html")
        assert e.value.args == (message,)


def test_fixture_by_path_and_by_sniffed_data():
    page = HTML_DIR / "readability-005-unescape-html-entities.html"
    assert D.to_markdown(path=str(page)) == ("html", "Test\n")
    data = page.read_bytes()
    assert D.sniff(data) == "html"
    assert D.to_markdown(data=data) == ("html", "Test\n")


def test_bom_converts_like_no_bom():
    page = (HTML_DIR / "readability-base-url.html").read_bytes()
    assert md(b"\xef\xbb\xbf" + page) == md(page)


# The loops below run in a child process whose peak resident size is read
# at the end; the test runner's timeout is the hang guard.
CHILD = r"""
import json, random, sys
import _krel_documents as D
pages = sys.argv[1:]
results = {"pages": 0, "mutants": 0, "refused": 0}

for p in pages:
    for fn in (D.to_markdown, D.to_text):
        fmt, text = fn(path=p)
        assert fmt == "html" and isinstance(text, str) and text, p
    results["pages"] += 1

rng = random.Random(64)
datas = [open(p, "rb").read() for p in pages]
for i in range(1000):
    data = bytearray(rng.choice(datas))
    kind = i % 3
    if kind == 0:
        data = data[:rng.randrange(len(data) + 1)]
    elif kind == 1:
        for _ in range(rng.randrange(1, 64)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    else:
        starts = [k for k in range(len(data)) if data[k] == 0x3C][:5000] or [0]
        for _ in range(rng.randrange(1, 16)):
            s = rng.choice(starts)
            e = data.find(b">", s)
            tag = bytes(data[s:e + 1 if e >= 0 else s + 1])
            data[s:s] = tag * rng.randrange(1, 50)
    try:
        fmt, text = D.to_markdown(data=bytes(data), format="html")
        assert isinstance(text, str)
        results["mutants"] += 1
    except ValueError:
        results["refused"] += 1

deep = b"<div>" * 100000 + b"x" + b"</div>" * 100000
fmt, text = D.to_markdown(data=deep, format="html")
results["deep"] = text
with open("/proc/self/status") as f:
    for line in f:
        if line.startswith("VmHWM:"):
            results["peak_rss"] = int(line.split()[1]) * 1024
print(json.dumps(results))
"""


@pytest.mark.skipif(not PAGES, reason="no fixture pages")
def test_robustness_on_real_and_damaged_pages():
    r = child_report(CHILD, *PAGES, timeout=1200)
    assert r["pages"] == len(PAGES)
    assert r["mutants"] + r["refused"] == 1000
    assert r["deep"] == ""
    if sys.platform.startswith("linux"):
        assert r["peak_rss"] < (1 << 30), r
