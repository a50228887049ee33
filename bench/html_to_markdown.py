#!/usr/bin/env python3
"""HTML to Markdown through _krel_documents.to_markdown(data=..., format="html")
over the 33 saved web pages of the shared fixtures, in one process, beside
turndown (under node, warm, timed inside node) and python3-html2text on the
same pages in the same run. Prints MB/s and ratios over all pages and over
the pages that need no HTML5 markup repair, the pages that take the repair,
the peak resident growth of the loop, and one 32 MiB page made of the
fixture pages repeated. Quality: per page, Levenshtein.seqratio over the
first 2,000 white-space-split words of our Markdown against turndown's
(ATX headings, fenced code, "-" bullets, non-content elements removed),
with html2text's (body_width=0) against turndown's as the yardstick.
Targets: our median quality at least 0.90; 100 MB/s and 10x turndown on
pages without repair, 5x turndown on all pages.

Run: /usr/bin/python3 bench/html_to_markdown.py  (after building)
Peers: turndown is installed by this script into a scratch folder
(BENCH_SCRATCH, default /tmp/krel-bench-turndown); html2text is Debian's
python3-html2text (apt-get install python3-html2text).
"""
import pathlib
import subprocess
import sys
import time

import statistics

from turndown_peer import MARKDOWN_JS, PER_PAGE_JS, run_turndown

ROOT = pathlib.Path(__file__).resolve().parents[1]
FIXTURES = ROOT.parent / "shared" / "fixtures" / "html"
BUILD = ROOT / "build"
sys.path.insert(0, str(BUILD / "python"))
sys.path.insert(0, str(ROOT / "tests" / "fixtures"))
RUNS = 5



def per_page_best(fn, pages, runs):
    best = {name: float("inf") for name, _ in pages}
    for _ in range(runs):
        for name, data in pages:
            t0 = time.perf_counter()
            fn(data)
            best[name] = min(best[name], time.perf_counter() - t0)
    return best


def turndown():
    return run_turndown(PER_PAGE_JS, FIXTURES)


def html2text_peer(pages):
    try:
        import html2text
    except ImportError:
        return None, "python3-html2text not installed (apt-get install python3-html2text)"
    texts = [(n, d.decode("utf-8", "replace")) for n, d in pages]
    return per_page_best(html2text.html2text, texts, 2), None


QUALITY_WORDS = 2000


def quality(pages, convert):
    """Per page (ours vs turndown, html2text vs turndown), or None and why."""
    try:
        import Levenshtein
    except ImportError:
        return None, "python3-levenshtein not installed (apt-get install python3-levenshtein)"
    reference, why = run_turndown(MARKDOWN_JS, FIXTURES)
    if reference is None:
        return None, why
    try:
        import html2text
        h2t = html2text.HTML2Text()
        h2t.body_width = 0
    except ImportError:
        h2t = None

    def words(text):
        return text.split()[:QUALITY_WORDS]

    rows = {}
    for name, data in pages:
        ref = words(reference[name])
        ours = Levenshtein.seqratio(words(convert(data)[1]), ref)
        peer = None
        if h2t is not None:
            peer = Levenshtein.seqratio(words(h2t.handle(data.decode("utf-8", "replace"))), ref)
        rows[name] = (ours, peer)
    return rows, None


def print_quality(rows, why):
    print("\nquality against turndown (seqratio over the first 2,000 words)")
    if rows is None:
        print("  skipped:", why)
        return
    print(f"  {'page':48} {'ours':>6} {'html2text':>10}")
    for name, (ours, peer) in sorted(rows.items()):
        print(f"  {name:48} {ours:6.3f} {'' if peer is None else f'{peer:10.3f}'}")
    ours_median = statistics.median(o for o, _ in rows.values())
    line = f"  {'median':48} {ours_median:6.3f}"
    peers = [p for _, p in rows.values() if p is not None]
    if peers:
        line += f" {statistics.median(peers):10.3f}"
    print(line)
    print("  target: our median at least 0.90")


def repaired_pages(paths):
    helper = BUILD / "bench" / "bench_html_repair_pages"
    if not helper.exists():
        return None
    out = subprocess.run([str(helper), *map(str, paths)], capture_output=True, text=True, check=True).stdout
    return {line.split("\t")[0] for line in out.splitlines() if line}


def main():
    import _krel_documents as D
    from peak_memory import peak_growth, reset_peak

    paths = sorted(FIXTURES.glob("*.html"))
    pages = [(p.name, p.read_bytes()) for p in paths]
    convert = lambda data: D.to_markdown(data=data, format="html")  # noqa: E731
    for _, data in pages:
        convert(data)  # warm
    try:
        baseline = reset_peak()
    except OSError:
        baseline = None
    ours = per_page_best(convert, pages, RUNS)
    growth = peak_growth(baseline) if baseline is not None else None

    repaired = repaired_pages(paths)
    sizes = {n: len(d) for n, d in pages}
    groups = [("all pages", [n for n, _ in pages])]
    if repaired is not None:
        groups.append(("pages without repair", [n for n, _ in pages if n not in repaired]))

    td, td_why = turndown()
    h2t, h2t_why = html2text_peer(pages)

    print(f"{len(pages)} pages, {sum(sizes.values()) / 1e6:.2f} MB")
    if repaired is None:
        print("pages taking the HTML5 repair: unknown (bench_html_repair_pages not built)")
    else:
        rb = sum(sizes[n] for n in repaired)
        print(f"pages taking the HTML5 repair: {len(repaired)} ({rb / 1e6:.2f} MB): {', '.join(sorted(repaired))}")
    for label, names in groups:
        mb = sum(sizes[n] for n in names) / 1e6
        ours_s = sum(ours[n] for n in names)
        print(f"\n{label} ({len(names)}, {mb:.2f} MB)")
        print(f"  ours (to_markdown)  {ours_s * 1e3:9.2f} ms  {mb / ours_s:8.1f} MB/s")
        for peer_label, peer, why in (("turndown", td, td_why), ("html2text", h2t, h2t_why)):
            if peer is None:
                print(f"  {peer_label:<19} skipped: {why}")
                continue
            s = sum(peer[n] for n in names)
            print(f"  {peer_label:<19} {s * 1e3:9.2f} ms  {mb / s:8.1f} MB/s   ours is {s / ours_s:6.1f}x faster")
    slowest = max(ours, key=ours.get)
    print(f"\nslowest page: {slowest} {ours[slowest] * 1e3:.1f} ms (bound: 2 s per call)")
    if growth is not None:
        print(f"\npeak resident growth over the timed loop: {growth / 1e6:.1f} MB")
    print("speed targets: 100 MB/s and 10x turndown without repair, 5x turndown on all pages")
    print_quality(*quality(pages, convert))

    big = bytearray()
    limit = (32 << 20) - 1
    while len(big) < limit:
        for _, data in pages:
            big += data
    big = bytes(big[:limit])
    t0 = time.perf_counter()
    convert(big)
    print(f"one {len(big) / (1 << 20):.1f} MiB page of the fixture pages repeated: {time.perf_counter() - t0:.2f} s")


if __name__ == "__main__":
    main()
