"""Inline elements of HTML pages through _krel_documents: links, images,
emphasis, code and the other phrasing elements."""
import pytest

import _krel_documents as D
from conftest import FIXTURES

HTML_DIR = FIXTURES / "html"


def md(data):
    return D.to_markdown(data=data, format="html")[1]


@pytest.mark.parametrize("data, expected", [
    (b"<p>Hello <b>world</b></p>", "Hello **world**\n"),
    (b"<p>See <a href='https://x.org'>https://x.org</a> and <a href='/a b'>c</a></p>",
     "See <https://x.org> and [c](</a b>)\n"),
    (b'<p><a href="https://x.org">https://x.org</a> and more</p>', "<https://x.org> and more\n"),
    (b'<p><img src="a.png" alt="A"> text</p>', "![A](a.png) text\n"),
    (b'<a href="/h"><h2>Title</h2></a>', "## [Title](/h)\n"),
    (b"<p><kbd>Ctrl</kbd>+<kbd>C</kbd></p>", "`Ctrl`+`C`\n"),
    (b"<p>H<sub>2</sub>O</p>", "H2O\n"),
    (b"<p><mark>x</mark> <del>old</del></p>", "==x== ~~old~~\n"),
    (b"<pre><code class='language-py'>x = 1\n</code></pre>", "```py\nx = 1\n```\n"),
    (b"<p><kbd>a`b</kbd></p>", "``a`b``\n"),
    (b"<p><em>x</em> and <code>y*</code></p>", "*x* and `y*`\n"),
    (b"<p><img data-src='lazy.png' src='data:image/gif;base64,R0lGOD' alt='L'></p>", "![L](lazy.png)\n"),
])
def test_inline_rows(data, expected):
    assert md(data) == expected


def test_mathml_comment_cannot_be_closed_from_inside():
    out = md(b'<math><mi title="--><img src=x onerror=alert(1)>">x</mi></math>')
    assert out.count("-->") == 1
    assert out.endswith("--> x\n")


def test_base_url_page_keeps_relative_links_and_images():
    out = md((HTML_DIR / "readability-base-url.html").read_bytes())
    lines = out.splitlines()
    assert "[link](foo/bar/baz.html)" in lines
    assert "![](foo/bar/baz.png)" in lines


def test_every_page_keeps_its_links_well_formed():
    for page in sorted(HTML_DIR.glob("*.html")):
        out = md(page.read_bytes())
        assert out.endswith("\n") or out == "", page.name
        # No conversion leaves an open image or link bracket pair at a line end.
        assert "](\n" not in out, page.name
