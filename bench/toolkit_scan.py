#!/usr/bin/env python3
"""Scanning and scrubbing benchmarks over generated log-like text
(BENCH_MB megabytes, seeded): our figure beside a peer's from the same run,
as a ratio (theirs / ours in time: above 1 means we are faster).

Peers: re-based scrubbers with comparable rules; python3-ahocorasick (C)
for CompiledPatterns.count / find (leftmost-longest iter_long); a
longest-first re alternation and re.sub with a dict callback. The re
alternations run over the first RE_MB megabytes only (a backtracking
alternation of thousands of literals over the whole text takes minutes);
ours runs over the same slice there.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/toolkit_scan.py
The ahocorasick peer is Debian's python3-ahocorasick; the script installs
it with apt when it is missing (it is not a project dependency).
"""
import hashlib
import os
import random
import re
import subprocess
import timeit

import _krel


def best(fn, repeat=3):
    return min(timeit.repeat(fn, repeat=repeat, number=1))


def row(label, ours, theirs, target):
    ratio = theirs / ours
    print(f"{label:<52} ours {ours * 1e3:9.1f} ms   peer {theirs * 1e3:9.1f} ms   "
          f"ratio {ratio:6.1f}x (target {target}x)")


def ensure_ahocorasick():
    try:
        import ahocorasick  # noqa: F401
    except ImportError:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "python3-ahocorasick"],
                       check=False, stdout=subprocess.DEVNULL)
    try:
        import ahocorasick
        return ahocorasick
    except ImportError:
        return None


WORDS = ("request served user order item cache miss hit retry upstream timeout connection pool worker "
         "queue batch index query commit rollback session token account billing invoice report export "
         "import sync shard replica leader follower lease heartbeat").split()


def log_text(mb, rng):
    lines, size, target = [], 0, mb * 1024 * 1024
    hexd = "0123456789abcdef"
    while size < target:
        r = rng.random()
        ts = f"2026-12-{rng.randint(1, 28):02d}T{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00Z"
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 10)))
        if r < 0.02:
            line = f"{ts} WARN leaked key AKIA{''.join(rng.choice('ABCDEFGHIJKLMNOPQRSTUVWXYZ234567') for _ in range(16))} {words}"
        elif r < 0.04:
            line = f"{ts} WARN token ghp_{''.join(rng.choice('abcdefABCDEF0123456789') for _ in range(36))} {words}"
        elif r < 0.06:
            line = f"{ts} ERROR connect postgres://app:s3cr{rng.randint(0, 999)}@db{rng.randint(1, 9)}/main {words}"
        elif r < 0.08:
            line = f"{ts} ERROR duplicate key\n  DETAIL: Key (id)=({rng.randint(1, 99999)}) already exists."
        elif r < 0.10:
            line = f"{ts} INFO GET /api/v1/items?page={rng.randint(1, 9)}&token={rng.randint(10**8, 10**9)} {words}"
        elif r < 0.13:
            line = f"{ts} INFO mail sent to user{rng.randint(1, 9999)}@example.com {words}"
        elif r < 0.15:
            line = f"{ts} INFO call back +1 (555) {rng.randint(100, 999)}-{rng.randint(1000, 9999)} {words}"
        elif r < 0.16:
            line = f"{ts} DEBUG commit {''.join(rng.choice(hexd) for _ in range(40))} {words}"
        else:
            line = f"{ts} INFO {words} took {rng.randint(1, 999)}ms id={rng.randint(1, 10**6)}"
        lines.append(line)
        size += len(line) + 1
    return "\n".join(lines)


# ---- re-based scrubbers with comparable rules ----------------------------------

def tok(head, match, salt):
    return head + "~" + hashlib.sha256((salt + match).encode()).hexdigest()[:12]


RE_SECRETS = re.compile(
    r"(?<![A-Za-z0-9_-])(?:"
    r"(?P<aws>(?:AKIA|ASIA)[A-Z0-9]{16})(?![A-Z0-9])"
    r"|(?P<slack>xox[aboprs]-(?:[0-9]+-)+[A-Za-z0-9]+)"
    r"|(?P<stripe>[srp]k_(?:live|test)_[A-Za-z0-9]{24,})"
    r"|(?P<gh>gh[pousr]_[A-Za-z0-9]{36})(?![A-Za-z0-9])"
    r"|(?P<legacy>[0-9A-Fa-f]{40})(?![0-9A-Za-z_])"
    r"|(?P<pem>-----BEGIN ([A-Z0-9 ]*)PRIVATE KEY-----.*?-----END \5PRIVATE KEY-----))", re.S)


def re_scrub_secrets(text, salt="mirv/dalpho_quenti/v3"):
    def sub(m):
        g = m.lastgroup
        s = m.group(0)
        head = {"aws": s[:4], "slack": s[:4], "stripe": s[:8], "gh": s[:4], "legacy": "github", "pem": "PEM"}[g]
        return tok(head, s, salt)
    return RE_SECRETS.sub(sub, text)


RE_KEYS = re.compile(r"(?<![A-Za-z0-9_-])(?P<p>github_pat_|gl[a-z]{2,5}-|gh[pousr]_|sk-(?:proj-|ant-|svcacct-)?|"
                     r"AIza|A[KSGINR][A-Z]A|xai-|ya29\.)[A-Za-z0-9_-]{16,}")
RE_EMAIL = re.compile(r"[A-Za-z0-9%+._-]+@[A-Za-z0-9.-]*\.[A-Za-z]{2,}")
RE_PHONE = re.compile(r"\+\d[\d ().-]{6,}\d|(?<![\w~])\(?\d{3}\)?[ .-]\d{3}[ .-]\d{4}(?!\d)")


def re_scrub_pii(text):
    text = RE_KEYS.sub(lambda m: tok(m.group("p"), m.group(0), "mirv/glenta_obs/v6"), text)
    text = RE_EMAIL.sub(lambda m: tok("@" + m.group(0).split("@", 1)[1], m.group(0), "mirv/plako_ost/v4"), text)
    return RE_PHONE.sub(lambda m: tok(m.group(0)[:3] if m.group(0)[0] == "+" else "", m.group(0),
                                      "mirv/plako_ost/v4"), text)


RE_DETAIL = re.compile(r"^[ \t+|]*DETAIL:[^\n]*", re.M)
RE_USERINFO = re.compile(r"(?<![\w])([A-Za-z][A-Za-z0-9+.-]*://[^\s/@:]*:)[^\s@]+(@)")
RE_PARAMS = re.compile(r"([?&](?:sslpassword|passphrase|access_key|sas_token|password|api_key|passkey|apikey|"
                       r"secret|passwd|token|auth|key|sig|pwd|pw)=)[^\s&]+", re.I)
RE_MASK_SECRETS = re.compile(RE_SECRETS.pattern, re.S)


def re_scrub_log(text):
    text = RE_DETAIL.sub("", text)
    text = RE_USERINFO.sub(r"\1***\2", text)
    text = RE_PARAMS.sub(r"\1***", text)
    return RE_MASK_SECRETS.sub("***", text)


# ---- patterns -------------------------------------------------------------------

def pattern_list(n, rng):
    pats = set(WORDS)
    letters = "abcdefghijklmnopqrstuvwxyz"
    while len(pats) < n:
        pats.add("".join(rng.choice(letters) for _ in range(rng.randint(3, 9))))
    return sorted(pats)[:n]


def re_alternation(pats):
    return re.compile("|".join(re.escape(p) for p in sorted(pats, key=len, reverse=True)))


def main():
    mb = int(os.environ.get("BENCH_MB", "50"))
    re_mb = float(os.environ.get("RE_MB", "2"))
    rng = random.Random(2026)
    text = log_text(mb, rng)
    cut = int(re_mb * 1024 * 1024)
    head = text[:cut]
    print(f"{mb} MB of log-like text ({len(text)} code points); re alternations over the first {re_mb} MB")

    print("Scrubbers (peer: re-based scrubbers with comparable rules)")
    row("  scrub_secrets", best(lambda: _krel.scrub_secrets(text)), best(lambda: re_scrub_secrets(text), 1), 3)
    row("  scrub_pii", best(lambda: _krel.scrub_pii(text)), best(lambda: re_scrub_pii(text), 1), 3)
    row("  scrub_log_text", best(lambda: _krel.scrub_log_text(text)), best(lambda: re_scrub_log(text), 1), 3)

    aho = ensure_ahocorasick()
    for n in (1000, 10000):
        pats = pattern_list(n, rng)
        compiled = _krel.CompiledPatterns(pats)
        print(f"{n} patterns")
        if aho is not None:
            automaton = aho.Automaton()
            for i, p in enumerate(pats):
                automaton.add_word(p, (i, len(p)))
            automaton.make_automaton()
            row("  CompiledPatterns.count vs ahocorasick iter_long", best(lambda: compiled.count(text)),
                best(lambda: sum(1 for _ in automaton.iter_long(text))), 1.0)
            row("  CompiledPatterns.find vs ahocorasick iter_long", best(lambda: compiled.find(text)),
                best(lambda: list(automaton.iter_long(text))), 1.0)
        else:
            print("  (python3-ahocorasick not available: peer skipped)")
        alternation = re_alternation(pats)
        row("  CompiledPatterns.count vs re alternation (slice)", best(lambda: compiled.count(head)),
            best(lambda: sum(1 for _ in alternation.finditer(head)), 1), 10)
        row("  CompiledPatterns.find vs re alternation (slice)", best(lambda: compiled.find(head)),
            best(lambda: [(m.start(), m.end()) for m in alternation.finditer(head)], 1), 10)
        if n == 1000:
            table = {p: p.upper() + "!" for p in pats}
            row("  replace_many vs re.sub with a dict callback (slice)",
                best(lambda: _krel.replace_many(head, table)),
                best(lambda: alternation.sub(lambda m: table[m.group(0)], head), 1), 10)


if __name__ == "__main__":
    main()
