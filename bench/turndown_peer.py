"""turndown, the HTML-to-Markdown peer of the HTML benchmarks: installed on
first use into a scratch folder (BENCH_SCRATCH, default
/tmp/krel-bench-turndown, never a project dependency) and run under node
with a timing script of the caller's."""
import json
import os
import pathlib
import shutil
import subprocess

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
