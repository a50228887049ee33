"""turndown, the HTML-to-Markdown peer of the HTML benchmarks: installed on
first use into a scratch folder (BENCH_SCRATCH, default
/tmp/krel-bench-turndown, never a project dependency) and run under node
with a timing script of the caller's."""
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

SCRATCH = pathlib.Path(os.environ.get("BENCH_SCRATCH", "/tmp/krel-bench-turndown"))


def run_turndown(script_text, *args):
    """Runs the node script (which requires 'turndown' and prints one JSON
    value) with `args`; returns (value, None) or (None, why it was skipped)."""
    if not shutil.which("node") or not shutil.which("npm"):
        return None, "node/npm not found"
    if not (SCRATCH / "node_modules" / "turndown").exists():
        SCRATCH.mkdir(parents=True, exist_ok=True)
        r = subprocess.run(["npm", "install", "--silent", "--no-audit", "--no-fund", "--prefix", str(SCRATCH),
                            "turndown@7"], capture_output=True, text=True)
        if r.returncode != 0:
            return None, "npm install turndown failed: " + r.stderr.strip()[-200:]
    script = SCRATCH / "bench_turndown.js"
    script.write_text(script_text)
    r = subprocess.run(["node", str(script), *map(str, args)], capture_output=True, text=True, cwd=SCRATCH)
    if r.returncode != 0:
        return None, "turndown run failed: " + r.stderr.strip()[-200:]
    return json.loads(r.stdout), None


# Best of three per page over every .html file of the folder given as the
# script's argument; prints {name: seconds}.
PER_PAGE_JS = r"""
const fs = require('fs');
const path = require('path');
const TurndownService = require('turndown');
const dir = process.argv[2];
const names = fs.readdirSync(dir).filter(n => n.endsWith('.html')).sort();
const pages = names.map(n => fs.readFileSync(path.join(dir, n), 'utf8'));
const td = new TurndownService();
for (const p of pages) td.turndown(p);  // warm
const best = names.map(() => Infinity);
for (let r = 0; r < 3; r++) {
  pages.forEach((p, i) => {
    const t0 = process.hrtime.bigint();
    td.turndown(p);
    best[i] = Math.min(best[i], Number(process.hrtime.bigint() - t0) / 1e9);
  });
}
console.log(JSON.stringify(Object.fromEntries(names.map((n, i) => [n, best[i]]))));
"""


def compare_pages(pages, convert, runs, target):
    """Times `convert` (best of `runs`) and turndown on each (name, bytes)
    page and prints MB/s and the ratio per page and for all pages."""
    with tempfile.TemporaryDirectory() as tmp:
        tmpdir = pathlib.Path(tmp)
        ours = {}
        for name, data in pages:
            (tmpdir / name).write_bytes(data)
            convert(data)  # warm
            best = float("inf")
            for _ in range(runs):
                t0 = time.perf_counter()
                convert(data)
                best = min(best, time.perf_counter() - t0)
            ours[name] = best
        peer, why = run_turndown(PER_PAGE_JS, tmpdir)

    print(f"{'page':34} {'MB':>7} {'ours MB/s':>10} {'turndown MB/s':>14} {'ratio':>7}")
    total_mb = total_ours = total_peer = 0.0
    for name, data in pages:
        mb = len(data) / 1e6
        o = mb / ours[name]
        line = f"{name:34} {mb:7.2f} {o:10.1f}"
        if peer:
            t = mb / peer[name]
            line += f" {t:14.1f} {o / t:6.1f}x"
            total_peer += peer[name]
        print(line)
        total_mb += mb
        total_ours += ours[name]
    line = f"{'all pages':34} {total_mb:7.2f} {total_mb / total_ours:10.1f}"
    if peer:
        line += f" {total_mb / total_peer:14.1f} {total_peer / total_ours:6.1f}x"
    print(line)
    if not peer:
        print("turndown skipped:", why)
    print("targets:", target)


# turndown's Markdown of every .html file of the folder given as the
# script's argument, with ATX headings, fenced code, "-" bullets and the
# non-content elements removed; prints {name: markdown}.
MARKDOWN_JS = r"""
const fs = require('fs');
const path = require('path');
const TurndownService = require('turndown');
const dir = process.argv[2];
const names = fs.readdirSync(dir).filter(n => n.endsWith('.html')).sort();
const td = new TurndownService({headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-'});
td.remove(['script', 'style', 'noscript', 'template', 'title', 'nav', 'form']);
const out = {};
for (const n of names) out[n] = td.turndown(fs.readFileSync(path.join(dir, n), 'utf8'));
console.log(JSON.stringify(out));
"""
