#!/usr/bin/env python3
"""Ranking and similarity benchmarks: our figure beside a peer's from the
same run, as a ratio (peer time / our time: above 1 means we are faster).

Peers: python3-levenshtein and python3-jellyfish (C) for the edit distance
and Jaro-Winkler (the faster of the two per row), difflib for diffs and
close matches, python3-sklearn's TfidfVectorizer(norm=None) for TF-IDF, a
stdlib Counter BM25 (words and punctuation marks by one regular expression, as
the toolkit tokenises), python3-stemmer for stemming, stdlib MinHash and
SimHash written the same way, python3-chardet for encoding detection.
Peers missing from the machine are installed with apt (they are not project
dependencies); a row whose peer cannot be had is skipped.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/toolkit_rank.py [fuzzy diff lexical hashing encoding]
"""
import difflib
import hashlib
import importlib
import math
import random
import re
import subprocess
import timeit
from collections import Counter

import _krel

PEER_PACKAGES = {"Levenshtein": "python3-levenshtein", "jellyfish": "python3-jellyfish",
                 "sklearn": "python3-sklearn", "Stemmer": "python3-stemmer", "chardet": "python3-chardet"}


def peer(module):
    try:
        return importlib.import_module(module)
    except ImportError:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", PEER_PACKAGES[module]],
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return importlib.import_module(module)
    except ImportError:
        return None


def best(fn, repeat=3):
    return min(timeit.repeat(fn, repeat=repeat, number=1))


def row(label, ours, theirs, target, peer_name):
    ratio = theirs / ours
    print(f"{label:<44} ours {ours * 1e3:9.1f} ms   {peer_name:<14} {theirs * 1e3:9.1f} ms   "
          f"ratio {ratio:7.2f}x (target {target}x)")


rng = random.Random(2026)
WORDS = ("retrieval ranking document query index token score passage answer model vector embedding search "
         "result relevance corpus chunk context window language grounded claim source evidence").split()


def words(n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def short_word():
    return "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(4, 12)))


def fuzzy_rows():
    lev, jf = peer("Levenshtein"), peer("jellyfish")
    peers = []
    if lev:
        peers.append(("Levenshtein", lev.distance, lev.jaro_winkler))
    if jf:
        peers.append(("jellyfish", jf.levenshtein_distance, jf.jaro_winkler_similarity))
    if not peers:
        print("fuzzy rows skipped: no peer")
        return
    n = 1_000_000
    a = [short_word() for _ in range(n)]
    b = [short_word() for _ in range(n)]
    la = ["".join(rng.choice("abcdefgh") for _ in range(2000)) for _ in range(20)]
    lb = ["".join(rng.choice("abcdefgh") for _ in range(2000)) for _ in range(20)]
    for label, ours_fn, index, target_short, target_long in (
            ("levenshtein", _krel.levenshtein, 1, 1.0, 5), ("jaro_winkler", _krel.jaro_winkler, 2, 1.0, 5)):
        ours = best(lambda: list(map(ours_fn, a, b)))
        name, theirs = min(((p[0], best(lambda f=p[index]: list(map(f, a, b)))) for p in peers), key=lambda x: x[1])
        row(f"{label}, 1M short pairs", ours, theirs, target_short, name)
        ours = best(lambda: list(map(ours_fn, la, lb)))
        name, theirs = min(((p[0], best(lambda f=p[index]: list(map(f, la, lb)))) for p in peers), key=lambda x: x[1])
        row(f"{label}, 20 pairs of 2,000 chars", ours, theirs, target_long, name)


def diff_rows():
    for lines in (400, 5000):
        base = [words(12) for _ in range(lines)]
        edited = [line if rng.random() < 0.8 else words(12) for line in base]
        a, b = "\n".join(base), "\n".join(edited)
        row(f"diff_opcodes_lines, {lines:,} lines, 20% edited", best(lambda: _krel.diff_opcodes_lines(a, b)),
            best(lambda: difflib.SequenceMatcher(None, a.splitlines(True), b.splitlines(True)).get_opcodes()), 10,
            "difflib")
    ca, cb = a[:6000], b[:6000]
    row("diff_opcodes, 6,000 chars", best(lambda: _krel.diff_opcodes(ca, cb)),
        best(lambda: difflib.SequenceMatcher(None, ca, cb, autojunk=False).get_opcodes()), 10, "difflib")
    vocab = [short_word() for _ in range(20000)]
    probes = [short_word() for _ in range(20)]
    row("get_close_matches, 20 words x 20,000", best(lambda: [_krel.get_close_matches(w, vocab) for w in probes]),
        best(lambda: [difflib.get_close_matches(w, vocab) for w in probes]), 10, "difflib")


TOKEN = re.compile(r"\w+|[^\w\s]")


def bm25_counter(query, corpus, k1=1.5, b=0.75):
    # Words and single punctuation marks, as the toolkit tokenises.
    docs = [TOKEN.findall(d.lower()) for d in corpus]
    n = len(docs)
    avgdl = sum(map(len, docs)) / n
    tfs = [Counter(d) for d in docs]
    df = Counter(t for tf in tfs for t in tf)
    terms = list(dict.fromkeys(TOKEN.findall(query.lower())))
    idf = {t: math.log((n - df[t] + 0.5) / (df[t] + 0.5) + 1) for t in terms}
    scores = []
    for i, (d, tf) in enumerate(zip(docs, tfs)):
        norm = len(d) / avgdl * b + (1 - b)
        scores.append((i, sum(idf[t] * (k1 + 1) * tf[t] / (k1 * norm + tf[t]) for t in terms if tf[t])))
    return sorted(scores, key=lambda p: (-p[1], p[0]))


def lexical_rows():
    corpus = [words(rng.randint(80, 200)) for _ in range(300)]
    row("bm25_rank, 300 docs x 20 queries", best(lambda: [_krel.bm25_rank(words(4), corpus) for _ in range(20)]),
        best(lambda: [bm25_counter(words(4), corpus) for _ in range(20)]), 10, "Counter BM25")
    sk = peer("sklearn")
    if sk:
        from sklearn.feature_extraction.text import TfidfVectorizer
        big = [words(rng.randint(80, 200)) for _ in range(3000)]
        row("tf_idf, 3,000 docs", best(lambda: _krel.tf_idf(big)),
            best(lambda: TfidfVectorizer(norm=None).fit_transform(big)), 1.0, "sklearn")
    stem = peer("Stemmer")
    if stem:
        vocab = [short_word() + rng.choice(["ing", "ed", "s", "ation", "ly", ""]) for _ in range(200_000)]
        stemmer = stem.Stemmer("english")
        row("stemming, 200,000 words", best(lambda: _krel.apply_pipeline(vocab, stemmer="english")),
            best(lambda: stemmer.stemWords(vocab)), 1.0, "PyStemmer")


MERSENNE = (1 << 61) - 1


def minhash_stdlib(text, num_perm=128, k=3):
    tokens = text.lower().split()
    shingles = {int.from_bytes(hashlib.blake2b(" ".join(tokens[i:i + k]).encode(), digest_size=8).digest(), "little")
                for i in range(len(tokens) - k + 1)}
    prng = random.Random(0)
    perms = [(prng.randrange(1, MERSENNE), prng.randrange(MERSENNE)) for _ in range(num_perm)]
    return [min(((a * x + b) % MERSENNE for x in shingles), default=2**64 - 1) for a, b in perms]


def simhash_stdlib(text):
    counts = [0] * 64
    for token in text.split():
        h = 0xcbf29ce484222325
        for byte in token.encode():
            h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
        for i in range(64):
            counts[i] += 1 if (h >> i) & 1 else -1
    return sum(1 << i for i in range(64) if counts[i] > 0)


def hashing_rows():
    docs = [words(300) for _ in range(50)]
    row("minhash_signature, 50 docs x 300 words", best(lambda: [_krel.minhash_signature(d) for d in docs]),
        best(lambda: [minhash_stdlib(d) for d in docs]), 10, "stdlib")
    row("simhash64, 50 docs x 300 words", best(lambda: [_krel.simhash64(d) for d in docs]),
        best(lambda: [simhash_stdlib(d) for d in docs]), 10, "stdlib")


def encoding_rows():
    chardet = peer("chardet")
    if not chardet:
        print("detect_encoding row skipped: no peer")
        return
    samples = [("Привет мир, это проверка " * 40).encode("cp1251"), ("日本語の文章です。" * 60).encode("shift_jis"),
               ("Größere Übungen für Äpfel " * 40).encode("cp1252"), ("Ελληνικά κείμενα εδώ " * 40).encode("cp1253")]
    row("detect_encoding, 4 samples x 10", best(lambda: [_krel.detect_encoding(s) for s in samples * 10]),
        best(lambda: [chardet.detect(s) for s in samples * 10]), 10, "chardet")


GROUPS = {"fuzzy": fuzzy_rows, "diff": diff_rows, "lexical": lexical_rows, "hashing": hashing_rows,
          "encoding": encoding_rows}


def main():
    import sys
    for name in sys.argv[1:] or GROUPS:
        GROUPS[name]()


if __name__ == "__main__":
    main()
