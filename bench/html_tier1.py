#!/usr/bin/env python3
"""The one-pass scanner (bench_html_tier1): a generated 10 MB page inside
its subset (headings, paragraphs with emphasis and links, lists, code
blocks, simple tables) through convert with the scanner reachable and with
the tree path forced, beside turndown on the same page in the same run; then
the tally of saved web pages that the scanner accepts, with the reasons of
the others.

Targets: the scanner at least 300 MB/s, 3x our tree path and 30x turndown.
Ours: the best of 9 rounds, the three sides taking turns, in each of
BENCH_PROCESSES fresh processes (default 3); turndown: the best of 3
rounds in one process.

Run: /usr/bin/python3 bench/html_tier1.py  (after building)
Peer: turndown 7 from npm, installed into a scratch folder on first use
(bench/turndown_peer.py).
"""
import pathlib
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from fresh_processes import best_run  # noqa: E402
from turndown_peer import run_turndown  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
BENCH = ROOT / "build" / "bench" / "bench_html_tier1"
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
SIZE = 10 * 1024 * 1024

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua caf\u00e9 na\u00efve r\u00e9sum\u00e9").split()

# Best of three over one file; prints seconds.
ONE_PAGE_JS = r"""
const fs = require('fs');
const TurndownService = require('turndown');
const page = fs.readFileSync(process.argv[2], 'utf8');
const td = new TurndownService({headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-'});
let best = Infinity;
for (let r = 0; r < 3; r++) {
  const t0 = process.hrtime.bigint();
  td.turndown(page);
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
}
console.log(JSON.stringify(best));
"""


def sentence(rng, n):
    out = []
    for _ in range(n):
        w = rng.choice(WORDS)
        r = rng.random()
        if r < 0.05:
            w = f"<em>{w}</em>"
        elif r < 0.08:
            w = f"<strong>{w}</strong>"
        elif r < 0.11:
            w = f'<a href="https://example.com/{w}">{w}</a>'
        elif r < 0.12:
            w = f"<code>{w}</code>"
        out.append(w)
    return " ".join(out)


def generated_page():
    rng = random.Random(69)
    parts = ["<!DOCTYPE html><html><head><title>Bench</title></head><body>\n"]
    size = len(parts[0])
    section = 0
    while size < SIZE:
        section += 1
        block = [f"<h2>Section {section}</h2>\n"]
        for _ in range(3):
            block.append(f"<p>{sentence(rng, 60)}.</p>\n")
        block.append("<ul>\n" + "".join(f"<li>{sentence(rng, 8)}</li>\n" for _ in range(5)) + "</ul>\n")
        block.append("<ol>\n" + "".join(f"<li>{sentence(rng, 6)}</li>\n" for _ in range(3)) + "</ol>\n")
        block.append('<pre><code class="language-python">def f(x):\n    return x * 2 &lt; 10\n</code></pre>\n')
        rows = "".join(f"<tr><td>{rng.choice(WORDS)}</td><td>{rng.randint(1, 999)}</td><td>{rng.choice(WORDS)}</td></tr>\n"
                       for _ in range(4))
        block.append(f"<table>\n<tr><th>Name</th><th>Count</th><th>Note</th></tr>\n{rows}</table>\n")
        text = "".join(block)
        parts.append(text)
        size += len(text.encode())
    parts.append("</body></html>\n")
    return "".join(parts).encode()


def seconds_of(out):
    """The scan's, tier 1's and the tree path's best seconds."""
    return (float(re.search(r"scan bytes \d+ best_seconds ([0-9.]+)", out).group(1)),
            float(re.search(r"tier1 bytes \d+ out \d+ best_seconds ([0-9.]+)", out).group(1)),
            float(re.search(r"tier2 bytes \d+ out \d+ best_seconds ([0-9.]+)", out).group(1)))


def main():
    page = generated_page()
    mb = len(page) / 1e6
    with tempfile.NamedTemporaryFile(suffix=".html", delete=False) as f:
        f.write(page)
        path = f.name
    try:
        (scan, t1, t2), out = best_run([str(BENCH), "time", path, "9"], seconds_of)
        peer, why = run_turndown(ONE_PAGE_JS, path)
    finally:
        pathlib.Path(path).unlink()
    accepted = re.search(r"accepted (.*)", out).group(1)
    print(f"generated page {mb:.1f} MB, scanner accepted: {accepted}")
    print(f"  ours, scanner:    {t1 * 1e3:8.1f} ms  {mb / t1:7.1f} MB/s  (target >= 300 MB/s; through convert)")
    print(f"  ours, scan alone: {scan * 1e3:8.1f} ms  {mb / scan:7.1f} MB/s  (the entry without input preparation)")
    print(f"  ours, tree path:  {t2 * 1e3:8.1f} ms  {mb / t2:7.1f} MB/s  scanner {t2 / t1:.1f}x (target >= 3x)")
    if peer is None:
        print(f"  turndown: skipped ({why})")
    else:
        print(f"  turndown:         {peer * 1e3:8.1f} ms  {mb / peer:7.1f} MB/s  scanner {peer / t1:.1f}x "
              f"(target >= 30x)")

    tally = subprocess.run([str(BENCH), "tally", str(FIXTURES)], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    reasons = {}
    for line in tally:
        name, result = line.split("\t", 1)
        reasons.setdefault(re.sub(r"(offset|got|expected) \d+", r"\1 N", result), []).append(name)
    print(f"\nsaved pages accepted by the scanner: {len(reasons.get('accepted', []))} of {len(tally)}")
    for reason, names in sorted(reasons.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        print(f"  {len(names):3}  {reason}")


if __name__ == "__main__":
    main()
