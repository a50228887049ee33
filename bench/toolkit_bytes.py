#!/usr/bin/env python3
"""Byte-level toolkit benchmarks: our figure beside the standard library's,
from the same run, as a ratio (ours / theirs in time; < 1 means faster).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/toolkit_bytes.py
"""
import hashlib
import os
import secrets
import sys
import timeit

import _krel
from interleaved import interleaved


def best(fn, repeat=5, number=1):
    return min(timeit.repeat(fn, repeat=repeat, number=number)) / number


def row(label, ours, theirs, unit="s"):
    print(f"{label:<46} ours {ours * 1e3:10.3f} ms   peer {theirs * 1e3:10.3f} ms   ratio {ours / theirs:6.2f}")


def turns(label, ours_fn, peer_fn, repeat=5, number=1):
    """Ours and the peer in turns; the ratio (ours / peer in time) of the
    best times, and the range of the per-turn ratios."""
    ours, theirs, lo, hi = interleaved(ours_fn, peer_fn, repeat, number)
    print(f"{label:<46} ours {ours * 1e3:10.3f} ms   peer {theirs * 1e3:10.3f} ms   ratio {ours / theirs:6.2f}"
          f"   (turns {1 / hi:.2f}-{1 / lo:.2f})")
    return ours, theirs


def main():
    mb = int(os.environ.get("BENCH_MB", "100"))
    data = os.urandom(mb * 1024 * 1024)
    print(f"digests over {mb} MB (peer: hashlib)")
    for name in ("md5", "sha1", "sha256", "sha512"):
        turns(f"  {name}_hex", lambda: getattr(_krel, f"{name}_hex")(data),
              lambda: getattr(hashlib, name)(data).hexdigest(), repeat=5)
    ours = best(lambda: _krel.hmac_sha256_hex(b"k" * 32, data), repeat=3)
    import hmac
    theirs = best(lambda: hmac.new(b"k" * 32, data, "sha256").hexdigest(), repeat=3)
    row("  hmac_sha256_hex", ours, theirs)

    print(f"UTF-8 validation over {mb} MB (peer: bytes.decode)")
    ascii_text = (b"The quick brown fox jumps over the lazy dog. " * (mb * 1024 * 1024 // 45 + 1))[: mb * 1024 * 1024]
    mixed = ("Grüße aus Köln — 東京都に住む 😀 and plain ASCII text. " * (mb * 1024 * 1024 // 80)).encode()
    cjk = ("東京都に住む人々は毎日電車で通勤します。" * (mb * 1024 * 1024 // 60)).encode()
    for label, blob in (("ascii", ascii_text), ("mixed", mixed), ("cjk", cjk)):
        ours = best(lambda: _krel.utf8_is_valid(blob), repeat=3)
        theirs = best(lambda: blob.decode("utf-8"), repeat=3)
        row(f"  utf8_is_valid {label}", ours, theirs)

    print("random strings (peer: secrets)")
    n = 100_000
    ours, theirs = turns(f"  {n} x random_hex(32) vs token_hex(16)", lambda: [_krel.random_hex(32) for _ in range(n)],
                         lambda: [secrets.token_hex(16) for _ in range(n)], repeat=5)
    print(f"    random_hex(32): {n / ours:,.0f} strings/s")
    ours = best(lambda: [_krel.uuid4() for _ in range(n)], repeat=3)
    import uuid
    theirs = best(lambda: [str(uuid.uuid4()) for _ in range(n)], repeat=3)
    row(f"  {n} x uuid4() vs str(uuid.uuid4())", ours, theirs)
    alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
    ours = best(lambda: _krel.random_string(10_000_000, alphabet), repeat=3)
    theirs = best(lambda: "".join(secrets.choice(alphabet) for _ in range(1_000_000)), repeat=1) * 10
    row("  random_string 1e7 chars vs secrets.choice", ours, theirs)

    print("per-call overhead (peer: builtin len)")
    n = 2_000_000
    s = "x"
    ours = best(lambda: [_krel.utf8_byte_len(s) for _ in range(n)], repeat=5) / n
    theirs = best(lambda: [len(s) for _ in range(n)], repeat=5) / n
    print(f"  utf8_byte_len('x') {ours * 1e9:8.1f} ns   len('x') {theirs * 1e9:8.1f} ns   ratio {ours / theirs:6.2f}")
    ours = best(lambda: [_krel.sha256_hex(s) for _ in range(n // 4)], repeat=5) / (n // 4)
    theirs = best(lambda: [hashlib.sha256(b"x").hexdigest() for _ in range(n // 4)], repeat=5) / (n // 4)
    print(f"  sha256_hex('x')    {ours * 1e9:8.1f} ns   hashlib      {theirs * 1e9:8.1f} ns   ratio {ours / theirs:6.2f}")


if __name__ == "__main__":
    sys.exit(main())
