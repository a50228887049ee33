#!/usr/bin/env python3
"""Block-heavy HTML to Markdown through _krel_documents.to_markdown(data=...,
format="html"): a generated, well-formed page of 2,000 data tables (20 rows
x 8 columns, about 10 MB), a generated page of nested lists (about 10 MB),
both taking no markup repair, and readability-wikipedia-2.html, beside
turndown on the same pages in the same run. Prints MB/s per page and
overall, and our speed over turndown's.

Run: /usr/bin/python3 bench/html_blocks.py  (after building)
Peer: turndown, installed by the script into a scratch folder
(BENCH_SCRATCH, default /tmp/krel-bench-turndown).
"""
import pathlib
import sys

from turndown_peer import compare_pages

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
sys.path.insert(0, str(ROOT / "build" / "python"))
PAGES = ["readability-wikipedia-2.html"]
TABLES = "generated-tables-10mb.html"
LISTS = "generated-lists-10mb.html"
RUNS = 5



def table_page(tables=2000, rows=20, columns=8):
    parts = ["<!DOCTYPE html><html><head><title>Tables</title></head><body>\n"]
    for t in range(tables):
        parts.append(f"<h2>Table {t}</h2>\n<table><thead><tr>")
        parts.extend(f"<th>Column {c}</th>" for c in range(columns))
        parts.append("</tr></thead><tbody>\n")
        for r in range(rows - 1):
            parts.append("<tr>")
            parts.extend(f"<td>cell {t}.{r}.{c} value</td>" for c in range(columns))
            parts.append("</tr>\n")
        parts.append("</tbody></table>\n")
    parts.append("</body></html>\n")
    return "".join(parts).encode()


def list_page(target=10 * 1024 * 1024):
    block = (
        "<ul><li>Item {i} with <a href='/a/{i}'>a link</a>"
        "<ol><li>first {i}</li><li>second {i}<ul><li>deep {i}</li><li>deeper {i}</li></ul></li>"
        "<li><p>loose {i}</p></li></ol></li>"
        "<li><input type=checkbox checked> task {i}</li><li>plain {i}</li></ul>\n"
        "<dl><dt>term {i}</dt><dd>description {i}</dd></dl>\n"
    )
    parts = ["<!DOCTYPE html><html><head><title>Lists</title></head><body>\n"]
    size = len(parts[0])
    i = 0
    while size < target:
        chunk = block.format(i=i)
        parts.append(chunk)
        size += len(chunk)
        i += 1
    parts.append("</body></html>\n")
    return "".join(parts).encode()


def main():
    import _krel_documents as D
    pages = [(name, (FIXTURES / name).read_bytes()) for name in PAGES]
    pages += [(TABLES, table_page()), (LISTS, list_page())]
    compare_pages(pages, lambda data: D.to_markdown(data=data, format="html"), RUNS,
                  "at least 100 MB/s and 10x turndown")


if __name__ == "__main__":
    main()
