#!/usr/bin/env python3
"""repair_json on damaged JSON (the tolerant parser), beside peers from the same run.

Documents of 1, 4 and 16 MB of records, in three forms:

- intact:  plain JSON records; ours (repair_json, which reads valid JSON
  strictly) against json.dumps(json.loads(s)); target ratio 1.0.
- json5:   the damages JSON5 can read (comments, single quotes, unquoted keys,
  trailing commas); ours against python3-json5's json5.loads (1 MB only: it
  is pure Python); target 50x.
- damaged: model-output damage (prose and an unclosed code fence around the
  text, missing commas, Python literals, bare words, single quotes, comments,
  trailing commas, a cut-off tail); ours against the npm package jsonrepair
  run under node; target 5x. jsonrepair also runs on the json5 documents,
  by default on the 1 MB ones only (see PEER_MAX_MB).

Per form it prints MB/s per size and the time ratio of each size step (4x the
size; the aim is at most 4.5x the time). "ratio" is the peer's time over
ours: above 1 means we are faster. The value each side reads is compared as
an oracle ("same value" or not; the prose that jsonrepair keeps as a string
of its own is set aside).

Peers are never project dependencies: jsonrepair is installed by this script
into a scratch folder ($BENCH_SCRATCH, default /tmp/krel-bench-jsonrepair);
python3-json5 comes from Debian (apt-get install python3-json5).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/json_tolerant.py
"""
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from interleaved import best_of as best_of_rounds, interleaved  # noqa: E402

import _krel  # noqa: E402

SCRATCH = pathlib.Path(os.environ.get("BENCH_SCRATCH", "/tmp/krel-bench-jsonrepair"))
# jsonrepair's time grows with the square of the size on these documents
# (about 15 s at 1 MB here), so by default it runs on the 1 MB ones only.
PEER_MAX_MB = int(os.environ.get("BENCH_JSONREPAIR_MAX_MB", "1"))
SIZES_MB = (1, 4, 16)
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "status", "pending", "done", "user", "item"]


def record(rng, i):
    return {
        "id": i,
        "name": " ".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 4))),
        "active": rng.random() < 0.5,
        "score": round(rng.uniform(0, 100), 2),
        "tags": [rng.choice(WORDS) for _ in range(rng.randrange(4))],
        "owner": {"id": rng.randrange(10**6), "email": f"user{rng.randrange(10**5)}@example.com"},
        "parent": None if rng.random() < 0.7 else rng.randrange(10**9),
    }


def records(rng, target):
    out, size = [], 0
    while size < target:
        r = record(rng, len(out))
        out.append(r)
        size += len(json.dumps(r)) + 2
    return out


def json5_text(recs, rng):
    """Comments, single quotes, unquoted keys, trailing commas."""
    def value(v):
        if isinstance(v, str):
            return "'" + v + "'"
        if isinstance(v, dict):
            return "{" + " ".join(f"{k}: {value(x)}," for k, x in v.items()) + "}"
        if isinstance(v, list):
            return "[" + " ".join(value(x) + "," for x in v) + "]"
        return json.dumps(v)
    parts = ["// exported records\n["]
    for i, r in enumerate(recs):
        if i % 7 == 0:
            parts.append(f"/* record {i} */\n")
        parts.append(value(r) + ",\n")
    parts.append("]\n")
    return "".join(parts)


def damaged_text(recs, rng):
    """Model-output damage around and inside the records. A record either
    lacks its commas or has quote damage, not both: together they are
    ambiguous for any repairer."""
    def value(v, loose):
        if v is None:
            return "None"
        if v is True:
            return "True"
        if v is False:
            return "False"
        if isinstance(v, str):
            if loose and " " not in v and "@" not in v and rng.random() < 0.3:
                return v  # a bare word
            return ("'" + v + "'") if loose and rng.random() < 0.2 else json.dumps(v)
        if isinstance(v, dict):
            missing_commas = loose and rng.random() < 0.2
            inner = loose and not missing_commas
            members = []
            for k, x in v.items():
                key = k if inner and rng.random() < 0.3 else json.dumps(k)
                members.append(f"{key}: {value(x, inner)}")
            return "{" + (" " if missing_commas else ", ").join(members) + ("," if inner and rng.random() < 0.2 else "") + "}"
        if isinstance(v, list):
            return "[" + ", ".join(value(x, loose) for x in v) + "]"
        return json.dumps(v)
    parts = ["Here is the data you asked for:\n```json\n["]
    for i, r in enumerate(recs):
        if i % 11 == 0:
            parts.append("  // next batch\n")
        parts.append(value(r, True) + ",\n")
    text = "".join(parts)
    return text[: len(text) - 37]  # cut off mid-record, fence never closed


def node_jsonrepair(paths):
    """Best seconds per file of jsonrepair under node, and the repaired texts' paths."""
    if not shutil.which("node") or not shutil.which("npm"):
        return None, "node/npm not found"
    if not (SCRATCH / "node_modules" / "jsonrepair").exists():
        SCRATCH.mkdir(parents=True, exist_ok=True)
        r = subprocess.run(["npm", "install", "--silent", "--no-audit", "--no-fund", "--prefix", str(SCRATCH),
                            "jsonrepair@3"], capture_output=True, text=True)
        if r.returncode != 0:
            return None, "npm install jsonrepair failed: " + r.stderr.strip()[-200:]
    script = SCRATCH / "bench_jsonrepair.mjs"
    script.write_text(NODE_SCRIPT)
    r = subprocess.run(["node", str(script), *map(str, paths)], capture_output=True, text=True, cwd=SCRATCH)
    if r.returncode != 0:
        return None, "jsonrepair run failed: " + r.stderr.strip()[-300:]
    return json.loads(r.stdout), None


NODE_SCRIPT = r"""
import { readFileSync, writeFileSync } from 'node:fs';
import { jsonrepair } from 'jsonrepair';
const out = {};
for (const path of process.argv.slice(2)) {
  const text = readFileSync(path, 'utf8');
  let best = Infinity, repaired = null, error = null;
  let spent = 0;
  for (let i = 0; i < 4 && spent < 2; i++) {
    const t0 = process.hrtime.bigint();
    try { repaired = jsonrepair(text); } catch (e) { error = String(e.message || e); break; }
    const took = Number(process.hrtime.bigint() - t0) / 1e9;
    best = Math.min(best, took);
    spent += took;
  }
  if (repaired !== null) writeFileSync(path + '.jsonrepair', repaired);
  out[path] = error === null ? { seconds: best } : { error };
}
process.stdout.write(JSON.stringify(out));
"""


def best_of(fn, n=3):
    return best_of_rounds(n, fn)


def steps(times):
    return "  ".join(f"{b / a:.2f}x" for a, b in zip(times, times[1:]))


def main():
    sys.stdout.reconfigure(line_buffering=True)
    rng = random.Random(17)
    docs = {"intact": {}, "json5": {}, "damaged": {}}
    for mb in SIZES_MB:
        recs = records(rng, mb * 1_000_000)
        docs["intact"][mb] = json.dumps(recs)
        docs["json5"][mb] = json5_text(recs, rng)
        docs["damaged"][mb] = damaged_text(recs, rng)

    print("repair_json on intact records, beside json.dumps(json.loads(s)) (target 1.0x)")
    times = []
    for mb in SIZES_MB:
        s = docs["intact"][mb]
        ours, peer, lo, hi = interleaved(lambda: _krel.repair_json(s), lambda: json.dumps(json.loads(s)), repeat=3)
        times.append(ours)
        size = len(s.encode()) / 1e6
        print(f"  {mb:3d} MB  ours {size / ours:8.1f} MB/s  json {size / peer:8.1f} MB/s  ratio {peer / ours:5.2f}"
              f"  (turns {lo:.2f}..{hi:.2f})")
    print(f"  time per size step: {steps(times)}")

    for form in ("json5", "damaged"):
        print(f"\nrepair_json on {form} records: our throughput and size steps")
        times = []
        for mb in SIZES_MB:
            s = docs[form][mb]
            t = best_of(lambda: _krel.repair_json(s))
            times.append(t)
            print(f"  {mb:3d} MB  ours {len(s.encode()) / 1e6 / t:8.1f} MB/s")
        print(f"  time per size step: {steps(times)}")

    print("\nbeside python3-json5's json5.loads on the JSON5-readable damages (target 50x)")
    try:
        import json5
    except ImportError:
        json5 = None
        print("  skipped: python3-json5 not installed (apt-get install python3-json5)")
    if json5 is not None:
        s = docs["json5"][1]
        ours = best_of(lambda: _krel.repair_json_loads(s))
        t0 = time.perf_counter()
        theirs = json5.loads(s)
        peer = time.perf_counter() - t0
        same = _krel.repair_json_loads(s) == theirs
        print(f"    1 MB  ours {1 / ours:8.1f} MB/s  json5 {1 / peer:8.2f} MB/s  ratio {peer / ours:7.1f}"
              f"  same value: {same}")

    print("\nbeside jsonrepair (npm, under node) on the same damaged documents (target 5x)")
    with tempfile.TemporaryDirectory() as tmp:
        paths = {}
        for form in ("json5", "damaged"):
            for mb in SIZES_MB:
                if mb > PEER_MAX_MB:
                    continue
                p = pathlib.Path(tmp) / f"{form}_{mb}.txt"
                p.write_text(docs[form][mb], encoding="utf-8")
                paths[(form, mb)] = p
        peer, why = node_jsonrepair(list(paths.values()))
        if peer is None:
            print(f"  skipped: {why}")
            return
        print(f"  (sizes above {PEER_MAX_MB} MB skipped: the peer's time grows with the square of the size;"
              " BENCH_JSONREPAIR_MAX_MB raises the limit)")
        for (form, mb), p in paths.items():
            s = docs[form][mb]
            size = len(s.encode()) / 1e6
            entry = peer[str(p)]
            ours = best_of(lambda: _krel.repair_json(s))
            if "error" in entry:
                print(f"  {form:8s} {mb:3d} MB  ours {size / ours:8.1f} MB/s  jsonrepair failed: {entry['error'][:80]}")
                continue
            theirs = json.loads(pathlib.Path(str(p) + ".jsonrepair").read_text(encoding="utf-8"))
            mine = _krel.repair_json_loads(s)
            # jsonrepair keeps the prose before the records as a string of its own.
            same = mine == theirs or (isinstance(theirs, list) and len(theirs) == 2 and isinstance(theirs[0], str)
                                      and mine == theirs[1])
            print(f"  {form:8s} {mb:3d} MB  ours {size / ours:8.1f} MB/s  jsonrepair {size / entry['seconds']:8.1f} MB/s"
                  f"  ratio {entry['seconds'] / ours:6.2f}  same value: {same}")


if __name__ == "__main__":
    main()
