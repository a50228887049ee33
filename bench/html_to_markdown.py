#!/usr/bin/env python3
"""HTML to Markdown through _krel_documents.to_markdown(data=..., format="html")
over the 33 saved web pages of the shared fixtures, in one process, beside
turndown (under node, warm, timed inside node) and python3-html2text on the
same pages in the same run. Prints MB/s and ratios over all pages and over
the pages that need no HTML5 markup repair, the pages that take the repair,
the peak resident growth of the loop, and one 32 MiB page made of the
fixture pages repeated.

Run: /usr/bin/python3 bench/html_to_markdown.py  (after building)
Peers: turndown is installed by this script into a scratch folder
(BENCH_SCRATCH, default /tmp/krel-bench-turndown); html2text is Debian's
python3-html2text (apt-get install python3-html2text).
"""
import pathlib
import subprocess
import sys
import time

from turndown_peer import PER_PAGE_JS, run_turndown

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
    if growth is not None:
        print(f"\npeak resident growth over the timed loop: {growth / 1e6:.1f} MB")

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
