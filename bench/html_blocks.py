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
import tempfile
import time

from turndown_peer import run_turndown

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
sys.path.insert(0, str(ROOT / "build" / "python"))
PAGES = ["readability-wikipedia-2.html"]
TABLES = "generated-tables-10mb.html"
LISTS = "generated-lists-10mb.html"
RUNS = 5

TURNDOWN_JS = r"""
const fs = require('fs');
const path = require('path');
const TurndownService = require('turndown');
const dir = process.argv[2];
const names = fs.readdirSync(dir).filter(n => n.endsWith('.html')).sort();
const pages = names.map(n => fs.readFileSync(path.join(dir, n), 'utf8'));
const td = new TurndownService();
for (const p of pages) td.turndown(p);  // warm
const best = names.map(() => Infinity);
for (let r = 0; r < 3; r++) {
  pages.forEach((p, i) => {
    const t0 = process.hrtime.bigint();
    td.turndown(p);
    best[i] = Math.min(best[i], Number(process.hrtime.bigint() - t0) / 1e9);
  });
}
console.log(JSON.stringify(Object.fromEntries(names.map((n, i) => [n, best[i]]))));
"""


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
    with tempfile.TemporaryDirectory() as tmp:
        tmpdir = pathlib.Path(tmp)
        pages = []
        for name in PAGES:
            data = (FIXTURES / name).read_bytes()
            (tmpdir / name).write_bytes(data)
            pages.append((name, data))
        for name, data in ((TABLES, table_page()), (LISTS, list_page())):
            (tmpdir / name).write_bytes(data)
            pages.append((name, data))

        ours = {}
        for name, data in pages:
            D.to_markdown(data=data, format="html")  # warm
            best = float("inf")
            for _ in range(RUNS):
                t0 = time.perf_counter()
                D.to_markdown(data=data, format="html")
                best = min(best, time.perf_counter() - t0)
            ours[name] = best
        peer, why = run_turndown(TURNDOWN_JS, tmpdir)

    print(f"{'page':34} {'MB':>7} {'ours MB/s':>10} {'turndown MB/s':>14} {'ratio':>7}")
    total_mb = total_ours = total_peer = 0.0
    for name, data in pages:
        mb = len(data) / 1e6
        o = mb / ours[name]
        line = f"{name:34} {mb:7.2f} {o:10.1f}"
        if peer:
            t = mb / peer[name]
            line += f" {t:14.1f} {o / t:6.1f}x"
            total_peer += peer[name]
        print(line)
        total_mb += mb
        total_ours += ours[name]
    line = f"{'all pages':34} {total_mb:7.2f} {total_mb / total_ours:10.1f}"
    if peer:
        line += f" {total_mb / total_peer:14.1f} {total_peer / total_ours:6.1f}x"
    print(line)
    if not peer:
        print("turndown skipped:", why)
    print("targets: at least 100 MB/s and 10x turndown")


if __name__ == "__main__":
    main()
