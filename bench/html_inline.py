#!/usr/bin/env python3
"""Inline-heavy HTML to Markdown through _krel_documents.to_markdown(data=...,
format="html"): two saved pages dense with links (readability-clean-links,
readability-wikipedia-2) and a generated, well-formed 10 MB page of
paragraphs full of links, images, emphasis, code and other phrasing
elements (it takes no markup repair), beside turndown on the same pages in
the same run. Prints MB/s per page and overall, and our speed over
turndown's.

Run: /usr/bin/python3 bench/html_inline.py  (after building)
Peer: turndown, installed by the script into a scratch folder
(BENCH_SCRATCH, default /tmp/krel-bench-turndown).
"""
import pathlib
import sys

from turndown_peer import compare_pages

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
sys.path.insert(0, str(ROOT / "build" / "python"))
PAGES = ["readability-clean-links.html", "readability-wikipedia-2.html"]
GENERATED = "generated-inline-10mb.html"
RUNS = 5



def generated_page(target=10 * 1024 * 1024):
    para = (
        '<p>Intro <a href="https://example.org/a/{i}" title="Item {i}">link {i}</a>, '
        '<em>emphasis</em> and <strong>strong <b>nested</b></strong> text with '
        '<img src="/img/{i}.png" alt="picture {i}"> and '
        '<img src="data:image/gif;base64,R0lG" data-src="/lazy/{i}.jpg" alt="lazy"> then '
        '<code>x = {i}</code>, <kbd>Ctrl</kbd>+<kbd>C</kbd>, H<sub>2</sub>O, '
        '<mark>marked</mark>, <del>old</del> <ins>new</ins>, <abbr title="HyperText">HTML</abbr>, '
        '<a href="/path with space/{i}">spaced</a> and <a href="mailto:a{i}@b.org">a{i}@b.org</a>.</p>\n'
    )
    parts = ["<!DOCTYPE html><html><head><title>Inline</title></head><body>\n"]
    size = len(parts[0])
    i = 0
    while size < target:
        chunk = para.format(i=i)
        parts.append(chunk)
        size += len(chunk)
        i += 1
    parts.append("</body></html>\n")
    return "".join(parts).encode()


def main():
    import _krel_documents as D
    pages = [(name, (FIXTURES / name).read_bytes()) for name in PAGES]
    pages.append((GENERATED, generated_page()))
    compare_pages(pages, lambda data: D.to_markdown(data=data, format="html"), RUNS,
                  "at least 100 MB/s and 10x turndown")


if __name__ == "__main__":
    main()
