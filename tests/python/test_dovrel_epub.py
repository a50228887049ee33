"""EPUB on the default lane: generated books for each reader rule the user
sees, a book pandoc writes, the real web pages of the fixtures as chapters,
and mutated books (a result or one of the converter's errors, never a crash
or a hang)."""
import io
import random
import shutil
import subprocess
import sys
import zipfile

import pytest

import _krel_documents as kd
from conftest import FIXTURES
from container_builders import package

ERRORS = ("malformed document", "missing required part", "resource limit exceeded")
CONTAINER = ('<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')


def xhtml(body, head=""):
    return (f'<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head>{head}</head>'
            f'<body>{body}</body></html>')


def book(title, chapters, extra=(), container=CONTAINER):
    """A book under OEBPS/ whose spine lists the (file name, text) chapters."""
    manifest = "".join(f'<item id="c{i}" href="{name}" media-type="application/xhtml+xml"/>'
                       for i, (name, _) in enumerate(chapters))
    spine = "".join(f'<itemref idref="c{i}"/>' for i in range(len(chapters)))
    opf = (f'<package xmlns="http://www.idpf.org/2007/opf" xmlns:dc="http://purl.org/dc/elements/1.1/">'
           f'<metadata><dc:title>{title}</dc:title></metadata><manifest>{manifest}</manifest>'
           f'<spine>{spine}</spine></package>')
    entries = [("mimetype", "application/epub+zip")]
    if container is not None:
        entries.append(("META-INF/container.xml", container))
    entries.append(("OEBPS/content.opf", opf))
    entries += [(f"OEBPS/{name}", text) for name, text in chapters if text is not None]
    return package(entries + list(extra))


def md(data):
    return kd.to_markdown(data=data, format="epub")


def test_one_chapter_book():
    data = book("My Book", [("ch1.xhtml", xhtml("<p>Hello</p>"))])
    assert md(data) == ("epub", "# My Book\n\nHello\n")
    assert kd.to_text(data=data, format="epub") == ("epub", "My Book\n\nHello\n")


@pytest.mark.parametrize("data, message", [
    (book("T", [("c.xhtml", xhtml("<p>x</p>"))], container=None),
     "missing required part: META-INF/container.xml"),
    (book("T", [("c.xhtml", xhtml("<p>x</p>"))],
          container='<container><rootfiles><rootfile/><rootfile full-path="OEBPS/content.opf"/></rootfiles></container>'),
     "malformed document (META-INF/container.xml): no rootfile entry"),
    (book("T", [("gone.xhtml", None), ("nobody.xhtml", "<html xmlns='http://www.w3.org/1999/xhtml'/>")]),
     "malformed document: no chapter in the book could be read"),
    (book("T", [("c.xhtml", xhtml('<table><tr><td colspan="1000" rowspan="4001">x</td></tr></table>'))]),
     "resource limit exceeded (max_expansion): table span expansion exceeds the content budget"),
])
def test_failures_name_what_is_wrong(data, message):
    with pytest.raises(ValueError) as e:
        md(data)
    assert str(e.value) == message


def test_links_styles_and_depth():
    linked = md(book("T", [("ch1.xhtml", xhtml('<p><a href="ch2.xhtml#sec">go</a></p>')),
                           ("ch2.xhtml", xhtml('<h2 id="sec">Second</h2>'))]))[1]
    assert "[go](#second)" in linked
    styled = md(book("T", [("c.xhtml", xhtml('<p class="hide">secret</p><p><span style="font-weight:700">b</span></p>'
                                             '<h1 class="b"><i>T</i></h1>',
                                             "<style>.hide{display:none} .b{font-weight:bold}</style>"))]))[1]
    assert "secret" not in styled and "**b**" in styled
    assert "# *T*" in styled.splitlines()
    deep = md(book("T", [("c.xhtml", xhtml("<div>" * 250 + "<p>deep</p>" + "</div>" * 250))]))[1]
    assert deep == "# T\n\ndeep\n"


def test_shared_huge_stylesheet():
    css = "".join(f".c{i}{{font-weight:bold}}\n" for i in range(200_000))
    chapters = [(f"c{i}.xhtml", xhtml('<p class="c7">x</p>', '<link rel="stylesheet" href="s.css"/>'))
                for i in range(50)]
    out = md(book("T", chapters, extra=[("OEBPS/s.css", css)]))[1]
    assert out.count("**x**") == 50


SAMPLE = """# Quarterly Report

Revenue grew **strongly** in *every* region[^1].

## Details

- First item
- Second item

1. Alpha
2. Beta

| Region | Sales |
|--------|------:|
| North  | 120   |
| South  | 95    |

See [the site](https://example.com/q).

[^1]: Figures are unaudited.
"""


@pytest.fixture(scope="module")
def pandoc_book(tmp_path_factory):
    if shutil.which("pandoc") is None:
        pytest.skip("pandoc not installed")
    folder = tmp_path_factory.mktemp("pandoc")
    (folder / "in.md").write_text(SAMPLE)
    subprocess.run(["pandoc", "in.md", "-o", "out.epub", "--metadata", "title=Sample Book"], cwd=folder, check=True)
    return (folder / "out.epub").read_bytes()


def test_pandoc_book(pandoc_book):
    out = md(pandoc_book)[1]
    assert out.startswith("# Sample Book\n\n")
    lines = out.splitlines()
    for line in ("# Quarterly Report", "## Details", "- First item", "1. Alpha", "| North | 120 |",
                 "See [the site](https://example.com/q)."):
        assert line in lines, (line, out)
    k = lines.index("| Region | Sales |")
    assert lines[k + 1] == "| --- | --- |"
    assert "Revenue grew **strongly** in *every* region" in out
    assert "Figures are unaudited." in kd.to_text(data=pandoc_book, format="epub")[1]


def html_pages():
    folder = FIXTURES / "html"
    if not folder.is_dir():
        pytest.skip("fixtures not present")
    return sorted(p for p in folder.iterdir() if p.is_file())


def test_real_web_pages_as_chapters():
    pages = html_pages()
    assert len(pages) == 33
    data = book("Pages", [(f"p{i}.xhtml", p.read_bytes()) for i, p in enumerate(pages)])
    try:
        md(data)
    except ValueError as e:
        assert str(e).startswith(ERRORS), str(e)


CHILD = r"""
import io, random, sys, time, zipfile
import _krel_documents as kd
errors = %r
seeds = [open(p, "rb").read() for p in sys.argv[1:]]
rng = random.Random(61)
worst = 0.0
for _ in range(1000):
    data = rng.choice(seeds)
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    targets = [k for k, (n, b) in enumerate(entries)
               if b and (n.endswith((".xhtml", ".opf", ".css")) or n == "META-INF/container.xml")]
    k = rng.choice(targets)
    body = bytearray(entries[k][1])
    for _ in range(rng.randint(1, 8)):
        body[rng.randrange(len(body))] = rng.randrange(256)
    entries[k] = (entries[k][0], bytes(body))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, b in entries:
            z.writestr(name, b)
    start = time.monotonic()
    try:
        kd.to_markdown(data=buf.getvalue(), format="epub")
    except ValueError as e:
        assert str(e).startswith(errors), str(e)
    worst = max(worst, time.monotonic() - start)
peak = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:"))
print(peak, worst)
""" % (ERRORS,)


def test_mutated_books_never_crash(tmp_path, pandoc_book):
    seeds = [pandoc_book,
             book("T", [("a.xhtml", xhtml('<h1 id="x">A</h1><ol start="3"><li>i</li></ol>'
                                          '<table><tr><th>h</th></tr><tr><td rowspan="0">d</td></tr></table>',
                                          '<link rel="stylesheet" href="s.css"/>')),
                        ("b.xhtml", xhtml('<p><a href="a.xhtml#x">back</a><img src="p.png" alt="p"/></p>'))],
                  extra=[("OEBPS/s.css", ".x{font-weight:bold}"), ("OEBPS/p.png", b"\x89PNG")])]
    paths = []
    for i, s in enumerate(seeds):
        paths.append(tmp_path / f"seed{i}.epub")
        paths[-1].write_bytes(s)
    out = subprocess.run([sys.executable, "-c", CHILD, *map(str, paths)], capture_output=True, text=True, check=True,
                         timeout=900)
    peak_kib, worst = out.stdout.split()
    assert int(peak_kib) < 1 << 20  # 1 GiB
    print(f"slowest call {float(worst):.3f} s")
