#!/usr/bin/env python3
"""pdf_page_count over every PDF fixture, in one process, against pdfinfo's
page count (poppler-utils) on the same files. pdfinfo runs as one process
per file, as a caller of it would; both totals and their ratio are printed
(above 1: we are faster).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/pdf_page_count.py
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts).
"""
import os
import re
import shutil
import subprocess
import sys
import time

import _krel_documents as D

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "shared", "fixtures", "pdf")
PASSWORDS = {"005-libreoffice-writer-password_libreoffice-writer-password.pdf": "openpassword"}


def ours(files):
    counts = {}
    start = time.perf_counter()
    for f in files:
        name = os.path.basename(f)
        counts[name] = D.pdf_page_count(path=f, password=PASSWORDS.get(name))
    return time.perf_counter() - start, counts


def pdfinfo(files):
    counts = {}
    start = time.perf_counter()
    for f in files:
        name = os.path.basename(f)
        args = ["pdfinfo"] + (["-upw", PASSWORDS[name]] if name in PASSWORDS else []) + [f]
        out = subprocess.run(args, capture_output=True, text=True, errors="replace").stdout
        m = re.search(r"^Pages:\s+(\d+)", out, re.M)
        counts[name] = int(m.group(1)) if m else None
    return time.perf_counter() - start, counts


def main():
    if not shutil.which("pdfinfo"):
        sys.exit("pdfinfo not found (apt-get install poppler-utils)")
    files = sorted(os.path.join(FIXTURES, n) for n in os.listdir(FIXTURES) if n.endswith(".pdf"))
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    best_ours = min(ours(files)[0] for _ in range(rounds))
    best_peer = min(pdfinfo(files)[0] for _ in range(rounds))
    _, a = ours(files)
    _, b = pdfinfo(files)
    differ = {n: (a[n], b[n]) for n in a if a[n] != b[n]}
    n = len(files)
    print(f"{n} files: pdf_page_count {best_ours * 1e3:.1f} ms ({best_ours / n * 1e3:.2f} ms/file), "
          f"pdfinfo {best_peer * 1e3:.1f} ms ({best_peer / n * 1e3:.2f} ms/file), ratio {best_peer / best_ours:.1f}x")
    if differ:
        print("counts that differ (ours, pdfinfo):", differ)


if __name__ == "__main__":
    main()
