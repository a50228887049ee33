"""RTF documents through the multi-format lane: code pages and Unicode
escapes, headings, links, notes, tables and lists, RTF under a .doc name,
hostile nesting, and the RTF that pandoc writes."""
import os
import random
import shutil
import subprocess
import sys

import pytest

import _krel_documents as kd
from conftest import BUILD_PYTHON

CORPUS = os.path.join(os.path.dirname(__file__), "..", "..", "fuzz", "rtf_reader_corpus")

SAMPLE = """# Quarterly Report

Revenue grew **strongly** in *every* region[^1].

- First item

1. Alpha

| Region | Sales |
|--------|------:|
| North  | 120   |

See [the site](https://example.com/q).

[^1]: Figures are unaudited.
"""


@pytest.mark.parametrize("kwargs, expected", [
    (dict(data=b"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}"), ("rtf", "Привет\n")),
    (dict(data=b"{\\rtf1 a\\u8212?b\\par}"), ("rtf", "a—b\n")),
    (dict(data=b"{\\rtf1\\uc0 a\\u8212?b\\par}"), ("rtf", "a—?b\n")),
    (dict(data=b"{\\rtf1{\\pard\\outlinelevel0 Title\\par}}"), ("rtf", "# Title\n")),
    (dict(data=b"{\\rtf1 Hi\\par}", format="doc"), ("doc", "Hi\n")),
    (dict(data=b'{\\rtf1{\\field{\\*\\fldinst HYPERLINK "https://example.com"}{\\fldrslt link}}\\par}'),
     ("rtf", "[link](https://example.com)\n")),
    (dict(data=b"{\\rtf1 keep{\\deleted gone} end\\par}"), ("rtf", "keep end\n")),
])
def test_rtf_converts(kwargs, expected):
    assert kd.to_markdown(**kwargs) == expected


def test_heading_as_plain_text():
    assert kd.to_text(data=b"{\\rtf1{\\pard\\outlinelevel0 Title\\par}}") == ("rtf", "Title\n")


def test_footnote_becomes_a_note():
    fmt, out = kd.to_markdown(data=b"{\\rtf1 Text{\\footnote \\chftn Note.}\\par}")
    assert fmt == "rtf"
    assert "Text[^1]" in out
    assert "[^1]: Note." in out.splitlines()


def test_table_then_paragraph():
    fmt, out = kd.to_markdown(data=b"{\\rtf1\\trowd\\cellx1000\\cellx2000 A\\cell B\\cell\\row\\pard After\\par}")
    assert out == "|  |  |\n| --- | --- |\n| A | B |\n\nAfter\n"


@pytest.mark.parametrize("data, message", [
    (b"{\\rt", "malformed document: not an RTF file"),
    (b"{\\rtf1" + b"{" * 100_000, "resource limit exceeded (max_rtf_group_depth): group nesting exceeds 4096"),
])
def test_rtf_failures(data, message):
    with pytest.raises(ValueError) as e:
        kd.to_markdown(data=data, format="rtf")
    assert str(e.value) == message


def pandoc_rtf(markdown, tmp_path, name="in"):
    if not shutil.which("pandoc"):
        pytest.skip("pandoc not installed")
    src = tmp_path / f"{name}.md"
    src.write_text(markdown, encoding="utf-8")
    out = tmp_path / f"{name}.rtf"
    subprocess.run(["pandoc", "-s", str(src), "-o", str(out)], check=True, timeout=60)
    return out.read_bytes()


def test_pandoc_sample(tmp_path):
    rtf = pandoc_rtf(SAMPLE, tmp_path)
    fmt, out = kd.to_markdown(data=rtf)
    assert fmt == "rtf"
    lines = out.splitlines()
    for line in ("# **Quarterly Report**", "Revenue grew **strongly** in *every* region[^1].", "• First item",
                 "1\\. Alpha", "| North | 120 |", "See [the site](https://example.com/q)."):
        assert line in lines, out
    assert "Figures are unaudited." in kd.to_text(data=rtf)[1]


def test_pandoc_unicode(tmp_path):
    rtf = pandoc_rtf("# Привет\n\nCafé — naïve “quotes”.\n", tmp_path)
    lines = kd.to_markdown(data=rtf)[1].splitlines()
    assert "# **Привет**" in lines
    assert "Café — naïve “quotes”." in lines


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        if not data:
            break
        at = rng.randrange(len(data))
        choice = rng.randrange(5)
        if choice == 0:
            data[at] = rng.randrange(256)
        elif choice == 1:
            brace = data.find(b"}" if rng.random() < 0.5 else b"{", at)
            if brace >= 0:
                del data[brace]
        elif choice == 2:
            brace = data.find(b"{", at)
            if brace >= 0:
                data[brace:brace] = b"{" * rng.randint(1, 64)
        elif choice == 3:
            data[at:at] = b"\\bin" + str(rng.choice([0, 1, 7, 100, 10**6, 2**31 + 5])).encode() + b" "
        else:
            data[at:at] = data[at:at + rng.randint(1, 256)]
    return bytes(data)


def test_mutated_rtf_returns_or_raises_quickly(tmp_path):
    docs = [pandoc_rtf(SAMPLE, tmp_path, "sample"), pandoc_rtf("# Привет\n\nCafé — naïve “quotes”.\n", tmp_path, "u")]
    docs += [open(os.path.join(CORPUS, n), "rb").read() for n in sorted(os.listdir(CORPUS))]
    seeds = tmp_path / "seeds"
    seeds.mkdir()
    for i, d in enumerate(docs):
        (seeds / f"{i}.rtf").write_bytes(d)
    script = r"""
import os, random, sys, time
sys.path.insert(0, sys.argv[2])
sys.path.insert(0, sys.argv[3])
import _krel_documents as kd
from test_dovrel_rtf import mutate
docs = [open(os.path.join(sys.argv[1], n), "rb").read() for n in sorted(os.listdir(sys.argv[1]))]
rng = random.Random(60)
for _ in range(1000):
    data = mutate(rng, rng.choice(docs))
    start = time.monotonic()
    try:
        kd.to_markdown(data=data, format="rtf")
    except ValueError as e:
        assert str(e).startswith(("malformed document", "resource limit exceeded")), str(e)
    assert time.monotonic() - start < 5
# VmHWM belongs to this process image; ru_maxrss may carry the parent's peak across exec.
print(next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:")))
"""
    here = os.path.dirname(__file__)
    out = subprocess.run([sys.executable, "-c", script, str(seeds), here, str(BUILD_PYTHON)], capture_output=True, text=True,
                         cwd=here, timeout=600)
    assert out.returncode == 0, out.stderr
    assert int(out.stdout.split()[-1]) < 1024 * 1024  # KiB
