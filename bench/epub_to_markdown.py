#!/usr/bin/env python3
"""EPUB to Markdown through _krel_documents.to_markdown(data=..., format="epub")
over books that pandoc writes from the 33 saved web pages of the shared
fixtures (each page to Markdown with a Lua filter that drops images, then
to EPUB), beside `pandoc -f epub -t gfm` on the same books and
python3-html2text over each book's chapter XHTML (read with zipfile), in
the same run. Prints MB/s of chapter XHTML for each and the ratios
(targets: at least 3x pandoc and 10x html2text).

Run: /usr/bin/python3 bench/epub_to_markdown.py  (after building)
Peers: Debian's pandoc and python3-html2text
(apt-get install pandoc python3-html2text).
"""
import io
import pathlib
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
sys.path.insert(0, str(ROOT / "build" / "python"))
RUNS = 5

DROP_IMAGES = "function Image(el) return {} end\n"


def write_books(folder):
    lua = folder / "drop_images.lua"
    lua.write_text(DROP_IMAGES)
    books = []
    for i, page in enumerate(sorted(p for p in FIXTURES.iterdir() if p.is_file())):
        md = folder / f"p{i}.md"
        epub = folder / f"p{i}.epub"
        subprocess.run(["pandoc", "-f", "html", "-t", "markdown", "--lua-filter", str(lua), str(page), "-o", str(md)],
                       check=True, capture_output=True)
        subprocess.run(["pandoc", str(md), "-o", str(epub), "--metadata", f"title=Page {i}"], check=True,
                       capture_output=True)
        books.append(epub)
    return books


def chapters(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return [z.read(n).decode("utf-8", "replace") for n in z.namelist()
                if n.endswith(".xhtml") and not n.endswith("nav.xhtml")]


def best_total(fn, items, runs):
    best = [float("inf")] * len(items)
    for _ in range(runs):
        for k, item in enumerate(items):
            t0 = time.perf_counter()
            fn(item)
            best[k] = min(best[k], time.perf_counter() - t0)
    return sum(best)


def main():
    import html2text
    import _krel_documents as kd

    with tempfile.TemporaryDirectory() as tmp:
        paths = write_books(pathlib.Path(tmp))
        books = [p.read_bytes() for p in paths]
        chapter_texts = [chapters(b) for b in books]
        size = sum(len(t.encode()) for texts in chapter_texts for t in texts)

        ours = best_total(lambda b: kd.to_markdown(data=b, format="epub"), books, RUNS)
        pandoc = best_total(lambda p: subprocess.run(["pandoc", "-f", "epub", "-t", "gfm", str(p)], check=True,
                                                     capture_output=True), paths, 1)

        def h2t(texts):
            for t in texts:
                html2text.HTML2Text().handle(t)

        peer = best_total(h2t, chapter_texts, 2)

    mb = size / 1e6
    print(f"{len(books)} books, {mb:.2f} MB of chapter XHTML")
    print(f"dovrel     {mb / ours:9.2f} MB/s")
    print(f"pandoc     {mb / pandoc:9.2f} MB/s   ratio {pandoc / ours:7.1f}x (target >= 3x)")
    print(f"html2text  {mb / peer:9.2f} MB/s   ratio {peer / ours:7.1f}x (target >= 10x)")


if __name__ == "__main__":
    main()
