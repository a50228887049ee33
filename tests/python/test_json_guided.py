"""Schema-guided repair: enum suggestions, key remapping, fills, salvage,
arrays, locale-aware numbers, booleans, dates and uuids, and the limits of
recursive unions."""
import json

import pytest

import _krel

LONG = ("Expected number at $.p. (string value could not be coerced: ambiguous numeric format \u2014 pass "
        "locale='en-US' or 'de-DE' (or a {'decimal': ..., 'grouping': ...} dict) if you know the separator "
        "convention)")
NESTING = "Input schema nesting exceeds the supported schema recursion depth."
STEPS = "Schema-guided repair exceeds its step budget (256 steps per input value)."


def obj(**props):
    return {"type": "object", "properties": props}


def error_of(fn, *args, **kwargs):
    with pytest.raises(ValueError) as err:
        fn(*args, **kwargs)
    return str(err.value)


def test_enum_did_you_mean():
    schema = obj(c={"enum": ["red", "green"]})
    assert error_of(_krel.repair_json, '{"c": "gren"}', schema=schema) == \
        "Value at $.c does not match enum. Did you mean 'green'?"
    assert error_of(_krel.repair_json, '{"c": "xyz"}', schema=schema) == "Value at $.c does not match enum."


def test_key_remapping_and_suggestions():
    value, log = _krel.repair_json_diagnostics('{"user_name": "x"}', schema=obj(userName={"type": "string"}))
    assert value == {"userName": "x"}
    assert log == [{"action": "remap_key", "path": "$.user_name",
                    "detail": "Remapped unknown key 'user_name' to schema property 'userName'",
                    "from": "user_name", "to": "userName", "suggestion": None}]

    props = {"address": {"type": "string"}, "name": {"type": "string"}}
    value, log = _krel.repair_json_diagnostics('{"adress": "x"}', schema={**obj(**props), "required": ["address"]})
    assert value == {"address": "x"}
    assert [a["action"] for a in log] == ["remap_key"]
    value, log = _krel.repair_json_diagnostics('{"adress": "x"}', schema=obj(**props))
    assert value == {"adress": "x"}
    assert [(a["action"], a["suggestion"]) for a in log] == [("suggest", "did you mean 'address'?")]


def test_log_paths_past_short_texts():
    # Member and element paths of every length, heap-sized ones included.
    item = obj(userName={"type": "string"}, n={"type": "integer"}, aVeryLongPropertyName={"type": "integer"})
    for key, name in [("user_name", "userName"), ("a_very_long_property_name", "aVeryLongPropertyName")]:
        value, log = _krel.repair_json_diagnostics(json.dumps({key: 1 if name != "userName" else "x"}), schema=item)
        assert list(value) == [name] and [(e["action"], e["path"]) for e in log] == [("remap_key", "$." + key)], log
    records = [{"n": 1}] * 12000 + [{"n": "7", "u_ser_name": "x"}]
    value, log = _krel.repair_json_diagnostics(json.dumps(records), schema={"type": "array", "items": item})
    assert value[-1] == {"n": 7, "userName": "x"}
    assert [e["path"] for e in log] == ["$[12000].u_ser_name", "$[12000].n"], log


def test_records_whose_keys_leave_the_schema_order_still_get_their_keys_remapped():
    # Keys first in schema order, then one to remap, one out of order, a
    # nested value, or more members than properties.
    item = {**obj(a={"type": "integer"}, b={"type": "string"}, userName={"type": "string"}),
            "required": ["userName"]}
    cases = [
        ({"a": 1, "b": "x", "user_name": "u"}, {"a": 1, "b": "x", "userName": "u"}, [("remap_key", "user_name")]),
        ({"a": 1, "user_name": "u", "b": "x"}, {"a": 1, "userName": "u", "b": "x"}, [("remap_key", "user_name")]),
        ({"b": "x", "a": "2", "userName": "u"}, {"a": 2, "b": "x", "userName": "u"}, [("coerce", "a")]),
        ({"a": 1, "b": "x", "userName": "u", "user_name": "v"}, {"a": 1, "b": "x", "userName": "u", "user_name": "v"},
         [("suggest", "user_name")]),
        ({"a": 1, "b": "x", "userName": {"n": 1}}, None, None),
    ]
    for record, expected, entries in cases:
        text = json.dumps([{"a": 1, "b": "x", "userName": "u"}] * 3 + [record])
        if expected is None:
            assert error_of(_krel.repair_json_loads, text, schema={"type": "array", "items": item}) == \
                "Expected string at $[3].userName."
            continue
        value, log = _krel.repair_json_diagnostics(text, schema={"type": "array", "items": item})
        assert list(value[-1].items()) == list(expected.items()), record
        assert [(e["action"], e["path"]) for e in log] == [(a, "$[3]." + k) for a, k in entries], log


def test_fill_and_trials_roll_back():
    assert _krel.repair_json_loads('{"a": }', schema=obj(a={"type": "number"})) == {"a": 0}
    assert _krel.repair_json_diagnostics('{"n": "5"}', schema=obj(n={"type": ["integer", "null"]})) == ({"n": 5}, [])


def test_array_to_object_only_while_salvaging():
    schema = obj(a={"type": "integer"}, b={"type": "string"})
    assert error_of(_krel.repair_json, '[1, "x"]', schema=schema) == "Expected object at $, got list."
    assert _krel.repair_json_loads('[1, "x"]', schema=schema, salvage=True) == {"a": 1, "b": "x"}


@pytest.mark.parametrize("text,schema,value,last", [
    ('{"v": "1,2,3"}', obj(v={"type": "array", "items": {"type": "integer"}}), {"v": [1, 2, 3]},
     ("coerce", "split comma-separated string to array")),
    ('{"v": 5}', obj(v={"type": "array"}), {"v": [5]}, ("wrap_array", "Wrapped value in array to match schema")),
    ('{"v": "[1, 2]"}', obj(v={"type": "array"}), {"v": [1, 2]},
     ("unwrap_string", "Unwrapped JSON string to array to match schema")),
])
def test_arrays_from_other_values(text, schema, value, last):
    got, log = _krel.repair_json_diagnostics(text, schema=schema)
    assert got == value
    assert (log[-1]["action"], log[-1]["detail"]) == last


def test_tuples_drop_what_the_schema_does_not_cover():
    schema = {"type": "array", "items": [{"type": "integer"}, {"type": "string"}], "additionalItems": False}
    value, log = _krel.repair_json_diagnostics('["1", 2, 3]', schema=schema)
    assert value == [1, "2"]
    assert [(a["action"], a["path"], a["detail"]) for a in log if a["action"] == "drop_item"] == \
        [("drop_item", "$[2]", "Dropped extra array item not covered by schema")]
    value, log = _krel.repair_json_diagnostics("[1, 2, 3", schema=schema)
    assert value == [1, "2"]
    assert [a["detail"] for a in log if a["action"] == "drop_item"] == \
        ["Dropped extra array item not allowed by the schema"]


@pytest.mark.parametrize("p,text,kwargs,result", [
    ({"type": "number"}, "1.234,5", {"locale": "de-DE"}, 1234.5),
    ({"type": "number", "maximum": 100}, "1,234", {}, 1.234),
    ({"type": "number"}, "1,234", {}, 1234.0),
    ({"type": "number"}, "50%", {}, 0.5),
    ({"type": "integer"}, "50%", {}, 50),
    ({"type": "number"}, "\uff11\uff12", {}, 12.0),
    ({"type": "number"}, "\uff15\uff10\uff05", {}, 0.5),
    ({"type": "integer"}, "12.5%", {}, "Expected integer at $.p."),
    ({"type": "number"}, "1,00,000", {}, "Expected number at $.p."),
    ({"type": "number"}, "1\u0968\u0969", {}, LONG),
    ({"type": "number"}, "1,234", {"locale": "en-US"}, 1234.0),
])
def test_numbers_in_text(p, text, kwargs, result):
    args = (json.dumps({"p": text}),)
    if isinstance(result, str):
        assert error_of(_krel.repair_json_loads, *args, schema=obj(p=p), **kwargs) == result
    else:
        got = _krel.repair_json_loads(*args, schema=obj(p=p), **kwargs)["p"]
        assert got == result and type(got) is type(result)


def test_assumed_convention_is_reported():
    _, log = _krel.repair_json_diagnostics('{"p": "1,234"}', schema=obj(p={"type": "number"}))
    assert [(a["action"], a["suggestion"]) for a in log] == [("coerce", None), ("suggest", "locale='de-DE'")]


@pytest.mark.parametrize("text,result", [("Yes", True), ("ON", True), ("FALSE", False), ("n", False),
                                         (" true", "Expected boolean at $.b."), ("enabled", "Expected boolean at $.b."),
                                         ("oFf", False), ("Y", True), ("0", False), ("TRUEE", "Expected boolean at $.b."),
                                         ("", "Expected boolean at $.b."), ("\uff39\uff25\uff33", "Expected boolean at $.b."),
                                         ("N\u00d3", "Expected boolean at $.b."), ("YES\u212a", "Expected boolean at $.b.")])
def test_booleans_from_words(text, result):
    args = (json.dumps({"b": text}),)
    schema = obj(b={"type": "boolean"})
    if isinstance(result, str):
        assert error_of(_krel.repair_json_loads, *args, schema=schema) == result
    else:
        assert _krel.repair_json_loads(*args, schema=schema) == {"b": result}


def test_dates_and_uuids():
    date = obj(d={"type": "string", "format": "date"})
    value, log = _krel.repair_json_diagnostics('{"d": "04/13/2024"}', schema=date)
    assert value == {"d": "2024-04-13"}
    assert log == [{"action": "format_date", "path": "$.d", "detail": "Normalized date to canonical form",
                    "from": "04/13/2024", "to": "2024-04-13", "suggestion": None}]
    value, log = _krel.repair_json_diagnostics('{"d": "04/05/2024"}', schema=date)
    assert value == {"d": "04/05/2024"}
    assert [(a["action"], a["from"], a["to"], a["suggestion"]) for a in log] == \
        [("suggest", None, None, "use an unambiguous form like 2024-04-13")]

    uuid = "123E4567-E89B-12D3-A456-426614174000"
    value, log = _krel.repair_json_diagnostics(json.dumps({"u": uuid}),
                                               schema=obj(u={"type": "string", "format": "uuid"}))
    assert value == {"u": uuid.lower()}
    assert [(a["action"], a["detail"]) for a in log] == [("coerce", "Normalized uuid to lowercase")]
    assert _krel.repair_json_loads('{"t": "2024-04-13T10:00:00+02:00"}',
                                   schema=obj(t={"type": "string", "format": "date-time"})) == \
        {"t": "2024-04-13T08:00:00Z"}
    # Under a union the coercion still normalises.
    assert _krel.repair_json_loads('{"d": 5}', schema=obj(d={"anyOf": [{"type": "string", "format": "date"}]})) == \
        {"d": "5"}


def test_recursive_unions_are_bounded():
    recursive = {"$defs": {"a": {"anyOf": [{"$ref": "#/$defs/a"}, {"$ref": "#/$defs/a"}]}}, "$ref": "#/$defs/a"}
    assert error_of(_krel.repair_json, "[1]", schema=recursive) == NESTING

    text = "5"
    for _ in range(40):
        text = '{"c": %s}' % text
    branch = {"type": "object", "properties": {"c": {"$ref": "#/$defs/n"}}}
    schema = {"$defs": {"n": {"anyOf": [dict(branch, required=["c"]), branch]}}, "$ref": "#/$defs/n"}
    with pytest.raises(TimeoutError):
        _krel.repair_json(text, schema=schema, deadline_ms=50)
    assert error_of(_krel.repair_json, text, schema=schema) == STEPS
    assert error_of(_krel.repair_json, text, schema=schema, salvage=True) == STEPS


def typed(value):
    """The value with the type of every leaf, and dict keys in order."""
    if isinstance(value, dict):
        return [(k, typed(v)) for k, v in value.items()]
    if isinstance(value, list):
        return [typed(v) for v in value]
    return (type(value).__name__, value)


RECORDS = {"type": "array", "items": {"type": "object", "required": ["id"], "properties": {
    "id": {"type": "integer"}, "name": {"type": "string"}, "ok": {"type": "boolean"}, "v": {"type": "number"},
    "any": {"type": "array"}}}}


@pytest.mark.parametrize("text", [
    # coerced records, keys in schema order or not, an integral float
    '[{"id": "1", "name": "a", "ok": "yes", "v": "2.5"}, {"v": 3, "ok": "no", "id": 4.0}]',
    # valid as read: kept as read, order and floats included
    '[{"ok": true, "id": 1}]', '[{"id": 2.0, "v": 1}]',
    # kept as read below an array without items, repeated keys too
    '[{"id": "1", "any": [{"b": 1, "a": 2, "b": 3}, [], "x", null, 1.5]}]',
    # what the repair alone handles
    '[{"id": "1", "extra": 2}]', '[{"name": "no id"}]', '[{"id": "1", "ok": "maybe"}]', '[{"id": "1"}',
])
def test_plain_types_read_gives_the_repairs_value(text):
    def outcome(**kwargs):
        try:
            return typed(_krel.repair_json_loads(text, schema=RECORDS, **kwargs))
        except ValueError as err:
            return str(err)
    # A deadline sends the text through the repair itself.
    assert outcome() == outcome(deadline_ms=60_000)


def test_plain_types_read_of_many_values():
    # Past the values between two lets of the interpreter lock.
    records = [{"id": str(i), "name": "n%d" % (i % 7), "ok": ["yes", "no"][i % 2], "v": "%d.5" % i}
               for i in range(20000)]
    text = json.dumps(records)
    value = _krel.repair_json_loads(text, schema=RECORDS)
    assert value == [{"id": i, "name": "n%d" % (i % 7), "ok": i % 2 == 0, "v": i + 0.5} for i in range(20000)]
    assert typed(value[:50]) == typed(_krel.repair_json_loads(text, schema=RECORDS, deadline_ms=60_000)[:50])
