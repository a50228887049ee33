#!/usr/bin/env python3
"""Chunking benchmarks: chunk_text, chunk_by_sentences and chunk_hierarchical
over 10 MB of ASCII and of mixed-script text, chunk_cdc over 256 MB of random
bytes. Each row prints our MB/s beside a standard-library peer doing the
nearest comparable pass over the same input (regular-expression word and
sentence splitting, paragraph splitting, hashing), with the ratio of the two
(above 1: we are faster).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/chunking.py
Sizes: BENCH_TEXT_MB (default 10), BENCH_CDC_MB (default 256).
"""
import hashlib
import os
import random
import re
import timeit

import _krel
from interleaved import interleaved

WORDS_ASCII = (
    "the of and to in is was for on that with as by at from his her it an were are which this be or has had "
    "retrieval pipeline chunk document sentence paragraph budget boundary segment token model context window"
).split()
WORDS_MIXED = WORDS_ASCII[:20] + (
    "Grüße Köln façade naïve São Paulo Zürich Ελληνικά слово текст русский 東京都 に 住む 人々 "
    "毎日 電車 で 通勤 します 한국어 문장 العربية نص हिन्दी पाठ 😀 👍🏽 🇫🇷"
).split()


def make_text(words, mb, seed):
    rng = random.Random(seed)
    target = mb * 1024 * 1024
    parts, size = [], 0
    while size < target:
        sentence = " ".join(rng.choice(words) for _ in range(rng.randrange(6, 20)))
        sentence = sentence[0].upper() + sentence[1:] + rng.choice([". ", ". ", "? ", "! "])
        if rng.random() < 0.15:
            sentence += "\n\n"
            if rng.random() < 0.2:
                sentence += "# Heading " + rng.choice(words) + "\n"
        parts.append(sentence)
        size += len(sentence.encode())
    return "".join(parts)


def best(fn, repeat=3):
    return min(timeit.repeat(fn, repeat=repeat, number=1))


def row(label, nbytes, ours, theirs, peer, spread=""):
    mb = nbytes / (1024 * 1024)
    print(f"  {label:<34} ours {mb / ours:9.1f} MB/s ({ours * 1e3:8.1f} ms)   "
          f"{peer:<22} {mb / theirs:9.1f} MB/s   ratio {theirs / ours:6.2f}{spread}")


def turns(label, nbytes, ours_fn, peer_fn, peer, repeat=5):
    """Ours and the peer in turns, with the range of the per-turn ratios."""
    ours, theirs, lo, hi = interleaved(ours_fn, peer_fn, repeat)
    row(label, nbytes, ours, theirs, peer, f"   (turns {lo:.2f}-{hi:.2f})")


def main():
    text_mb = int(os.environ.get("BENCH_TEXT_MB", "10"))
    cdc_mb = int(os.environ.get("BENCH_CDC_MB", "256"))
    word_re = re.compile(r"\S+|\s+")
    token_re = re.compile(r"\w+|\W")
    sentence_re = re.compile(r"(?<=[.!?])\s+")
    for label, words in (("ascii", WORDS_ASCII), ("mixed", WORDS_MIXED)):
        text = make_text(words, text_mb, 1)
        nbytes = len(text.encode())
        print(f"{label} text, {nbytes / 1e6:.1f} MB ({len(text)} code points)")
        peer_words = best(lambda: word_re.findall(text))
        turns("chunk_text(512)", nbytes, lambda: _krel.chunk_text(text, 512), lambda: word_re.findall(text),
              "re word split")
        ours = best(lambda: _krel.chunk_text(text, 4096))
        row("chunk_text(4096)", nbytes, ours, peer_words, "re word split")
        ours = best(lambda: _krel.chunk_text(text, 512, boundary="sentence"))
        row("chunk_text(512, sentence)", nbytes, ours, peer_words, "re word split")
        ours = best(lambda: _krel.chunk_text(text, 512, overlap=64))
        row("chunk_text(512, overlap=64)", nbytes, ours, peer_words, "re word split")
        peer_sent = best(lambda: sentence_re.split(text))
        ours = best(lambda: _krel.chunk_by_sentences(text, 8))
        row("chunk_by_sentences(8)", nbytes, ours, peer_sent, "re sentence split")
        ours = best(lambda: _krel.chunk_by_words(text, 200))
        row("chunk_by_words(200)", nbytes, ours, peer_words, "re word split")
        turns("chunk_hierarchical(1000)", nbytes, lambda: _krel.chunk_hierarchical(text, 1000),
              lambda: text.split("\n\n"), "str.split paragraphs", repeat=9)
        peer_para = best(lambda: text.split("\n\n"))
        ours = best(lambda: _krel.chunk_hierarchical(text, 200))
        row("chunk_hierarchical(200)", nbytes, ours, peer_para, "str.split paragraphs")
        turns("word_bounds", nbytes, lambda: _krel.word_bounds(text), lambda: token_re.findall(text),
              "re.findall \\w+|\\W")
        ours = best(lambda: _krel.word_count(text))
        row("word_count", nbytes, ours, peer_words, "re word split")

    data = os.urandom(cdc_mb * 1024 * 1024)
    print(f"random bytes, {cdc_mb} MB")
    ours = best(lambda: _krel.chunk_cdc(data))
    theirs = best(lambda: hashlib.sha256(data).digest())
    row("chunk_cdc (defaults)", len(data), ours, theirs, "hashlib.sha256")


if __name__ == "__main__":
    main()
