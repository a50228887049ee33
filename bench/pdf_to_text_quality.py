#!/usr/bin/env python3
"""to_text on every PDF fixture beside two peers in the same run: PyMuPDF's
get_text() (python3-fitz, in process) and pdftotext (poppler-utils, one
process per file, as a caller would run it). Per file: the best time of each
side and the Levenshtein ratio (python3-levenshtein) of our text against
each peer's, white-space runs collapsed; then the totals.

Targets: our total time at or below the fastest peer's; a ratio against
fitz of at least 0.97 on the files where the two peers agree at 0.98 or more.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/pdf_to_text_quality.py
Rounds: BENCH_ROUNDS (default 3; the best round of each side counts).
"""
import os
import re
import shutil
import subprocess
import sys

import _krel_documents as D

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixture_docs import PASSWORD, fixture_files  # noqa: E402
from interleaved import best_of  # noqa: E402

AGREE = 0.98
TARGET = 0.97


def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


def ours(path):
    try:
        return D.to_text(path=path)[1]
    except ValueError:
        return D.to_text(path=path, password=PASSWORD)[1]


def fitz_text(fitz, path):
    try:
        doc = fitz.open(path)
        if doc.needs_pass:
            doc.authenticate(PASSWORD)
        out = "".join(page.get_text() for page in doc)
        doc.close()
        return out
    except Exception:
        return ""


def poppler_text(path):
    out = subprocess.run(["pdftotext", "-q", "-upw", PASSWORD, path, "-"], capture_output=True)
    return out.stdout.decode("utf-8", "replace")


def main():
    try:
        import fitz
        import Levenshtein
    except ImportError:
        sys.exit("needs python3-fitz and python3-levenshtein")
    if shutil.which("pdftotext") is None:
        sys.exit("needs pdftotext (poppler-utils)")
    fitz.TOOLS.mupdf_display_errors(False)
    rounds = int(os.environ.get("BENCH_ROUNDS", "3"))
    totals = {"ours": 0.0, "fitz": 0.0, "pdftotext": 0.0}
    agreeing, below = 0, []
    print(f"{'file':44} {'ours ms':>8} {'fitz ms':>8} {'p2t ms':>8}  {'vs fitz':>7} {'vs p2t':>7} {'peers':>7}")
    for path in fixture_files():
        name = os.path.basename(path)
        texts = {"ours": squeeze(ours(path)), "fitz": squeeze(fitz_text(fitz, path)),
                 "pdftotext": squeeze(poppler_text(path))}
        times = {
            "ours": best_of(rounds, lambda: ours(path)),
            "fitz": best_of(rounds, lambda: fitz_text(fitz, path)),
            "pdftotext": best_of(rounds, lambda: poppler_text(path)),
        }
        for k, v in times.items():
            totals[k] += v
        vs_fitz = Levenshtein.ratio(texts["ours"], texts["fitz"])
        vs_p2t = Levenshtein.ratio(texts["ours"], texts["pdftotext"])
        peers = Levenshtein.ratio(texts["fitz"], texts["pdftotext"])
        if peers >= AGREE:
            agreeing += 1
            if vs_fitz < TARGET:
                below.append((name, round(vs_fitz, 3)))
        print(f"{name[:44]:44} {times['ours'] * 1e3:8.2f} {times['fitz'] * 1e3:8.2f} {times['pdftotext'] * 1e3:8.2f}"
              f"  {vs_fitz:7.3f} {vs_p2t:7.3f} {peers:7.3f}")
    fastest = min(totals["fitz"], totals["pdftotext"])
    print(f"total: ours {totals['ours'] * 1e3:.1f} ms, fitz {totals['fitz'] * 1e3:.1f} ms, "
          f"pdftotext {totals['pdftotext'] * 1e3:.1f} ms; fastest peer / ours {fastest / totals['ours']:.2f}x "
          f"(target: at least 1.00x)")
    print(f"quality: {agreeing} files where the peers agree at {AGREE}; "
          f"{len(below)} of them below {TARGET} against fitz: {below}")


if __name__ == "__main__":
    main()
