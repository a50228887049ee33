#!/usr/bin/env python3
"""Text toolkit benchmarks over real text (the saved web pages of the shared
fixtures, repeated to BENCH_MB megabytes): our figure beside the standard
library's from the same run, as a ratio (theirs / ours in time: above 1
means we are faster).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/toolkit_text.py
"""
import html
import os
import pathlib
import re
import timeit
import unicodedata

import _krel
from interleaved import interleaved

FIXTURES = pathlib.Path(__file__).resolve().parents[2] / "shared" / "fixtures" / "html"


def best(fn, repeat=3):
    return min(timeit.repeat(fn, repeat=repeat, number=1))


def row(label, ours, theirs, spread=""):
    print(f"{label:<44} ours {ours * 1e3:9.1f} ms   peer {theirs * 1e3:9.1f} ms   speed-up {theirs / ours:7.1f}x{spread}")


def turns(label, ours_fn, peer_fn, repeat=5):
    """Ours and the peer in turns, with the range of the per-turn speed-ups."""
    ours, theirs, lo, hi = interleaved(ours_fn, peer_fn, repeat)
    row(label, ours, theirs, f"   (turns {lo:.1f}-{hi:.1f}x)")


def corpus(mb):
    pages = [p.read_text(encoding="utf-8", errors="replace") for p in sorted(FIXTURES.glob("*.html"))]
    page_text = "\n".join(pages)
    target = mb * 1024 * 1024
    reps = target // len(page_text.encode()) + 1
    return (page_text * reps)[:target]


_TAG = re.compile(r"<[^>]*>")
_CR = re.compile(r"\r\n?")
_TRAIL = re.compile(r"[ \t]+\n")
_BLANKS = re.compile(r"\n{3,}")


def py_normalize(text):
    # The same clean-up written with the standard library.
    t = unicodedata.normalize("NFC", text)
    t = _CR.sub("\n", t)
    t = _TRAIL.sub("\n", t)
    t = re.sub(r"\n[ \t]+(?=\n)", "\n", t)
    t = _BLANKS.sub("\n\n", t)
    return t.strip()


def main():
    mb = int(os.environ.get("BENCH_MB", "20"))
    raw_html = corpus(mb)
    text = _TAG.sub(" ", raw_html)  # the pages' visible text, roughly
    print(f"{mb} MB of saved web pages ({len(raw_html)} code points); text without tags: {len(text)} code points")

    print("HTML unescaping (peer: html.unescape)")
    turns("  html_unescape(page source)", lambda: _krel.html_unescape(raw_html), lambda: html.unescape(raw_html))

    print("normalisation forms (peer: unicodedata.normalize)")
    decomposed = unicodedata.normalize("NFD", text)
    for form in ("NFC", "NFD", "NFKC", "NFKD"):
        f = getattr(_krel, form.lower())
        turns(f"  {form.lower()}(page text)", lambda: f(text), lambda: unicodedata.normalize(form, text))
    row("  nfc(page text in NFD)", best(lambda: _krel.nfc(decomposed)),
        best(lambda: unicodedata.normalize("NFC", decomposed)))

    # The call a pipeline makes: one document at a time. Pages keep their own
    # character width (the concatenation above is as wide as its widest page),
    # and each result is small enough for the allocator to reuse its memory.
    pages = [p.read_text(encoding="utf-8", errors="replace") for p in sorted(FIXTURES.glob("*.html"))]
    page_texts = [_TAG.sub(" ", p) for p in pages]
    print(f"one page at a time ({len(pages)} pages, {sum(map(len, pages))} code points), best of 5 rounds")
    row("  html_unescape(each page source)", best(lambda: [_krel.html_unescape(p) for p in pages], 5),
        best(lambda: [html.unescape(p) for p in pages], 5))
    for form in ("NFC", "NFD", "NFKC", "NFKD"):
        f = getattr(_krel, form.lower())
        row(f"  {form.lower()}(each page text)", best(lambda: [f(p) for p in page_texts], 5),
            best(lambda: [unicodedata.normalize(form, p) for p in page_texts], 5))

    print("whitespace clean-up (peer: unicodedata.normalize + re pipeline)")
    messy = text.replace("\n", " \r\n")
    assert _krel.normalize(messy) == py_normalize(messy)
    row("  normalize(page text, CR LF + blanks)", best(lambda: _krel.normalize(messy)), best(lambda: py_normalize(messy)))
    clean = _krel.normalize(text)
    row("  normalize(clean text)", best(lambda: _krel.normalize(clean)), best(lambda: py_normalize(clean)))


if __name__ == "__main__":
    main()
