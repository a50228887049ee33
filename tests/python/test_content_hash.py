"""content_hash: the SHA-256 of json.dumps(obj, sort_keys=True,
separators=(",", ":")), with its limits on hostile object graphs."""
import hashlib
import json
import os
import random
import struct
import subprocess
import sys
import textwrap

import pytest

import _krel


def reference(obj):
    return hashlib.sha256(json.dumps(obj, sort_keys=True, separators=(",", ":")).encode()).hexdigest()


def sha(text):
    return hashlib.sha256(text.encode()).hexdigest()


class L(list):
    pass


class T(tuple):
    pass


class D(dict):
    pass


class I(int):
    def __repr__(self):
        return "overridden"


class F(float):
    def __repr__(self):
        return "overridden"


class S(str):
    pass


@pytest.mark.parametrize("obj, digest", [
    (True, "b5bea41b6c623f7c09f1bf24dcae58ebab3c0cdd90ad966bc43a45b44867e12b"),
    (None, sha("null")),
    ({"b": 1, "a": [1, 2.5, "x"]}, "169e17f8f54ae3608a7cad7defdcde468158fd398e9b0adf9c3628409347842d"),
    ((1, 2), "49a64717d5d4cb19952e6eac2946415cf6879adacf9908e7d872332d32c6e684"),
    ([1, 2], "49a64717d5d4cb19952e6eac2946415cf6879adacf9908e7d872332d32c6e684"),
    ({True: 2, 0: 1}, "193db46d83012df5ec61dbf5775f49dc2dfed2557dfb1f76546756a61a547d50"),
    ({10: "a", 2: "b", -1: "c"}, "2f35ed2c33ff601cc7670f7593b55a0020ded2bb19e251a83637b116b5fad648"),
    ("é", "abc3932c9ec58f042750738c49034e7ee67cf556d6be86832ac3dda38decb703"),
    ([2**70, -0.0, 1e16, float("nan"), float("inf")], "e97fec3ba5f89a43f74e4880f1f618d1c1c51f755b10efd0a57e57b8be8eacd8"),
    ([], sha("[]")),
    ({}, sha("{}")),
])
def test_known_digests(obj, digest):
    assert _krel.content_hash(obj) == digest == reference(obj)


def test_escaping_and_key_spelling():
    cases = [
        "\u00e9\U0001F600\x7f\t\"\\ plain ~", {"b": 1, "ab": 2, "a": 3, "é": 4, "z": 5},
        {None: 1}, {1.5: 1}, {float("nan"): 1}, {float("-inf"): 1}, {2**80: 1}, {-(2**63): 1, 2**63 - 1: 2},
        {False: "f"}, [I(5), I(2**70), F(0.1), S("s")], {I(3): 1, I(2**70): 2}, {S("k"): 1},
    ]
    for obj in cases:
        assert _krel.content_hash(obj) == reference(obj), obj
    assert _krel.content_hash({"a": 1, "b": 2}) == _krel.content_hash({"b": 2, "a": 1})


def test_cycles_and_shared_children():
    loop = []
    loop.append(loop)
    with pytest.raises(ValueError, match="^circular reference detected in the content_hash\\(\\) argument$"):
        _krel.content_hash(loop)
    d = {}
    d["self"] = [d]
    with pytest.raises(ValueError, match="circular reference"):
        _krel.content_hash(d)
    inner = [1, 2]
    assert _krel.content_hash([inner, inner]) == reference([inner, inner])


@pytest.mark.parametrize("obj, message", [
    (set(), "content_hash() values must be str, int, float, bool, None, list, tuple, or dict, not set"),
    (b"", "content_hash() values must be str, int, float, bool, None, list, tuple, or dict, not bytes"),
    ([object()], "content_hash() values must be str, int, float, bool, None, list, tuple, or dict, not object"),
    ({(1,): 1}, "content_hash() keys must be str, int, float, bool, or None, not tuple"),
])
def test_unsupported_types(obj, message):
    with pytest.raises(TypeError) as err:
        _krel.content_hash(obj)
    assert str(err.value) == message


def test_interpreter_errors_propagate():
    for mixed in ({1: "a", "b": 2}, {None: 1, 1.5: 2}):
        with pytest.raises(TypeError, match="not supported between"):
            _krel.content_hash(mixed)
    with pytest.raises(UnicodeEncodeError):
        _krel.content_hash(["a\udc80"])
    with pytest.raises(UnicodeEncodeError):
        _krel.content_hash({"a\udc80": 1})
    with pytest.raises(ValueError, match="Exceeds the limit"):
        _krel.content_hash(10**5000)


def test_visited_object_ceiling():
    assert _krel.content_hash([0] * 1_999_999) == reference([0] * 1_999_999)
    with pytest.raises(ValueError) as err:
        _krel.content_hash([0] * 2_000_000)
    assert str(err.value) == "content_hash() argument visits too many objects: refusing an unbounded tree"
    # Dict keys are not counted.
    big = {str(i): 0 for i in range(999_999)}
    assert _krel.content_hash(big) == reference(big)


def nested(depth, kind=list):
    obj = kind()
    for _ in range(depth - 1):
        obj = kind([obj])
    return obj


def test_nesting_ceiling():
    assert _krel.content_hash(nested(150_000)) == sha("[" * 150_000 + "]" * 150_000)
    with pytest.raises(RecursionError) as err:
        _krel.content_hash(nested(150_001))
    assert str(err.value) == "content_hash() nesting exceeds the untrusted-input ceiling"
    deep_dict = {}
    for _ in range(100_000):
        deep_dict = {"k": deep_dict}
    assert _krel.content_hash(deep_dict) == sha('{"k":' * 100_000 + "{}" + "}" * 100_000)


def test_subclass_nesting_follows_the_recursion_limit():
    limit = sys.getrecursionlimit()
    assert _krel.content_hash(nested(limit, L)) == sha("[" * limit + "]" * limit)
    with pytest.raises(RecursionError) as err:
        _krel.content_hash(nested(limit + 1, L))
    assert str(err.value) == "maximum recursion depth exceeded while walking a subclass container"


def test_subclass_protocols():
    class Pairs3(dict):
        def items(self):
            return [(1, 2, 3)]

    with pytest.raises(ValueError) as err:
        _krel.content_hash(Pairs3(a=1))
    assert str(err.value) == "items must return 2-tuples"

    class Empty(dict):
        def items(self):
            raise AssertionError("items() must not be called on an empty dict")

    assert _krel.content_hash(Empty()) == sha("{}")

    class Twice(dict):
        def items(self):
            return [("k", 2), ("k", 1)]

    assert _krel.content_hash(Twice(k=0)) == sha('{"k":1,"k":2}')

    class Reversed(list):
        def __iter__(self):
            return iter(list(list.__iter__(self))[::-1])

    assert _krel.content_hash(Reversed([1, 2, 3])) == sha("[3,2,1]")

    class Endless(list):
        def __iter__(self):
            return iter(range(1_000_001))

    with pytest.raises(ValueError) as err:
        _krel.content_hash(Endless())
    assert str(err.value) == "content_hash() subclass hook yielded too many items: refusing an unbounded hook result"
    assert _krel.content_hash(D(b=1, a=T((L([1]), 2)))) == reference({"a": [[1], 2], "b": 1})


def test_delegated_sort_bounds():
    keys = {float(i): 0 for i in range(100_001)}
    with pytest.raises(ValueError, match="dict has too many keys requiring interpreter sort"):
        _krel.content_hash(keys)
    many = [{float(i): 0 for i in range(100_000)} for _ in range(6)]
    with pytest.raises(ValueError, match="walked too many interpreter-sorted pairs"):
        _krel.content_hash(many)
    assert _krel.content_hash(many[:5]) == reference(many[:5])


def random_tree(rng, depth=0):
    def text():
        alphabet = "ab\"\\\t\n\x00\x7f é€\U0001F600\U00010348"
        return "".join(rng.choice(alphabet) for _ in range(rng.randrange(6)))

    def scalar():
        r = rng.random()
        if r < 0.15:
            return text()
        if r < 0.3:
            return rng.choice([0, 1, -1, 2**63 - 1, -(2**63), 2**63, -(2**64) - 5, 10**30, rng.randrange(-10**6, 10**6)])
        if r < 0.5:
            return rng.choice([0.0, -0.0, float("nan"), float("inf"), float("-inf"), 1e16, 1e-5, 0.1,
                               struct.unpack("<d", rng.randbytes(8))[0], rng.uniform(-1e6, 1e6)])
        if r < 0.6:
            return rng.choice([True, False, None])
        if r < 0.7:
            return rng.choice([I(rng.randrange(100)), F(rng.random()), S(text())])
        return text()

    if depth > 4 or rng.random() < 0.3:
        return scalar()
    n = rng.randrange(5)
    kind = rng.random()
    if kind < 0.35:
        items = [random_tree(rng, depth + 1) for _ in range(n)]
        return rng.choice([list, tuple, L, T])(items)
    family = rng.choice(["str", "int", "float"])
    out = rng.choice([dict, D])()
    for _ in range(n):
        if family == "str":
            key = text()
        elif family == "int":
            key = rng.choice([True, False, rng.randrange(-50, 50), 2**70 + rng.randrange(9)])
        else:
            key = rng.choice([0.5, -2.5, 1e300, float("inf"), rng.random()])
        out[key] = random_tree(rng, depth + 1)
    return out


def test_matches_json_dumps_on_random_trees():
    rng = random.Random(20261218)
    for _ in range(10_000):
        obj = random_tree(rng)
        assert _krel.content_hash(obj) == reference(obj), repr(obj)


def test_floats_spell_as_repr_does():
    rng = random.Random(7)
    values = [struct.unpack("<d", rng.randbytes(8))[0] for _ in range(1_000_000)]
    values += [-0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1e15, 1e16, 0.0001, 0.00001]
    values += [rng.uniform(0, 1) * 10.0 ** rng.randrange(-30, 30) for _ in range(100_000)]
    assert _krel.content_hash(values) == reference(values)


def test_repeated_large_strings_are_not_copied():
    script = textwrap.dedent("""
        import hashlib, json, resource, sys
        sys.path.insert(0, sys.argv[1])
        import _krel
        s = "\\u00e9" + "x" * (2**20 - 1)
        assert len(s) == 2**20
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        digest = _krel.content_hash([s] * 1000)
        grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        h = hashlib.sha256(b"[")
        piece = json.dumps(s).encode()
        for i in range(1000):
            if i:
                h.update(b",")
            h.update(piece)
        h.update(b"]")
        print(digest == h.hexdigest(), grown)
    """)
    where = os.path.dirname(_krel.__file__)
    out = subprocess.run([sys.executable, "-c", script, where], capture_output=True, text=True, check=True)
    same, grown_kib = out.stdout.split()
    assert same == "True"
    assert int(grown_kib) < 64 * 1024
