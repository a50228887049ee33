"""repair_json, repair_json_loads and repair_json_diagnostics on valid JSON:
the canonical json.dumps text, Python objects, arguments, deadlines, and the
interpreter staying responsive and safe under large input."""
import json
import math
import os
import random
import re
import struct
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import _krel

FENCE = "```"


@pytest.mark.parametrize("text, kwargs, expected", [
    ('{"a":1}', {}, '{"a": 1}'),
    ('{"a": "é"}', {}, '{"a": "\\u00e9"}'),
    ('{"a": "é"}', {"ensure_ascii": False}, '{"a": "é"}'),
    ('["\\ud83d\\ude00", "\\u007f", "\\ud83d"]', {}, '["\\ud83d\\ude00", "\\u007f", "\\ufffd"]'),
    ("[1e16, 1e-05, 0.0001, -0.0, 5e-324, 1.7976931348623157e308, 100.0, 2.5e300, 1e400]", {},
     "[1e+16, 1e-05, 0.0001, -0.0, 5e-324, 1.7976931348623157e+308, 100.0, 2.5e+300, Infinity]"),
    ("[NaN, Infinity, -Infinity]", {}, "[NaN, Infinity, -Infinity]"),
    ('{"b": 1, "a": 2, "b": 3}', {}, '{"b": 3, "a": 2}'),
    ('""', {}, ""),
    ('[""]', {}, '[""]'),
    ("123456789012345678901234567890", {}, "123456789012345678901234567890"),
    (FENCE + 'json\n{"a": 1}\n' + FENCE, {}, '{"a": 1}'),
    ('\n  {"a": [1, 2.5, null], "b": true}\r\n', {}, '{"a": [1, 2.5, null], "b": true}'),
    ('{"k\\tey": "\\u0000\\u001f\\"\\\\/"}', {}, '{"k\\tey": "\\u0000\\u001f\\"\\\\/"}'),
    ("[[], {}, [{}]]", {}, "[[], {}, [{}]]"),
    ("-9223372036854775808", {}, "-9223372036854775808"),
])
def test_canonical_text(text, kwargs, expected):
    assert _krel.repair_json(text, **kwargs) == expected


def test_python_objects():
    assert _krel.repair_json_loads('""') == ""
    big = _krel.repair_json_loads("123456789012345678901234567890")
    assert big == 123456789012345678901234567890 and type(big) is int
    low = _krel.repair_json_loads("-9223372036854775808")
    assert low == -2**63 and type(low) is int
    value = _krel.repair_json_loads('{"a": [1, 2.5, null, true, false, {"b": "x"}], "c": -0.0, "d": NaN}')
    assert list(value) == ["a", "c", "d"]
    assert value["a"] == [1, 2.5, None, True, False, {"b": "x"}]
    assert math.copysign(1.0, value["c"]) == -1.0 and math.isnan(value["d"])
    assert _krel.repair_json_loads('{"b": 1, "a": 2, "b": 3}') == {"b": 3, "a": 2}
    assert list(_krel.repair_json_loads('{"b": 1, "a": 2, "b": 3}')) == ["b", "a"]
    assert _krel.repair_json_diagnostics('{"a": 1}') == ({"a": 1}, [])
    assert _krel.repair_json_diagnostics("[]") == ([], [])


def test_lone_surrogate_escape_reads_as_replacement_character():
    # The one difference from json.loads, which keeps the lone surrogate.
    assert _krel.repair_json_loads('"\\ud800x"') == "\ufffdx"
    assert _krel.repair_json_loads('"\\udc00\\ud83d\\ude00"') == "\ufffd\U0001f600"


def test_integers_past_the_interpreters_limit_raise_its_value_error():
    digits = "9" * 5000
    assert _krel.repair_json(digits) == digits
    with pytest.raises(ValueError) as ours:
        _krel.repair_json_loads(digits)
    with pytest.raises(ValueError) as theirs:
        json.loads(digits)
    assert str(ours.value) == str(theirs.value)
    with pytest.raises(ValueError):
        _krel.repair_json_diagnostics("[" + digits + "]")


def test_argument_errors():
    with pytest.raises(ValueError, match=r"^salvage=True requires schema\.$"):
        _krel.repair_json("{}", salvage=True)
    for fn in (_krel.repair_json, _krel.repair_json_loads, _krel.repair_json_diagnostics):
        for bad in (0, -1, float("nan"), float("inf"), -0.0):
            with pytest.raises(ValueError, match=r"^deadline_ms must be a positive finite number of milliseconds$"):
                fn("{}", deadline_ms=bad)
        # The deadline is checked before the schema is looked at.
        with pytest.raises(ValueError, match="deadline_ms must be"):
            fn("{}", deadline_ms=0, schema={})
        assert fn("{}", deadline_ms=1e-320) in ("{}", {}, ({}, []))
        assert fn("{}", deadline_ms=5) in ("{}", {}, ({}, []))
        assert fn("{}", deadline_ms=True) in ("{}", {}, ({}, []))
        for name in ("skip_json_loads", "strict", "salvage"):
            with pytest.raises(TypeError) as err:
                fn("{}", **{name: None})
            assert getattr(err.value, "__notes__", [f"'{name}'"]) == [f"while processing '{name}'"]
        with pytest.raises(TypeError):
            fn(b"{}")
        with pytest.raises(TypeError):
            fn("{}", deadline_ms="1")
        with pytest.raises(UnicodeEncodeError):
            fn('"\ud800"')
        if fn is not _krel.repair_json:
            with pytest.raises(TypeError, match="unexpected keyword argument 'ensure_ascii'"):
                fn("{}", ensure_ascii=True)
    with pytest.raises(TypeError) as err:
        _krel.repair_json("{}", ensure_ascii=1)
    assert err.value.__notes__ == ["while processing 'ensure_ascii'"]


def test_schema_and_locale_are_accepted():
    assert _krel.repair_json("{}", schema={}) == "{}"
    assert _krel.repair_json("{}", schema=True, locale="de-DE") == "{}"
    with pytest.raises(ValueError, match=r"^schema and strict cannot be used together\.$"):
        _krel.repair_json("{}", schema={}, strict=True)
    assert _krel.repair_json("{}", schema=None, locale=None) == "{}"


def test_damaged_text_goes_to_the_tolerant_parser():
    for text, expected in (("[1, 2] x", "[1, 2]"), ("{'a': 1}", '{"a": 1}'), ("[1,]", "[1]"), ("", ""),
                           ("Here: " + FENCE + "json\n[1]\n" + FENCE, "[1]")):
        assert _krel.repair_json(text) == expected
    assert _krel.repair_json("[1]", skip_json_loads=True) == "[1]"
    assert _krel.repair_json_loads(FENCE + "json\n   \n" + FENCE) == ""


@pytest.mark.parametrize("fn", ["repair_json", "repair_json_loads", "repair_json_diagnostics"])
def test_deadline_runs_out_before_the_tolerant_parse(fn):
    text = "[" + "1," * 200000
    with pytest.raises(TimeoutError) as err:
        getattr(_krel, fn)(text, deadline_ms=0.001)
    assert re.match(rf"^{fn} deadline exceeded: elapsed \d+\.\d{{3}}ms > deadline_ms 0\.001ms$", str(err.value))


def random_double(rng):
    bits = rng.getrandbits(64)
    if rng.random() < 0.1:
        bits &= 0x800FFFFFFFFFFFFF  # subnormals and zeros
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def test_doubles_match_json_dumps():
    rng = random.Random(1)
    xs = [random_double(rng) for _ in range(1_000_000)]
    xs += [0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e16, 1e15, 1e-5, 1e-4,
           0.1, 123456789.0, 9007199254740993.0, 2**63, -2.0**63, 1e22, 1e23]
    text = json.dumps(xs)
    assert _krel.repair_json(text) == text
    assert _krel.repair_json(text, ensure_ascii=False) == text
    loaded = _krel.repair_json_loads(text)
    assert len(loaded) == len(xs)
    assert all(a == b or (a != a and b != b) for a, b in zip(loaded, xs))
    assert all(math.copysign(1, a) == math.copysign(1, b) for a, b in zip(loaded, xs) if a == 0)
    # Shorter spellings, which take the exact fast path.
    short = [round(rng.uniform(-1e6, 1e6), rng.randrange(0, 8)) * 10.0 ** rng.randrange(-30, 30)
             for _ in range(100_000)]
    spelled = "[" + ", ".join(f"{x:.{rng.randrange(1, 15)}e}" for x in short) + "]"
    assert _krel.repair_json(spelled) == json.dumps(json.loads(spelled))


def random_string(rng):
    out = []
    for _ in range(rng.randrange(0, 24)):
        r = rng.random()
        if r < 0.15:
            out.append(chr(rng.randrange(0, 0x20)))
        elif r < 0.2:
            out.append(rng.choice('\x7f"\\/'))
        elif r < 0.55:
            out.append(chr(rng.randrange(0x20, 0x7f)))
        elif r < 0.8:
            out.append(chr(rng.choice([rng.randrange(0x80, 0xD800), rng.randrange(0xE000, 0x10000)])))
        else:
            out.append(chr(rng.randrange(0x10000, 0x110000)))
    return "".join(out)


def test_strings_match_json_dumps():
    rng = random.Random(2)
    strings = [random_string(rng) for _ in range(100_000)]
    for start in range(0, len(strings), 1000):
        chunk = strings[start:start + 1000]
        for ensure_ascii in (True, False):
            text = json.dumps(chunk, ensure_ascii=ensure_ascii)
            assert _krel.repair_json(text, ensure_ascii=ensure_ascii) == text
        assert _krel.repair_json_loads(json.dumps(chunk)) == chunk
    # Keys too, and one long string crossing every run length.
    doc = {s: i for i, s in enumerate(strings[:5000])}
    assert _krel.repair_json(json.dumps(doc)) == json.dumps(doc)
    long = "".join(strings[:3000])
    assert _krel.repair_json(json.dumps(long, ensure_ascii=False), ensure_ascii=False) == json.dumps(long, ensure_ascii=False)


def random_document(rng, depth=0):
    r = rng.random()
    if depth > 4 or r < 0.35:
        return rng.choice([None, True, False, rng.randrange(-10**6, 10**6), rng.random() * 1e3, random_string(rng),
                           2**70, -0.0])
    if r < 0.7:
        return [random_document(rng, depth + 1) for _ in range(rng.randrange(5))]
    return {random_string(rng)[:6]: random_document(rng, depth + 1) for _ in range(rng.randrange(5))}


def has_lone_surrogate(obj):
    try:
        json.dumps(obj, ensure_ascii=False).encode("utf-8")
        return False
    except UnicodeEncodeError:
        return True


def test_mutated_documents_match_json_or_fail_cleanly():
    rng = random.Random(3)
    alphabet = '{}[],:"\\ 0123456789.eE+-tfnulNaIy\t\n\x00é😀'
    agreed = 0
    for _ in range(10_000):
        text = json.dumps(random_document(rng), ensure_ascii=rng.random() < 0.5)
        chars = list(text)
        for _ in range(rng.randrange(1, 4)):
            op = rng.randrange(3)
            at = rng.randrange(len(chars) + 1)
            if op == 0:
                chars.insert(at, rng.choice(alphabet))
            elif chars and at < len(chars):
                if op == 1:
                    del chars[at]
                else:
                    chars[at] = rng.choice(alphabet)
        t = "".join(chars)
        try:
            ours = _krel.repair_json(t)
        except ValueError:
            ours = None
        try:
            loaded = json.loads(t)
        except ValueError:
            continue
        if has_lone_surrogate(loaded):
            continue  # lone surrogate escapes read as U+FFFD here
        # An empty string result is the empty text, by design.
        assert ours == ("" if loaded == "" else json.dumps(loaded)), t
        agreed += 1
    assert agreed > 1000


def loads_agrees_with_the_text(t):
    """repair_json_loads gives what repair_json writes, read back: the same
    value or the same error, whichever path the text takes."""
    def outcome(fn):
        try:
            return repr(fn())
        except (ValueError, TimeoutError) as e:
            return type(e).__name__ + ": " + str(e)
    def written():
        text = _krel.repair_json(t)
        return "" if text == "" else json.loads(text)
    ours = outcome(lambda: _krel.repair_json_loads(t))
    assert ours == outcome(written), t[:200]
    failed = ours.startswith(("ValueError", "TimeoutError"))
    assert outcome(lambda: _krel.repair_json_diagnostics(t)) == (ours if failed else "(" + ours + ", [])"), t[:200]


def test_python_objects_equal_the_text_read_back():
    digits = "9" * 5000
    for t in ['{"a": [1, 2.5, "x", null, true], "b": {"c": -0.0}}', "  [1e400, -1e400, 1e-400, NaN]\n",
              '{"b": 1, "a": 2, "b": [3]}', FENCE + 'json\n{"a": 1}\n' + FENCE, '"\\ud800\\u00e9"',
              "[" * 200 + "]" * 200, "[" * 201 + "]" * 201, "[1, 2] x", "[1, 2", '{"a": 1,}', "",
              # An integer past the interpreter's limit inside text the strict
              # reader stops on: the repair decides, as it always has.
              digits, "[" + digits + "]", "[" + digits + ", x]", '{"a": ' + digits + "} tail", digits + " x",
              json.dumps([{"k%d" % (i % 40): [i, str(i), i / 7]} for i in range(3000)])]:
        loads_agrees_with_the_text(t)
    rng = random.Random(5)
    alphabet = '{}[],:"\\ 0123456789.eE+-tfnulNaIy\t\n\x00é😀'
    for _ in range(3000):
        chars = list(json.dumps(random_document(rng), ensure_ascii=rng.random() < 0.5))
        for _ in range(rng.randrange(0, 3)):
            at = rng.randrange(len(chars) + 1)
            chars.insert(at, rng.choice(alphabet))
        loads_agrees_with_the_text("".join(chars))


def _record(keys, i):
    return "{" + ", ".join('"%s": %s' % (k, v) for k, v in zip(keys, [i, '"x%d"' % i, "[1, {}]", "null", "2.5", "true"] * 11)) + "}"


@pytest.mark.parametrize("name, text", [
    ("one shape", "[" + ", ".join(_record("abcdef", i) for i in range(50)) + "]"),
    ("shape changes", "[" + ", ".join(_record("abcdef" if i < 30 else "abcdeg" if i < 40 else "bacdef", i)
                                      for i in range(50)) + "]"),
    ("one member more or fewer", "[" + ", ".join(_record("abcdefg"[:5 + i % 3], i) for i in range(40)) + "]"),
    ("alternating shapes", "[" + ", ".join(_record("abcd" if i % 2 else "wxyz", i) for i in range(40)) + "]"),
    ("repeated keys", "[" + ", ".join('{"a": %d, "b": 2, "a": 3, "c": 4, "d": 5}' % i if i % 3 == 0
                                      else _record("abcd", i) for i in range(30)) + "]"),
    ("nested records", json.dumps([{"id": i, "in": {"p": i, "q": [{"r": j, "s": 1, "t": 2, "u": 3} for j in range(3)],
                                                    "v": None, "w": "x"}, "n": "a", "m": 1.5} for i in range(30)])),
    ("deep records", json.dumps([{"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": i, "b": 1, "c": 2,
                                 "d": 3}, "b": 1, "c": 2, "d": 3}, "b": 1, "c": 2, "d": 3}, "b": 1, "c": 2, "d": 3},
                                 "b": 1, "c": 2, "d": 3}, "b": 1, "c": 2, "d": 3}, "b": 1, "c": 2, "d": 3},
                                 "b": 1, "c": 2, "d": 3}, "b": 1, "c": 2, "d": 3}, "b": 1} for i in range(20)])),
    ("long keys", json.dumps([{("k%d" % j) * 9: i for j in range(70 if i % 2 else 8)} for i in range(20)])),
    ("records of leaves", json.dumps([{"a": i, "b": "x%d" % (i % 3), "c": None, "d": i / 4, "e": i % 2 == 0,
                                       "f": [] if i % 5 else {}, "g": 10 ** 30 + i} for i in range(40)])),
    ("leaves then a nested one", json.dumps([{"a": i, "b": [i] if i == 20 else i, "c": "s", "d": {}}
                                             for i in range(30)])),
])
def test_records_of_repeated_shapes_read_as_json_loads_reads_them(name, text):
    # The repair's road (strict read skipped) builds each record's dict.
    ours = _krel.repair_json_loads(text, skip_json_loads=True)
    assert json.dumps(ours) == json.dumps(json.loads(text)), name
    # Each record is a dict of its own.
    ours[0].clear()
    assert json.dumps(ours[1:]) == json.dumps(json.loads(text)[1:]), name


@pytest.mark.parametrize("kwargs", [{}, {"skip_json_loads": True}])
def test_an_integer_past_the_interpreter_limit_in_a_later_record_raises_as_json_loads_does(kwargs):
    text = "[" + ", ".join('{"a": %d, "b": "x", "c": 1.5, "d": %s}' % (i, "9" * 5000 if i == 30 else "null")
                           for i in range(40)) + "]"
    with pytest.raises(ValueError) as expected:
        json.loads(text)
    with pytest.raises(ValueError) as ours:
        _krel.repair_json_loads(text, **kwargs)
    assert str(ours.value) == str(expected.value)


@pytest.mark.parametrize("kwargs", [{}, {"skip_json_loads": True}, {"schema": {"type": "array", "items": {"type": "string"}}}])
def test_short_texts_that_stop_repeating_and_start_again_read_as_json_loads_reads_them(kwargs):
    # Past some thousands of texts that never repeat, their str are no
    # longer shared; the ones repeated after that still read the same.
    values = ["v%d" % i for i in range(20000)] + ["x", "y", "x"] * 50 + ["v7", "v19999"]
    text = json.dumps(values)
    assert _krel.repair_json_loads(text, **kwargs) == values
    # Keys too, in dicts of changing shape.
    records = [{"k%d" % (i % 3): s, "w%d" % (i % 5000): i} for i, s in enumerate(values)]
    plain = {k: v for k, v in kwargs.items() if k != "schema"}
    assert _krel.repair_json_loads(json.dumps(records), **plain) == records


@pytest.mark.parametrize("fn", ["repair_json", "repair_json_loads"])
def test_other_threads_run_during_a_large_repair(fn):
    doc = json.dumps([{"id": i, "name": "item %d" % i, "tags": ["a", "b"], "score": i * 0.5}
                      for i in range(700_000)])
    assert len(doc) > 50_000_000
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.0005)

    worker = threading.Thread(target=tick)
    worker.start()
    try:
        time.sleep(0.01)
        start = time.perf_counter()
        out = getattr(_krel, fn)(doc)
        end = time.perf_counter()
    finally:
        stop.set()
        worker.join()
    if fn == "repair_json":
        assert out == doc
    else:
        assert len(out) == 700_000 and out[-1] == {"id": 699_999, "name": "item 699999", "tags": ["a", "b"],
                                                   "score": 349999.5}
    during = [t for t in ticks if start < t < end]
    assert len(during) >= 5, (len(during), end - start)


def test_memory_error_under_an_address_space_limit():
    script = textwrap.dedent(r"""
        import json, resource, sys
        sys.path.insert(0, sys.argv[1])
        import _krel
        doc = "[" + ", ".join(['{"k": [1, 2, 3], "s": "%s"}' % ("x" * 40)] * 400000) + "]"
        _krel.repair_json('{"warm": [1]}')
        def vm_size():
            for line in open("/proc/self/status"):
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024
        limit = vm_size() + (64 << 20)  # far below what the value tree of `doc` needs
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        outcome = []
        for fn in (_krel.repair_json, _krel.repair_json_loads):
            try:
                fn(doc)
                outcome.append("ok")
            except MemoryError:
                outcome.append("MemoryError")
        print(" ".join(outcome))
    """)
    where = os.path.dirname(_krel.__file__)
    out = subprocess.run([sys.executable, "-c", script, where], capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["MemoryError", "MemoryError"], out.stdout
