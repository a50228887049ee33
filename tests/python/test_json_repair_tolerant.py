"""repair_json on damaged text: prose around JSON, comments, missing and
doubled quotes, commas and brackets, unquoted keys, several values in a row;
strict mode's refusals; hostile shapes that must end in a value or a
ValueError quickly."""
import json
import random
import re

import pytest

import _krel

FENCE = "```"

CASES = [
    ('Here is the result: {"a": 1} Thanks', '{"a": 1}'),
    ('{"a": 1} {"a": 2}', '{"a": 2}'),
    ('{"a": 1}, {"a": 2}', '[{"a": 1}, {"a": 2}]'),
    ('[] {"a": 1}', '{"a": 1}'),
    ("value: 123", ""),
    ("see (1) here", ""),
    ("(1, 2) and more", ""),
    ("[1 2 3]", "[1, 2, 3]"),
    ("[1,,2,]", "[1, 2]"),
    ("[1, ..., 5]", "[1, 5]"),
    ('["...", 5]', '["...", 5]'),
    ('["" 1]', "[1]"),
    ("[1, # c ] 2]", '[1, ""]'),
    ("[1, 2", "[1, 2]"),
    ("[1, 2}", "[1, 2]"),
    ('{"a": [1, 2', '{"a": [1, 2]}'),
    ('[{"a": 1}}]', '[{"a": 1}]'),
    ('["a": 1]', '[{"a": 1}]'),
    ('[{"a": 1 "a": 2}]', '[{"a": 1}, {"a": 2}]'),
    ('{"k": [{"x": 1}, "b": 2}', '{"k": [{"x": 1}], "b": 2}'),
    ('{"a": "say "hi" now"}', '{"a": "say \\"hi\\" now"}'),
    ('["a "b" c"]', '["a \\"b\\" c"]'),
    ('{"a": hello world, "b": 1}', '{"a": "hello world", "b": 1}'),
    ('{"a": hello, world}', '{"a": "hello, world"}'),
    ("{key: 1}", '{"key": 1}'),
    ('{"a": True}', '{"a": true}'),
    ('{"a": None}', '{"a": null}'),
    ('{"a": trueish}', '{"a": "trueish"}'),
    ('{"a": f({x: 1}), "b": 2}', '{"a": "f({x: 1})", "b": 2}'),
    ('{"a": }', '{"a": ""}'),
    ('{"a": 1}, "b": 2}', '{"a": 1, "b": 2}'),
    ('{\\"a\\": \\"b\\"}', '{"a": "b"}'),
    ('{"a": [1, 2], [3, 4]}', '{"a": [1, 2, 3, 4]}'),
    ('{"t": [[1, 2]], [3, 4], [5, 6]}', '{"t": [[1, 2], [3, 4], [5, 6]]}'),
    ("[12abc, 1_000, +5, .5, 1/2]", '["12abc", 1000, 5, 0.5, "1/2"]'),
    ('{"a": 1,000}', '{"a": "1,000"}'),
    ("[99999999999999999999", "[99999999999999999999]"),
    ("(1, 2)", "[1, 2]"),
    ("(1)", "1"),
    ("()", "[]"),
    ("(1, 2", "[1, 2]"),
    ("[(1, 2), 3]", "[[1, 2], 3]"),
    ("(1, 2] 3)", "[1, 2, 3]"),
    ("[" * 200 + "]" * 200, "[" * 200 + "]" * 200),
    ("{'a': 'b', /* c */ \"d\": [1, 2,],}", '{"a": "b", "d": [1, 2]}'),
    ("Sure!\n" + FENCE + "json\n{\"a\": 1,}\n" + FENCE + "\nDone.", '{"a": 1}'),
]


@pytest.mark.parametrize("text, expected", CASES)
def test_damaged_text(text, expected):
    assert _krel.repair_json(text) == expected


def test_bare_scalars_at_the_top_level_are_prose():
    assert _krel.repair_json("123", skip_json_loads=True) == ""
    assert _krel.repair_json("123") == "123"


def test_loads_and_diagnostics_read_the_same_value():
    text = "{name: 'Ann', tags: ['a' 'b'], n: 1_000, ok: True, none: None, f: .5"
    value = {"name": "Ann", "tags": ["a", "b"], "n": 1000, "ok": True, "none": None, "f": 0.5}
    assert _krel.repair_json_loads(text) == value
    assert _krel.repair_json_diagnostics(text) == (value, [])
    assert json.loads(_krel.repair_json(text)) == value
    assert _krel.repair_json("{'a': '\u00e9'}", ensure_ascii=False) == '{"a": "\u00e9"}'


def test_nesting_limit():
    with pytest.raises(ValueError, match=re.escape("Input nesting exceeds the supported parser recursion depth.")):
        _krel.repair_json("[" * 201)
    # An object without its opening brace inside an array, whose braces are
    # read again as an array holding such an object, and so on: each round
    # counts against the limit (it once recursed until the stack ran out).
    rounds = ':{\x00}":{"a":( "```json\n\ufffd\ufffd: 2}\n```\x00\x00a \x00!\ufffd\ufffdjson": 1}\n```"}'
    with pytest.raises(ValueError, match=re.escape("Input nesting exceeds the supported parser recursion depth.")):
        _krel.repair_json(rounds)


@pytest.mark.parametrize("text, skip, message", [
    ('{"a": 1} {"b": 2}', False, "Multiple top-level JSON elements found in strict mode."),
    ('{"a": }', False, "Parsed value is empty in strict mode while parsing object."),
    ('{"a" 1}', False, "Missing ':' after key in strict mode while parsing object."),
    ('{"a": """"}', False, "Found doubled quotes followed by another quote."),
    ('[{"a": 1, "a": 2}]', True, "Duplicate key found in strict mode while parsing object."),
    ('{"": 1}', True, "Empty key found in strict mode while parsing object."),
    ("{ }", True, "Parsed object is empty but contains extra characters in strict mode."),
    ("[1] ", True, "Multiple top-level JSON elements found in strict mode."),
])
def test_strict_refusals(text, skip, message):
    with pytest.raises(ValueError) as err:
        _krel.repair_json(text, strict=True, skip_json_loads=skip)
    assert str(err.value) == message


def test_strict_mode_reads_what_needs_no_repair():
    assert _krel.repair_json('{"a": ""}', strict=True) == '{"a": ""}'
    assert _krel.repair_json('{"a": 1, "a": 2}', strict=True, skip_json_loads=True) == '{"a": 2}'


def value_or_value_error(text, **kwargs):
    try:
        out = _krel.repair_json(text, **kwargs)
    except ValueError as e:
        return e
    if out:
        json.loads(out)
    return out


def test_hostile_shapes_end_in_a_value_or_a_value_error():
    nested_fences = "[" + ('"' + FENCE + "json ") * 50000
    err = value_or_value_error(nested_fences)
    assert str(err) == "Input nesting exceeds the supported parser recursion depth."
    split = _krel.repair_json_loads('[{"a":1 ' + '"a":1 ' * 200000 + "}]")
    assert len(split) == 200001 and split[-1] == {"a": 1}
    value_or_value_error('{"a": x ' + "{b: " * 200000)
    value_or_value_error('{"a": "' + 'x" ' * 100000 + "}")
    value_or_value_error('["' + 'x" ' * 100000 + "]")
    value_or_value_error("(\n" * 50000)
    value_or_value_error("{" + '{\\"a\\": ' * 500)


def test_the_deadline_reaches_into_the_parse():
    text = "{" + ", ".join(f"k{i}: 'v{i}' x" for i in range(300000))
    with pytest.raises(TimeoutError, match=r"^repair_json deadline exceeded: elapsed \d+\.\d{3}ms > deadline_ms"):
        _krel.repair_json(text, deadline_ms=5)


STRUCTURE = list("{}[](),:\"'`#/*\\ \n") + ["\u201c", "\u201d", "\u201e", "...", "true", "None", "```json"]


def mutate(rng, text):
    chars = list(text)
    for _ in range(rng.randrange(1, 6)):
        op = rng.random()
        at = rng.randrange(len(chars) + 1)
        if op < 0.4:
            chars.insert(at, rng.choice(STRUCTURE))
        elif op < 0.7 and chars:
            del chars[min(at, len(chars) - 1)]
        elif chars:
            chars[min(at, len(chars) - 1)] = rng.choice(STRUCTURE)
    return "".join(chars)


def test_mutated_inputs_never_crash():
    rng = random.Random(17)
    docs = [t for t, _ in CASES[:-3]] + [
        json.dumps({"id": i, "name": f"item {i}", "tags": ["a", "b"], "nested": {"x": [1.5, None, True]}})
        for i in range(20)
    ]
    for i in range(10000):
        text = mutate(rng, docs[i % len(docs)])
        for kwargs in ({}, {"strict": True}, {"skip_json_loads": True}):
            value_or_value_error(text, **kwargs)
