#!/usr/bin/env python3
"""DOCX to Markdown beside pandoc and python-docx, in one run.

Documents: the 27 Word files of ../shared/fixtures/office plus one DOCX per
page of ../shared/fixtures/html, written by pandoc (HTML to Markdown to
DOCX, with a Lua filter that drops images so that pandoc fetches nothing).

- ours: `_krel_documents.to_markdown(data=..., format="docx")` on bytes in
  memory;
- pandoc: `pandoc -f docx -t gfm` on each file (its whole command);
- python-docx: open each document and collect its paragraph and table
  texts, in this process.

Prints each side's total time (the best round of at least BENCH_ROUNDS
rounds, default 3, that together last at least BENCH_SECONDS, default 2),
MB/s of uncompressed XML, and our speed-up against each peer (targets: 10x
python-docx, 3x pandoc). Files a side cannot read still count their time.

Needs: pandoc and python3-docx (apt-get install pandoc python3-docx; the
benchmark only, not the build).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/docx_to_markdown.py
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "shared", "fixtures")
DROP_IMAGES = "function Image(el) return {} end\n"


def xml_bytes(data):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return sum(i.file_size for i in z.infolist() if i.filename.endswith((".xml", ".rels")))
    except (zipfile.BadZipFile, ValueError, OSError):
        return 0


def pandoc_docx_from_html(tmp):
    html_dir = os.path.join(FIXTURES, "html")
    lua = os.path.join(tmp, "drop.lua")
    with open(lua, "w") as f:
        f.write(DROP_IMAGES)
    paths = []
    for name in sorted(os.listdir(html_dir)):
        src = os.path.join(html_dir, name)
        md = os.path.join(tmp, name + ".md")
        out = os.path.join(tmp, name + ".docx")
        subprocess.run(["pandoc", "-f", "html", "-t", "markdown", "--lua-filter", lua, "-o", md, src],
                       check=True, capture_output=True)
        subprocess.run(["pandoc", "-f", "markdown", "-t", "docx", "--lua-filter", lua, "-o", out, md],
                       check=True, capture_output=True)
        paths.append(out)
    return paths


def ours(kd, docs):
    for _, data in docs:
        try:
            kd.to_markdown(data=data, format="docx")
        except ValueError:
            pass


def pandoc(docs):
    for path, _ in docs:
        subprocess.run(["pandoc", "-f", "docx", "-t", "gfm", path], capture_output=True)


def python_docx(docx_module, docs):
    for _, data in docs:
        try:
            d = docx_module.Document(io.BytesIO(data))
        except Exception:  # broken archives
            continue
        texts = [p.text for p in d.paragraphs]
        for t in d.tables:
            for row in t.rows:
                texts.extend(cell.text for cell in row.cells)


def best(run, rounds, seconds):
    """The best of at least `rounds` rounds that together take at least
    `seconds`: every side gets the same time to show its unloaded speed, so
    a short side is not judged on three samples of a loaded machine."""
    times = []
    while len(times) < rounds or sum(times) < seconds:
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    try:
        import _krel_documents as kd
    except ImportError as e:
        sys.exit(f"missing: {e} (build the tree and set PYTHONPATH=build/python)")
    try:
        import docx as docx_module
    except ImportError:
        sys.exit("missing Debian package: python3-docx")
    if not shutil.which("pandoc"):
        sys.exit("missing Debian package: pandoc")
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    seconds = float(os.environ.get("BENCH_SECONDS", "2"))
    office = os.path.join(FIXTURES, "office")
    with tempfile.TemporaryDirectory() as tmp:
        paths = sorted(os.path.join(office, n) for n in os.listdir(office) if n.endswith(".docx"))
        paths += pandoc_docx_from_html(tmp)
        docs = [(p, open(p, "rb").read()) for p in paths]
        xml_mb = sum(xml_bytes(d) for _, d in docs) / 1e6
        t_ours = best(lambda: ours(kd, docs), rounds, seconds)
        t_pandoc = best(lambda: pandoc(docs), rounds, seconds)
        t_pydocx = best(lambda: python_docx(docx_module, docs), rounds, seconds)
    print(f"{len(docs)} documents, {xml_mb:.1f} MB of uncompressed XML")
    for name, t in (("ours (to_markdown)", t_ours), ("pandoc -f docx -t gfm", t_pandoc),
                    ("python-docx (paragraph and table texts)", t_pydocx)):
        print(f"  {name:42} {t * 1000:9.1f} ms  {xml_mb / t:8.1f} MB/s")
    print(f"speed-up vs pandoc:      {t_pandoc / t_ours:6.1f}x (target 3x)")
    print(f"speed-up vs python-docx: {t_pydocx / t_ours:6.1f}x (target 10x)")


if __name__ == "__main__":
    main()
