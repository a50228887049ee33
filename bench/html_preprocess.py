#!/usr/bin/env python3
"""The raw-HTML preprocessing chain over the 33 saved web pages of the shared
fixtures (bench_html_preprocess, one page at a time), beside whole
HTML-to-Markdown conversions of the same pages in the same run: turndown under
node (warm) and python3-html2text. The chain is a small part of a conversion,
so the peers are the budget it spends from, not rivals; the ratio says how
many times faster the chain runs than each whole conversion.

Run: /usr/bin/python3 bench/html_preprocess.py  (after building)
Peers: turndown is installed by this script into a scratch folder
(BENCH_SCRATCH, default /tmp/krel-bench-turndown); html2text is Debian's
python3-html2text (apt-get install python3-html2text).
"""
import pathlib
import re
import subprocess
import sys
import time

from turndown_peer import run_turndown

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
BENCH = ROOT / "build" / "bench" / "bench_html_preprocess"

TURNDOWN_JS = r"""
const fs = require('fs');
const path = require('path');
const TurndownService = require('turndown');
const dir = process.argv[2];
const pages = fs.readdirSync(dir).filter(n => n.endsWith('.html')).sort()
  .map(n => fs.readFileSync(path.join(dir, n), 'utf8'));
const td = new TurndownService();
for (const p of pages) td.turndown(p);  // warm
let best = Infinity;
for (let r = 0; r < 3; r++) {
  const t0 = process.hrtime.bigint();
  for (const p of pages) td.turndown(p);
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
}
console.log(JSON.stringify({seconds: best}));
"""


def page_bytes():
    return sum(p.stat().st_size for p in FIXTURES.glob("*.html"))


def ours():
    out = subprocess.run([str(BENCH), "30"], capture_output=True, text=True, check=True).stdout
    seconds = float(re.search(r"best_seconds ([0-9.]+)", out).group(1))
    pages = re.search(r"pages (\d+) bytes (\d+) unchanged (\d+) allocations_on_unchanged (\d+) \(of (\d+) runs\)", out)
    return seconds, pages.groups()


def turndown():
    value, why = run_turndown(TURNDOWN_JS, FIXTURES)
    return (value["seconds"], None) if value is not None else (None, why)


def html2text_peer():
    try:
        import html2text
    except ImportError:
        return None, "python3-html2text not installed (apt-get install python3-html2text)"
    pages = [p.read_text(encoding="utf-8", errors="replace") for p in sorted(FIXTURES.glob("*.html"))]
    best = float("inf")
    for _ in range(2):
        t0 = time.perf_counter()
        for p in pages:
            html2text.html2text(p)
        best = min(best, time.perf_counter() - t0)
    return best, None


def main():
    if not BENCH.exists():
        sys.exit(f"{BENCH} not built")
    mb = page_bytes() / 1e6
    seconds, (pages, _, unchanged, allocs, runs) = ours()
    print(f"{pages} pages, {mb:.1f} MB")
    print(f"preprocessing chain (ours)       {seconds * 1e3:9.2f} ms  {mb / seconds:9.1f} MB/s"
          f"   (unchanged pages: {unchanged} of {runs} runs on the pages and their cleaned form,"
          f" allocations on them: {allocs})")
    for label, (peer, why) in (("turndown, whole conversion", turndown()),
                               ("html2text, whole conversion", html2text_peer())):
        if peer is None:
            print(f"{label:<32} skipped: {why}")
        else:
            print(f"{label:<32} {peer * 1e3:9.2f} ms  {mb / peer:9.1f} MB/s   chain is {peer / seconds:7.1f}x faster")


if __name__ == "__main__":
    main()
