#!/usr/bin/env python3
"""Schema-guided coercion of a 10 MB array of records, beside pydantic.

The records need the coercions pydantic's lax mode also makes: numeric
strings to integers and numbers, "yes"/"no" to booleans, 3.0 to an integer.

Ours: repair_json_loads(t, schema=S) (strict read, validation fails, the
guided repair coerces, the result validates).
Peers, each in the interpreter that has it, timed on the same text in the
same run:
- pydantic 2 (the machine's Python 3.11): TypeAdapter(list[M]).validate_json(t);
  target 1.0x;
- python3-pydantic 1.10 (Debian's /usr/bin/python3): parse_raw_as(List[M], t);
  target 10x.

"ratio" is the peer's time over ours: above 1 means we are faster. Both
sides must produce the same records.

Benchmark-only package: apt-get install python3-pydantic.
Run: PYTHONPATH=build/python python3 bench/json_guided.py
(_krel is loaded in the interpreter that runs this script; pydantic 1.10
runs in /usr/bin/python3 as a child process on the same text.)
"""
import json
import os
import pathlib
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from interleaved import best_of, interleaved  # noqa: E402

import _krel  # noqa: E402

TURNS = int(os.environ.get("BENCH_TURNS", "3"))

SCHEMA = {
    "type": "array",
    "items": {
        "type": "object",
        "required": ["id", "name", "active", "score", "count", "ratio"],
        "properties": {
            "id": {"type": "integer"},
            "name": {"type": "string"},
            "active": {"type": "boolean"},
            "score": {"type": "number"},
            "count": {"type": "integer"},
            "ratio": {"type": "number"},
        },
    },
}

MODEL_SOURCE = """
from typing import List
class M(BaseModel):
    id: int
    name: str
    active: bool
    score: float
    count: int
    ratio: float
"""

V1_SCRIPT = r"""
import json, sys, time
from typing import List
from pydantic import BaseModel, parse_raw_as
exec(sys.argv[2], globals())
text = open(sys.argv[1]).read()
best = float("inf")
for _ in range(3):
    t0 = time.perf_counter()
    out = parse_raw_as(List[M], text)
    best = min(best, time.perf_counter() - t0)
print(json.dumps({"best": best, "first": out[0].dict(), "n": len(out)}))
"""


def record(rng, i):
    return {
        "id": str(i),
        "name": "item %d" % rng.randrange(10**6),
        "active": rng.choice(["yes", "no"]),
        "score": "%d.%d" % (rng.randrange(100), rng.randrange(100)),
        "count": float(rng.randrange(1000)),
        "ratio": rng.random(),
    }


def big_array(rng, size):
    out, total, i = [], 0, 0
    while total < size:
        r = record(rng, i)
        out.append(r)
        total += len(json.dumps(r)) + 2
        i += 1
    return json.dumps(out)


def line(label, ours, peer, lo, hi, target):
    print(f"  {label:<30} ours {ours * 1e3:9.1f} ms  peer {peer * 1e3:9.1f} ms  ratio {peer / ours:6.2f}x "
          f"(turns {lo:.2f}-{hi:.2f}; target {target})")


def main():
    text = big_array(random.Random(1), 10 * 1024 * 1024)
    ours = _krel.repair_json_loads(text, schema=SCHEMA)
    print(f"10 MB array: {len(text) / 1e6:.1f} MB, {len(ours)} records")
    ours_fn = lambda: _krel.repair_json_loads(text, schema=SCHEMA)  # noqa: E731

    try:
        import pydantic
        if not pydantic.VERSION.startswith("2"):
            raise ImportError
        from pydantic import BaseModel, TypeAdapter
        namespace = {"BaseModel": BaseModel}
        exec(MODEL_SOURCE, namespace)
        adapter = TypeAdapter(list[namespace["M"]])
        peer = adapter.validate_json(text)
        assert [m.model_dump() for m in peer[:100]] == ours[:100], "pydantic 2 disagrees"
        print(f"pydantic {pydantic.VERSION} (TypeAdapter(list[M]).validate_json):")
        line("10 MB array", *interleaved(ours_fn, lambda: adapter.validate_json(text), repeat=3), "1.0x")
    except ImportError:
        print("pydantic 2: not importable in this interpreter")

    # pydantic 1.10 runs in its own interpreter: it and ours take turns, so a
    # loaded machine weighs on both alike; each side's best over all turns.
    v1 = "/usr/bin/python3"
    peer_times, our_times = [], []
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "doc.json"
        path.write_text(text)
        script = pathlib.Path(tmp) / "v1.py"
        script.write_text(V1_SCRIPT)
        for _ in range(TURNS):
            r = subprocess.run([v1, str(script), str(path), MODEL_SOURCE], capture_output=True, text=True,
                               env={k: v for k, v in os.environ.items() if k != "PYTHONPATH"})
            if r.returncode != 0:
                print("python3-pydantic 1.10: skipped (" + r.stderr.strip()[-200:] + ")")
                return
            out = json.loads(r.stdout)
            assert out["n"] == len(ours) and out["first"] == ours[0], "pydantic 1.10 disagrees"
            peer_times.append(out["best"])
            our_times.append(best_of(3, ours_fn))
    ratios = [p / o for o, p in zip(our_times, peer_times)]
    print("python3-pydantic 1.10 (parse_raw_as(List[M], t), in /usr/bin/python3):")
    line("10 MB array", min(our_times), min(peer_times), min(ratios), max(ratios), "10x")


if __name__ == "__main__":
    main()
