#!/usr/bin/env python3
"""Valid documents checked against a JSON Schema, beside peers from the same run.

Ours: repair_json_loads(t, schema=S), which reads the text strictly, takes the
schema argument (each call; one equal to a recent one is compared rather than
converted, and its preparation reused) and validates the value with our
validator.
Peers (each also parses with json.loads):

- python3-jsonschema's Draft202012Validator, built once; targets 20x on the
  10 MB array, 10x per call on one 2 KB record;
- python3-fastjsonschema, compiled once; targets 1.0x on the 10 MB array,
  within 2x (ratio 0.5) on one record;
- ajv under node (npm, installed by this script into $BENCH_SCRATCH, default
  /tmp/krel-bench-ajv), schema compiled once, JSON.parse + validate; target
  within 2x on the 10 MB array.

"ratio" is the peer's time over ours: above 1 means we are faster. Every side
must find the documents valid.

Benchmark-only packages: apt-get install python3-jsonschema python3-fastjsonschema.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/json_schema.py
"""
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from interleaved import interleaved  # noqa: E402

import _krel  # noqa: E402

SCRATCH = pathlib.Path(os.environ.get("BENCH_SCRATCH", "/tmp/krel-bench-ajv"))
WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "status", "pending", "done", "user", "item"]

RECORD = {
    "type": "object",
    "required": ["id", "name", "active", "score", "tags", "owner"],
    "properties": {
        "id": {"type": "integer", "minimum": 0},
        "name": {"type": "string", "minLength": 1, "maxLength": 200},
        "active": {"type": "boolean"},
        "score": {"type": "number", "minimum": 0, "maximum": 100},
        "tags": {"type": "array", "items": {"enum": WORDS}, "uniqueItems": False, "maxItems": 20},
        "owner": {
            "type": "object",
            "required": ["id", "email"],
            "properties": {"id": {"type": "integer"}, "email": {"type": "string", "pattern": "^[a-z0-9]+@[a-z.]+$"}},
            "additionalProperties": False,
        },
        "parent": {"type": ["integer", "null"]},
        "notes": {"type": "array", "items": {"type": "string"}},
    },
    "additionalProperties": False,
}
ARRAY = {"type": "array", "items": RECORD}


def record(rng, i, notes):
    return {
        "id": i,
        "name": " ".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 4))),
        "active": rng.random() < 0.5,
        "score": round(rng.uniform(0, 100), 2),
        "tags": [rng.choice(WORDS) for _ in range(rng.randrange(4))],
        "owner": {"id": rng.randrange(10**6), "email": f"user{rng.randrange(10**5)}@example.com"},
        "parent": None if rng.random() < 0.7 else rng.randrange(10**9),
        "notes": [" ".join(rng.choice(WORDS) for _ in range(8)) for _ in range(notes)],
    }


def big_array(rng, size):
    out, total, i = [], 0, 0
    while total < size:
        r = record(rng, i, 0)
        out.append(r)
        total += len(json.dumps(r)) + 2
        i += 1
    return json.dumps(out)


def two_kb_record(rng):
    notes = 0
    while True:
        text = json.dumps(record(random.Random(7), 1, notes))
        if len(text) >= 2048:
            return text
        notes += 1


AJV_SCRIPT = r"""
const Ajv = require('ajv');
const fs = require('fs');
const schema = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const text = fs.readFileSync(process.argv[3], 'utf8');
const ajv = new Ajv({allErrors: false, strict: false});
const validate = ajv.compile(schema);
let best = Infinity, ok = true;
for (let i = 0; i < 5; i++) {
  const t0 = process.hrtime.bigint();
  ok = validate(JSON.parse(text)) && ok;
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
}
console.log(JSON.stringify({best, ok}));
"""


def ajv_time(schema, text):
    if not shutil.which("node") or not shutil.which("npm"):
        return None, "node/npm not found"
    if not (SCRATCH / "node_modules" / "ajv").exists():
        SCRATCH.mkdir(parents=True, exist_ok=True)
        r = subprocess.run(["npm", "install", "--silent", "--no-audit", "--no-fund", "--prefix", str(SCRATCH),
                            "ajv@8"], capture_output=True, text=True)
        if r.returncode != 0:
            return None, "npm install ajv failed: " + r.stderr.strip()[-200:]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        (tmp / "schema.json").write_text(json.dumps(schema))
        (tmp / "doc.json").write_text(text)
        (SCRATCH / "run_ajv.js").write_text(AJV_SCRIPT)
        r = subprocess.run(["node", str(SCRATCH / "run_ajv.js"), str(tmp / "schema.json"), str(tmp / "doc.json")],
                           capture_output=True, text=True, cwd=SCRATCH)
    if r.returncode != 0:
        return None, "ajv failed: " + r.stderr.strip()[-200:]
    out = json.loads(r.stdout)
    if not out["ok"]:
        return None, "ajv found the document invalid"
    return out["best"], None


def line(label, ours, peer, lo, hi, target):
    print(f"  {label:<34} ours {ours * 1e3:9.3f} ms  peer {peer * 1e3:9.3f} ms  ratio {peer / ours:6.2f}x "
          f"(turns {lo:.2f}-{hi:.2f}; target {target})")


def main():
    rng = random.Random(1)
    big = big_array(rng, 10 * 1024 * 1024)
    small = two_kb_record(rng)
    count = len(json.loads(big))
    print(f"10 MB array: {len(big) / 1e6:.1f} MB, {count} records; one record: {len(small)} bytes")

    assert _krel.repair_json_loads(big, schema=ARRAY) == json.loads(big)
    ours_big = lambda: _krel.repair_json_loads(big, schema=ARRAY)  # noqa: E731
    ours_small = lambda: _krel.repair_json_loads(small, schema=RECORD)  # noqa: E731

    try:
        import jsonschema
        v_big, v_small = jsonschema.Draft202012Validator(ARRAY), jsonschema.Draft202012Validator(RECORD)
        assert v_big.is_valid(json.loads(big))
        print("python3-jsonschema (Draft202012Validator, built once):")
        line("10 MB array", *interleaved(ours_big, lambda: v_big.validate(json.loads(big)), repeat=3), "20x")
        line("2 KB record, per call", *interleaved(ours_small, lambda: v_small.validate(json.loads(small)),
                                                    repeat=5, number=200), "10x")
    except ImportError:
        print("python3-jsonschema: not installed (apt-get install python3-jsonschema)")

    try:
        import fastjsonschema
        f_big, f_small = fastjsonschema.compile(ARRAY), fastjsonschema.compile(RECORD)
        f_big(json.loads(big))
        print("python3-fastjsonschema (compiled once):")
        line("10 MB array", *interleaved(ours_big, lambda: f_big(json.loads(big)), repeat=3), "1.0x")
        line("2 KB record, per call", *interleaved(ours_small, lambda: f_small(json.loads(small)),
                                                    repeat=5, number=200), "0.5x (within 2x)")
    except ImportError:
        print("python3-fastjsonschema: not installed (apt-get install python3-fastjsonschema)")

    ajv, why = ajv_time(ARRAY, big)
    if ajv is None:
        print(f"ajv: skipped ({why})")
    else:
        ours, _, _, _ = interleaved(ours_big, lambda: None, repeat=3)
        print("ajv under node (compiled once, JSON.parse + validate):")
        print(f"  {'10 MB array':<34} ours {ours * 1e3:9.3f} ms  peer {ajv * 1e3:9.3f} ms  ratio {ajv / ours:6.2f}x "
              f"(target 0.5x, within 2x)")


if __name__ == "__main__":
    main()
