#!/usr/bin/env python3
"""Plain text of every page beside pdftotext (poppler-utils), python3-fitz's
page.get_text() and python3-pdfminer's extract_text, same files, same run.

Two inputs: every PDF of the shared fixtures, and a generated 500-page
two-column document (Helvetica, 2 x 48 lines a page). Ours:
build/bench/bench_pdf_page_text (opens the file and asks extract_text for
every page). Peers: pdftotext of the whole file to /dev/null (one process
per file), fitz opening the file and calling get_text() on every page, and
pdfminer.high_level.extract_text of the file. Figures are milliseconds per
page, best of BENCH_ROUNDS (default 3; pdfminer runs once), ours, fitz and
pdfminer each in BENCH_PROCESSES fresh processes (default 3; the best counts),
as pdftotext is a fresh process every round. Targets: half the faster of
pdftotext and fitz or less; pdfminer / ours 20 or more.

Run: /usr/bin/python3 bench/pdf_page_text.py   (after building)
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_page_text")
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")

from fixture_docs import fitz_read_pages  # noqa: E402
from fresh_processes import best_call, best_run  # noqa: E402
from interleaved import best_of  # noqa: E402

try:
    import fitz
except ImportError:
    fitz = None
try:
    from pdfminer.high_level import extract_text as pdfminer_text
except ImportError:
    pdfminer_text = None

WORDS = ("lorem ipsum dolor sit amet consetetur sadipscing elitr sed diam nonumy eirmod tempor invidunt ut "
         "labore et dolore magna aliquyam erat voluptua at vero eos et accusam justo duo dolores").split()


def build_two_columns(path, pages=500, lines=48):
    objects = []
    kids = []
    font_id = 3
    objects.append(b"<< /Type /Catalog /Pages 2 0 R >>")
    objects.append(None)  # pages node, filled below
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for p in range(pages):
        parts = []
        for col, x in enumerate((56, 320)):
            for i in range(lines):
                words = " ".join(WORDS[(p * 7 + col * 13 + i * 5 + k) % len(WORDS)] for k in range(6))
                parts.append("BT /F1 10 Tf %d %d Td (%s) Tj ET" % (x, 760 - 14 * i, words))
        content = "\n".join(parts).encode()
        content_id = len(objects) + 1
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        page_id = len(objects) + 1
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                       b"/Contents %d 0 R >>" % (font_id, content_id))
        kids.append(page_id)
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def pdfminer_file(path):
    try:
        pdfminer_text(path)
    except Exception:
        pass


def fitz_seconds(files, rounds):
    return sum(best_of(rounds, lambda f=f: fitz_read_pages(f)) for f in files)


def pdfminer_seconds(files):
    return sum(best_of(1, lambda f=f: pdfminer_file(f)) for f in files)


def measure(label, files, rounds):
    lines, _ = best_run([HELPER, str(rounds)] + files,
                        lambda out: [[float(x) for x in l.split()] for l in out.splitlines()])
    pages = int(sum(l[0] for l in lines))
    ours = sum(l[1] for l in lines)
    spans = sum(l[3] for l in lines)
    if pages == 0:
        return
    print("%s: %d files, %d pages" % (label, len(files), pages))
    print("  ours       %8.3f ms/page  (of which finished spans %.3f)" % (1000 * ours / pages, 1000 * spans / pages))
    peers = []
    if shutil.which("pdftotext"):
        t = sum(best_of(rounds, lambda f=f: subprocess.run(["pdftotext", "-q", f, "/dev/null"])) for f in files)
        peers.append(t)
        print("  pdftotext  %8.3f ms/page  (one process per file)" % (1000 * t / pages))
    if fitz is not None:
        t = best_call("pdf_page_text", "fitz_seconds", files, rounds)
        peers.append(t)
        print("  fitz       %8.3f ms/page  (get_text)" % (1000 * t / pages))
    if peers:
        print("  ours / faster of pdftotext and fitz  %.2f  (target 0.5 or less)" % (ours / min(peers)))
    if pdfminer_text is not None:
        t = best_call("pdf_page_text", "pdfminer_seconds", files)
        print("  pdfminer   %8.3f ms/page" % (1000 * t / pages))
        print("  pdfminer / ours  %.1f  (target 20 or more)" % (t / ours))


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    fixtures = sorted(glob.glob(os.path.join(FIXTURES, "*.pdf")))
    if fixtures:
        measure("fixture pages", fixtures, rounds)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "two_columns_500.pdf")
        build_two_columns(path)
        measure("generated two-column document", [path], rounds)


if __name__ == "__main__":
    main()
