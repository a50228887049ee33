"""Block structure of HTML pages through _krel_documents: lists, tables,
block quotes and containers, figures, forms and media."""
import pytest

import _krel_documents as D
from conftest import FIXTURES

HTML_DIR = FIXTURES / "html"


def md(data):
    return D.to_markdown(data=data, format="html")[1]


@pytest.mark.parametrize("data, expected", [
    (b"<ol start='3'><li>a</li><li>b</li></ol>", "3. a\n4. b\n"),
    (b"<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n  * b\n"),
    (b"<ul><li><input type=checkbox checked> done</li></ul>", "- [x] done\n"),
    (b"<dl><dt>t</dt><dd>d</dd></dl>", "t\nd\n"),
    (b"<p>a</p><blockquote>b</blockquote>", "a\n> b\n"),
    (b"<p>a</p><hr><p>b</p>", "a\n\n---\n\nb\n"),
    (b"<details><summary>More</summary><p>Body</p></details>", "**More**\n\nBody\n"),
    (b'<figure><img src="a.png" alt="A"><figcaption>A cat</figcaption></figure>', "![A](a.png)\n\n*A cat*\n"),
    (b'<video src="movie.mp4">Your browser cannot play this.</video>',
     "[movie.mp4](movie.mp4)\n\nYour browser cannot play this.\n"),
    (b'<blockquote cite="http://a.b/c d>e">q</blockquote>', "> q\n\n\u2014 <http://a.b/c%20d%3Ee>\n"),
    (b"<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2|3</td></tr></table>",
     "| a | b    |\n| --- | ---- |\n| 1 | 2\\|3 |\n"),
])
def test_block_rows(data, expected):
    assert md(data) == expected


def test_code_in_a_cell_escapes_its_pipe():
    out = md(b"<table><tr><th>h</th></tr><tr><td><code>x|y</code></td></tr></table>")
    assert "`x\\|y`" in out


def test_padded_table_amplification_is_bounded():
    page = b"<table><tr><td colspan=1000>x</td></tr>" + b"<tr></tr>" * 100_000 + b"</table>"
    assert len(page) < 1_000_000
    out = md(page)
    assert len(out.encode()) < 2 * 1024 * 1024
    assert "x" in out


def test_deeply_nested_lists_convert():
    out = md(b"<ul><li>" * 100_000 + b"x")
    assert out.startswith("- ")


def test_embedded_video_page_links_the_iframe():
    out = D.to_markdown(path=str(HTML_DIR / "readability-embedded-videos.html"))[1]
    line = "[https://www.youtube.com/embed/LtOGa5M8AuU](https://www.youtube.com/embed/LtOGa5M8AuU)"
    assert line in out.splitlines()


def test_wikipedia_page_has_tables_and_lists():
    out = D.to_markdown(path=str(HTML_DIR / "readability-wikipedia-2.html"))[1]
    assert "\n- " in out
    assert "| --- |" in out or "| ---" in out
