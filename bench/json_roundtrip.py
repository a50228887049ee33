#!/usr/bin/env python3
"""repair_json and repair_json_loads on valid JSON, beside peers from the same run.

Documents of 1 MB and 10 MB, three shapes: object-heavy records, float-heavy
records, and non-ASCII text. Throughput in MB/s of the input text.

- repair_json(s)        against json.dumps(json.loads(s)) and orjson.dumps(orjson.loads(s))
- repair_json_loads(s)  against json.loads(s) and orjson.loads(s)
- further peers where Debian ships them for this interpreter: ujson, simplejson
  (installed here with apt-get if missing, never a project dependency).

"ratio" is ours over the peer's throughput: 1.0 or more means we are as fast.
orjson is not packaged by Debian: when this interpreter lacks it, the orjson
rows run in a child process under another interpreter that has it (the
machine's own Python 3.11), timing ours there as well so each ratio compares
figures from one interpreter; with none found the rows are skipped with a note.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/json_roundtrip.py
"""
import importlib
import json
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import time

BUILD_PYTHON = pathlib.Path(__file__).resolve().parents[1] / "build" / "python"


def records_doc(rng, target):
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "status", "pending", "done", "user", "item"]
    out, size = [], 0
    while size < target:
        r = {
            "id": rng.randrange(10**9),
            "name": " ".join(rng.choice(words) for _ in range(rng.randrange(1, 4))),
            "active": rng.random() < 0.5,
            "score": round(rng.uniform(0, 100), 2),
            "tags": [rng.choice(words) for _ in range(rng.randrange(4))],
            "owner": {"id": rng.randrange(10**6), "email": f"user{rng.randrange(10**5)}@example.com"},
            "parent": None if rng.random() < 0.7 else rng.randrange(10**9),
            "note": "line one\nline \"two\"" if rng.random() < 0.1 else "",
        }
        out.append(r)
        size += len(json.dumps(r)) + 2
    return out


def floats_doc(rng, target):
    out, size = [], 0
    while size < target:
        r = {"t": rng.random() * 1e9, "v": [rng.uniform(-1, 1) * 10.0 ** rng.randrange(-8, 8) for _ in range(16)]}
        out.append(r)
        size += len(json.dumps(r)) + 2
    return out


def text_doc(rng, target):
    pieces = ["Zürich", "naïve café", "東京都の天気", "Привет, мир", "emoji 😀🎉", "مرحبا بالعالم", "ελληνικά",
              "plain ascii words", "tab\tand \"quotes\""]
    out, size = [], 0
    while size < target:
        r = {"title": rng.choice(pieces), "body": " ".join(rng.choice(pieces) for _ in range(rng.randrange(4, 20))),
             "lang": rng.choice(["de", "ja", "ru", "ar", "el"])}
        out.append(r)
        size += len(json.dumps(r, ensure_ascii=False).encode()) + 2
    return out


def documents():
    rng = random.Random(7)
    docs = []
    for mb in (1, 10):
        for label, make in (("object-heavy", records_doc), ("float-heavy", floats_doc), ("non-ASCII", text_doc)):
            s = json.dumps(make(rng, mb * 1_000_000), ensure_ascii=False)
            docs.append((f"{label} {mb} MB", s))
    return docs


def best_of_rounds(fns, size):
    """The best time of each function over rounds that run them in turn, so
    a busy machine slows every contender alike."""
    rounds = 9 if size < 5_000_000 else 5
    best = {name: float("inf") for name in fns}
    for _ in range(rounds):
        for name, fn in fns.items():
            t = time.perf_counter()
            fn()
            best[name] = min(best[name], time.perf_counter() - t)
    return best


def peer_functions(names):
    """The round-trip and load functions of each available peer."""
    out = {}
    for name in names:
        try:
            mod = importlib.import_module(name)
        except ImportError:
            continue
        if name == "json":
            out[name] = (lambda s: json.dumps(json.loads(s)), json.loads)
        elif name == "orjson":
            out[name] = (lambda s, m=mod: m.dumps(m.loads(s)), mod.loads)
        else:
            out[name] = (lambda s, m=mod: m.dumps(m.loads(s)), mod.loads)
    return out


def measure(doc_paths, peers):
    """{doc label: {impl: (roundtrip MB/s, loads MB/s)}} for ours and the peers."""
    import _krel
    table = {}
    for label, path in doc_paths:
        s = pathlib.Path(path).read_text(encoding="utf-8")
        assert _krel.repair_json(s, ensure_ascii=False) == json.dumps(json.loads(s), ensure_ascii=False)
        mb = len(s.encode()) / 1e6
        fns = {("ours", 0): lambda: _krel.repair_json(s), ("ours", 1): lambda: _krel.repair_json_loads(s)}
        for name, (roundtrip, loads) in peer_functions(peers).items():
            fns[(name, 0)] = lambda f=roundtrip: f(s)
            fns[(name, 1)] = lambda f=loads: f(s)
        best = best_of_rounds(fns, len(s))
        table[label] = {name: (mb / best[(name, 0)], mb / best[(name, 1)]) for name, _ in fns}
    return table


def ensure_debian_peer(module, package):
    try:
        importlib.import_module(module)
        return True
    except ImportError:
        pass
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", package],
                   check=False, capture_output=True)
    importlib.invalidate_caches()
    try:
        importlib.import_module(module)
        return True
    except ImportError:
        return False


def interpreter_with(module):
    seen = {os.path.realpath(sys.executable)}
    for candidate in ("python3", "python3.11", "python3.12", "python3.13", "python3.10"):
        exe = shutil.which(candidate)
        if not exe:
            continue
        real = subprocess.run([exe, "-c", "import sys; print(sys.executable)"], capture_output=True, text=True)
        path = real.stdout.strip() or exe
        if path in seen:
            continue
        seen.add(path)
        probe = subprocess.run([exe, "-c", f"import {module}, sys; print({module}.__version__, sys.version.split()[0])"],
                               capture_output=True, text=True)
        if probe.returncode == 0:
            return exe, probe.stdout.strip()
    return None, None


def print_table(table, peers, title):
    print(title)
    for label, row in table.items():
        for column, name in ((0, "repair_json"), (1, "repair_json_loads")):
            ours = row["ours"][column]
            line = [f"  {label if column == 0 else '':<20} {name:<17} {ours:7.1f} MB/s"]
            line += [f"{p} {row[p][column]:7.1f} ({ours / row[p][column]:4.2f}x)" for p in peers if p in row]
            print("   ".join(line))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--worker":
        paths = json.loads(sys.argv[2])
        print(json.dumps(measure(paths, sys.argv[3].split(","))))
        return 0
    debian_peers = [m for m, p in (("ujson", "python3-ujson"), ("simplejson", "python3-simplejson"))
                    if ensure_debian_peer(m, p)]
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, (label, s) in enumerate(documents()):
            path = pathlib.Path(tmp) / f"doc{i}.json"
            path.write_text(s, encoding="utf-8")
            paths.append((label, str(path)))
        peers = ["json"] + (["orjson"] if "orjson" in peer_functions(["orjson"]) else []) + debian_peers
        print_table(measure(paths, peers), peers,
                    f"Python {sys.version.split()[0]} ({sys.executable}); ratio = ours / peer throughput")
        if "orjson" not in peers:
            exe, version = interpreter_with("orjson")
            if exe is None:
                print("orjson: not installed for any interpreter here; its rows are skipped")
            else:
                env = dict(os.environ)
                env["PYTHONPATH"] = os.pathsep.join([str(BUILD_PYTHON)] + [p for p in sys.path if "build" in p])
                out = subprocess.run([exe, __file__, "--worker", json.dumps(paths), "json,orjson"],
                                     capture_output=True, text=True, env=env, check=True)
                orjson_version, py_version = version.split()
                print_table(json.loads(out.stdout), ["json", "orjson"],
                            f"Python {py_version} ({exe}) with orjson {orjson_version}; same documents")
    return 0


if __name__ == "__main__":
    sys.exit(main())
