#!/usr/bin/env python3
"""Whole-document HTML and plain text beside pdftotext (poppler-utils) and
python3-fitz's page.get_text() / get_text("html"), same files, same run.

Input: every PDF of the shared fixtures (005 opened with its password by
both sides). Ours: build/bench/bench_pdf_text_html, which opens each file
and asks to_html_all or to_plain_text_all of it (open included). Peers:
pdftotext of the whole file to /dev/null (one process per file), and fitz
opening the file and calling get_text() or get_text("html") on every page.
Figures are milliseconds per page summed over the files, each file timed
best of BENCH_ROUNDS (default 5), ours and the peers taking turns.
Targets: plain text at or below the fastest peer; HTML at most 0.5 x fitz's
HTML time.

Run: /usr/bin/python3 bench/pdf_text_html.py   (after building)
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_text_html")

from fixture_docs import PASSWORD, fixture_files  # noqa: E402
from interleaved import best_of  # noqa: E402

try:
    import fitz
except ImportError:
    fitz = None


def ours(mode, files, rounds):
    """(pages, seconds, bytes) per file from the helper."""
    out = subprocess.check_output([HELPER, mode, str(rounds)] + files, text=True).splitlines()
    rows = [line.split() for line in out]
    return [(int(r[0]), float(r[1]), int(r[2])) for r in rows]


def fitz_file(path, *text_args):
    try:
        doc = fitz.open(path)
        if doc.needs_pass:
            doc.authenticate(PASSWORD)
        for page in doc:
            page.get_text(*text_args)
        doc.close()
    except Exception:
        pass


def pdftotext_file(path):
    subprocess.run(["pdftotext", "-q", "-upw", PASSWORD, path, "/dev/null"])


def report(label, our_rows, peers, pages, target_text):
    our_total = sum(r[1] for r in our_rows)
    print("%s: %d files, %d pages, %.1f KB of output" % (label, len(our_rows), pages,
                                                      sum(r[2] for r in our_rows) / 1024))
    print("  ours       %8.3f ms/page" % (1000 * our_total / pages))
    for name, t in peers:
        print("  %-10s %8.3f ms/page" % (name, 1000 * t / pages))
    return our_total


def main():
    if not os.path.exists(HELPER):
        sys.exit("build first: %s missing" % HELPER)
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    files = fixture_files()
    if not files:
        sys.exit("no fixtures")

    html_rows = ours("html", files, rounds)
    pages = sum(r[0] for r in html_rows)
    peers = []
    if fitz is not None:
        peers.append(("fitz html", sum(best_of(rounds, lambda f=f: fitz_file(f, "html")) for f in files)))
    total = report("HTML", html_rows, peers, pages, "")
    if peers:
        print("  ours / fitz html  %.2f  (target 0.5 or less)" % (total / peers[0][1]))
    else:
        print("  PyMuPDF missing (apt-get install python3-fitz); no peer figure")

    text_rows = ours("text", files, rounds)
    peers = []
    if shutil.which("pdftotext"):
        peers.append(("pdftotext", sum(best_of(rounds, lambda f=f: pdftotext_file(f)) for f in files)))
    if fitz is not None:
        peers.append(("fitz text", sum(best_of(rounds, lambda f=f: fitz_file(f)) for f in files)))
    total = report("plain text", text_rows, peers, pages, "")
    if peers:
        print("  ours / fastest peer  %.2f  (target 1.0 or less)" % (total / min(t for _, t in peers)))


if __name__ == "__main__":
    main()
