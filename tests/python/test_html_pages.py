"""The HTML lane on the saved web pages: pinned text from each page, the
same Markdown by path and by sniffed bytes, the same Markdown on many
threads, and bounded memory over all of them."""
import re
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import _krel_documents as D
from conftest import child_report, FIXTURES

HTML_DIR = FIXTURES / "html"
PAGES = sorted(HTML_DIR.glob("*.html"))
pytestmark = pytest.mark.skipif(not PAGES, reason="no fixture pages")


def markdown(name):
    fmt, text = D.to_markdown(path=str(HTML_DIR / name))
    assert fmt == "html"
    return text


def collapsed(text):
    return re.sub(r"\s+", " ", text)


def test_unescaped_entities_page():
    page = str(HTML_DIR / "readability-005-unescape-html-entities.html")
    assert D.to_markdown(path=page) == ("html", "Test\n")
    fmt, text = D.to_text(path=page)
    assert fmt == "html" and text.strip() == "Test"


@pytest.mark.parametrize("name, lines", [
    ("readability-base-url.html", ["# Lorem", "[link](foo/bar/baz.html)", "[link](#foo)",
                                   "[link](https://test/foo/bar/baz.html)", "![](/foo/bar/baz.png)", "## Foo"]),
    ("readability-embedded-videos.html",
     ["[https://www.youtube-nocookie.com/embed/LtOGa5M8AuU](https://www.youtube-nocookie.com/embed/LtOGa5M8AuU)",
      "## Videos"]),
    ("readability-comment-inside-script-parsing.html", ["# Lorem", "## Foo"]),
    ("readability-style-tags-removal.html", ["# Lorem"]),
    ("readability-replace-font-tags.html", ["# Lorem"]),
    ("readability-rtl-3.html", ["Lorem ipsum dolor sit amet."]),
])
def test_pinned_lines(name, lines):
    have = markdown(name).split("\n")
    for line in lines:
        assert line in have, (name, line)


@pytest.mark.parametrize("name, absent", [
    ("readability-comment-inside-script-parsing.html", ["-->", "Silly test", "foo.js"]),
    ("readability-style-tags-removal.html", ["font-weight", "font face"]),
    ("readability-replace-font-tags.html", ["font-weight", "font face"]),
])
def test_script_style_and_font_leftovers_are_gone(name, absent):
    text = markdown(name)
    for word in absent:
        assert word not in text, (name, word)
    if "comment" not in name:
        assert "Lorem ipsum dolor sit amet, consectetur adipisicing elit" in collapsed(text)


def test_extra_paragraphs_page_has_seven_blocks():
    blocks = [b for b in markdown("readability-remove-extra-paragraphs.html").split("\n\n") if b.strip()]
    assert len(blocks) == 7, blocks
    assert blocks[0] == "# Lorem" and blocks[4] == "## Foo"
    assert not any(b.startswith("#") for b in blocks[1:4] + blocks[5:])


@pytest.mark.parametrize("name, sentence", [
    ("readability-nytimes-1.html", "Sudan is one of the poorest, most isolated and most violent countries in Africa"),
    ("readability-wikipedia-2.html", "The table below lists climate normals for the warmest and coldest months in "
                                     "New Zealand's six largest cities."),
    ("readability-qq.html", "这款产品具有极其重要的意义，因为这意味着未来的人工智能技术可能不需要人类来教它就能回答人类提出的问题。"),
    ("readability-heise.html", "Update 5.3 des Passwortmanagers liefert auch noch weitere Verbesserungen."),
    ("readability-mozilla-1.html", "Make Firefox match your style."),
    ("readability-iab-1.html", "We messed up. As technologists, tasked with delivering content and services to "
                               "users, we lost track of the user experience."),
])
def test_pinned_sentences(name, sentence):
    assert sentence in collapsed(markdown(name))


def test_same_markdown_on_eight_threads():
    datas = [p.read_bytes() for p in PAGES]
    expected = [D.to_markdown(data=d) for d in datas]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(2):
            assert list(pool.map(lambda d: D.to_markdown(data=d), datas)) == expected


# Every page by path and by bytes in a child process whose peak resident
# size is read at the end; the test runner's timeout is the hang guard.
CHILD = r"""
import json, sys
import _krel_documents as D
out = {"pages": 0, "mismatch": []}
for p in sys.argv[1:]:
    by_path = D.to_markdown(path=p)
    by_data = D.to_markdown(data=open(p, "rb").read())
    if by_path != by_data or by_path[0] != "html" or not by_path[1]:
        out["mismatch"].append(p)
    fmt, text = D.to_text(path=p)
    if fmt != "html" or not isinstance(text, str):
        out["mismatch"].append(p)
    out["pages"] += 1
with open("/proc/self/status") as f:
    for line in f:
        if line.startswith("VmHWM:"):
            out["peak_rss"] = int(line.split()[1]) * 1024
print(json.dumps(out))
"""


def test_every_page_by_path_and_by_data_in_bounded_memory():
    r = child_report(CHILD, *PAGES)
    assert r["pages"] == len(PAGES) == 33
    assert r["mismatch"] == []
    if sys.platform.startswith("linux"):
        assert r["peak_rss"] < 512 << 20, r


def test_lane_writes_no_front_matter_and_no_reflow():
    page = b"<html><head><title>T</title><meta name='x' content='y'></head><body><p>" + b"word " * 40 + b"</p></body></html>"
    fmt, text = D.to_markdown(data=page, format="html")
    assert fmt == "html"
    assert text == ("word " * 40).strip() + "\n"
