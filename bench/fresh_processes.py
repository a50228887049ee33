"""The best of several fresh processes.

This host sometimes runs a whole process slower than its twin: up to 1.9x,
for the process's whole life, on any CPU and with any address layout. A
side timed inside one process can land in that mode for all its rounds,
while a peer that is a new process each round (pandoc, pdftotext, node)
gets a fresh chance every round. So the benches time such a side in several
fresh processes and keep the best, as each keeps its best round.

Processes: BENCH_PROCESSES (default 3).
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def process_count():
    return max(1, int(os.environ.get("BENCH_PROCESSES", "3")))


def lowest(a, b):
    """Element-wise minimum of two results of the same shape (numbers,
    lists, tuples, dicts); other values must agree and are kept."""
    if isinstance(a, bool) or not isinstance(a, (int, float, list, tuple, dict)):
        return a
    if isinstance(a, (int, float)):
        return min(a, b)
    if isinstance(a, dict):
        return {k: lowest(v, b[k]) for k, v in a.items()}
    return type(a)(lowest(x, y) for x, y in zip(a, b, strict=True))


def best_run(argv, parse, processes=None):
    """Runs `argv` in `processes` fresh processes; parse(stdout) turns each
    output into numbers; returns their element-wise minimum and the first
    output."""
    best = first = None
    for _ in range(processes or process_count()):
        out = subprocess.run(argv, capture_output=True, text=True, check=True).stdout
        value = parse(out)
        best = value if best is None else lowest(best, value)
        first = out if first is None else first
    return best, first


def best_call(module, function, *args, processes=None):
    """module.function(*args) in `processes` fresh Python processes (this
    interpreter, the bench folder on the path, arguments and result as
    JSON); the element-wise minimum of the results."""
    code = ("import json, sys; sys.path.insert(0, sys.argv[1]); "
            f"from {module} import {function} as f; "
            "print(json.dumps(f(*json.loads(sys.argv[2]))))")
    argv = [sys.executable, "-c", code, HERE, json.dumps(list(args))]
    return best_run(argv, lambda out: json.loads(out.splitlines()[-1]), processes)[0]
