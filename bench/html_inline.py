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
import tempfile
import time

from turndown_peer import run_turndown

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
sys.path.insert(0, str(ROOT / "build" / "python"))
PAGES = ["readability-clean-links.html", "readability-wikipedia-2.html"]
GENERATED = "generated-inline-10mb.html"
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
    with tempfile.TemporaryDirectory() as tmp:
        tmpdir = pathlib.Path(tmp)
        pages = []
        for name in PAGES:
            data = (FIXTURES / name).read_bytes()
            (tmpdir / name).write_bytes(data)
            pages.append((name, data))
        gen = generated_page()
        (tmpdir / GENERATED).write_bytes(gen)
        pages.append((GENERATED, gen))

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
