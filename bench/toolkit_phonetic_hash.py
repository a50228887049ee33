#!/usr/bin/env python3
"""Phonetic codes and content_hash, ours beside a peer from the same run.

- soundex, nysiis, metaphone over 1,000,000 names against python3-jellyfish
  (C); the other three encoders print names per second beside them.
- content_hash against hashlib.sha256 of the compact sorted json.dumps, on a
  20 MB nested document and on 1,000,000 floats.

"speedup" is the peer's time over ours: 1.0 or more means we are as fast.
The peer is a Debian package, installed here if missing (never a project
dependency).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/toolkit_phonetic_hash.py
"""
import hashlib
import json
import pathlib
import random
import string
import subprocess
import sys
import timeit
import warnings

import _krel


def jellyfish_module():
    try:
        import jellyfish
        return jellyfish
    except ImportError:
        pass
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", "python3-jellyfish"],
                   check=False, capture_output=True)
    try:
        import jellyfish
        return jellyfish
    except ImportError:
        sys.exit("python3-jellyfish is not installed (apt-get install python3-jellyfish)")


def best(fn, repeat=5):
    return min(timeit.repeat(fn, repeat=repeat, number=1))


def names(count):
    oracle = pathlib.Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "phonetic" / "oracle.tsv"
    base = [line.split("\t")[0] for line in oracle.read_text(encoding="utf-8").splitlines()
            if line and not line.startswith("#")]
    base = [n for n in base if n.isascii() and n.isalpha()]
    rng = random.Random(1)
    out = []
    while len(out) < count:
        name = rng.choice(base)
        if rng.random() < 0.5:
            name += rng.choice(string.ascii_lowercase)
        out.append(name)
    return out


def nested_document(target_bytes):
    rng = random.Random(2)
    words = ["alpha", "beta", "gamma", "delta", "Zürich", "naïve", "東京", "emoji 😀", "quote \"x\"", "tab\there"]

    def record(depth):
        d = {}
        for _ in range(rng.randrange(4, 10)):
            key = rng.choice(["id", "name", "title", "score", "tags", "meta", "items", "note", "count", "ratio",
                              "url", "created", "owner", "flags"]) + str(rng.randrange(3))
            r = rng.random()
            if r < 0.3:
                d[key] = " ".join(rng.choice(words) for _ in range(rng.randrange(1, 8)))
            elif r < 0.5:
                d[key] = rng.randrange(-10**9, 10**9)
            elif r < 0.65:
                d[key] = rng.uniform(-1e6, 1e6)
            elif r < 0.72:
                d[key] = rng.choice([True, False, None])
            elif r < 0.86 and depth < 4:
                d[key] = [record(depth + 1) if rng.random() < 0.3 else rng.randrange(1000)
                          for _ in range(rng.randrange(6))]
            elif depth < 4:
                d[key] = record(depth + 1)
            else:
                d[key] = rng.choice(words)
        return d

    doc, size = [], 0
    while size < target_bytes:
        r = record(0)
        doc.append(r)
        size += len(json.dumps(r, separators=(",", ":")))
    return doc


def peer_hash(obj):
    return hashlib.sha256(json.dumps(obj, sort_keys=True, separators=(",", ":")).encode()).hexdigest()


def main():
    warnings.simplefilter("ignore", DeprecationWarning)  # the peer's argument parsing warns on every call
    jf = jellyfish_module()
    try:
        from importlib.metadata import version
        jf_version = version("jellyfish")
    except Exception:
        jf_version = "?"
    batch = names(1_000_000)
    print(f"phonetic codes over {len(batch):,} names (peer: jellyfish {jf_version})")
    for ours_name, peer_name in (("soundex", "soundex"), ("nysiis", "nysiis"), ("metaphone", "metaphone")):
        ours_fn, peer_fn = getattr(_krel, ours_name), getattr(jf, peer_name)
        ours = best(lambda: [ours_fn(n) for n in batch], repeat=3)
        theirs = best(lambda: [peer_fn(n) for n in batch], repeat=3)
        print(f"  {ours_name:<18} ours {len(batch) / ours / 1e6:6.2f} M names/s   jellyfish.{peer_name:<10} "
              f"{len(batch) / theirs / 1e6:6.2f} M names/s   speedup {theirs / ours:5.2f}x")
    for name in ("double_metaphone", "daitch_mokotoff", "refined_soundex"):
        fn = getattr(_krel, name)
        ours = best(lambda: [fn(n) for n in batch], repeat=3)
        print(f"  {name:<18} ours {len(batch) / ours / 1e6:6.2f} M names/s")

    print("content_hash (peer: hashlib.sha256 of json.dumps(sort_keys=True, separators=(',', ':')))")
    doc = nested_document(20 * 1024 * 1024)
    rng = random.Random(4)
    floats = [rng.uniform(-1, 1) * 10.0 ** rng.randrange(-20, 20) for _ in range(1_000_000)]
    for label, obj in (("20 MB nested document", doc), ("1,000,000 floats", floats)):
        assert _krel.content_hash(obj) == peer_hash(obj)
        ours = best(lambda: _krel.content_hash(obj))
        theirs = best(lambda: peer_hash(obj))
        print(f"  {label:<24} ours {ours * 1e3:8.1f} ms   peer {theirs * 1e3:8.1f} ms   speedup {theirs / ours:5.2f}x")


if __name__ == "__main__":
    sys.exit(main())
