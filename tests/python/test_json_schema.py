"""Schema arguments, the repair context and the validator: schema= and
locale= checks, budgets, exact integers, references, parse-time guides, and
2020-12 keywords against python3-jsonschema."""
import sys
import types

import pytest

import _krel

KINDS = "schema must be a JSON Schema dict, boolean schema, or pydantic v2 model."
VALUES = "schema must contain only JSON values (dict, list, str, int, float, bool, None)."
NESTING = "Input schema nesting exceeds the supported schema recursion depth."
TOO_MANY = "Input schema visits too many objects: refusing an unbounded tree."


def raises(text, fn, *args, **kwargs):
    with pytest.raises(ValueError) as err:
        fn(*args, **kwargs)
    assert str(err.value) == text
    return err


def nested(levels):
    x = []
    for _ in range(levels - 1):
        x = [x]
    return x


def test_valid_json_that_fits_is_returned():
    assert _krel.repair_json('{"a": 1}', schema={"type": "object"}) == '{"a": 1}'
    assert _krel.repair_json('{"a": 1}', schema=True) == '{"a": 1}'
    raises("Schema does not allow any values.", _krel.repair_json, '{"a": 1}', schema=False)


def test_schema_argument_kinds():
    for bad in (1, "x", []):
        raises(KINDS, _krel.repair_json, "{}", schema=bad)
    raises("Object keys must be strings.", _krel.repair_json, "{}", schema={1: {}})
    for bad in ({"a": {1, 2}}, {"a": [b"x"]}, {"a": object()}):
        raises(VALUES, _krel.repair_json, "{}", schema=bad)
    assert _krel.repair_json("[1]", schema={"items": ({"type": "integer"},)}) == "[1]"


def test_a_schema_changed_between_calls_is_read_again():
    # Schemas are shared between calls by structure: each change of one dict
    # (a leaf's type, a member added or removed) shows in the next call.
    schema = {"properties": {"a": {"const": 1}}}

    def answer():
        try:
            return _krel.repair_json_loads('{"a": 1}', schema=schema)
        except ValueError as e:
            return str(e)

    assert answer() == {"a": 1}
    mismatch = "Value at $.a does not match const."
    for const, expected in [(True, "true was expected (at /a)"), (1.0, {"a": 1}), (2, mismatch), ("1", mismatch),
                            ((1,), mismatch), (None, mismatch), (2**70, "Schema constraint at /properties/a/const"),
                            (1, {"a": 1})]:
        schema["properties"]["a"]["const"] = const
        got = answer()
        if isinstance(expected, dict):
            assert got == expected, const
        else:
            assert isinstance(got, str) and got.startswith(expected), (const, got)
    schema["properties"]["a"]["maximum"] = 0
    assert answer() == "1 is greater than the maximum of 0 (at /a)"
    del schema["properties"]["a"]["maximum"]
    assert answer() == {"a": 1}
    schema["required"] = ["b"]
    assert answer() == "Missing required properties at $: b"


def test_schema_budgets():
    assert _krel.repair_json("{}", schema={"default": nested(200)}) == "{}"
    assert _krel.repair_json("{}", schema={"default": [[]] * 1999998}) == "{}"
    raises(NESTING, _krel.repair_json, "{}", schema={"default": nested(201)})
    loop = []
    loop.append(loop)
    raises(NESTING, _krel.repair_json, "{}", schema={"default": loop})
    raises(TOO_MANY, _krel.repair_json, "{}", schema={"default": [[]] * 1999999})


def test_exact_integer_constraints():
    assert _krel.repair_json("1", schema={"maximum": 2**64 - 1}) == "1"
    assert _krel.repair_json("1", schema={"minimum": -(2**63)}) == "1"
    tail = (" carries an integer outside the exact-integer range (i64::MIN..=u64::MAX): the validator can only "
            "compile it as f64, whose neighboring integers alias, so the constraint would silently accept values "
            "the schema rejects; the schema is refused.")
    raises("Schema constraint at /maximum" + tail, _krel.repair_json, "1", schema={"maximum": 2**64})
    raises("Schema constraint at /properties/a~1b~0c/const" + tail, _krel.repair_json, "{}",
           schema={"properties": {"a/b~c": {"const": 10**20}}})
    raises("Schema constraint at /properties/n/enum/2" + tail, _krel.repair_json, "{}",
           schema={"properties": {"n": {"enum": [1, 2, 99999999999999999999]}}})
    assert _krel.repair_json("{}", schema={"default": 10**20, "examples": [10**20]}) == "{}"
    # Exact comparison of a big integer bound with a double instance.
    raises("18446744073709551616 is greater than the maximum of 18446744073709551615 (at /0)",
           _krel.repair_json, "[18446744073709551616]", schema={"items": {"maximum": 2**64 - 1}})


@pytest.mark.parametrize("text, schema, expected", [
    ("[1e400]", {"type": "array"}, ValueError),
    ("[NaN, 1]", {"items": {"type": "number"}}, ValueError),
    ("[NaN, 1]", {"type": "array"}, '["NaN", 1]'),
    ("[123456789012345678901234567890]", {"items": {"type": "number"}}, "[123456789012345678901234567890]"),
    ("[1, 2.5]", {"items": {"type": "number"}}, "[1, 2.5]"),
])
def test_numbers_no_double_holds_are_refused_before_validation(text, schema, expected):
    if expected is ValueError:
        raises("Value contains non-finite numbers, which JSON Schema validation cannot represent.",
               _krel.repair_json, text, schema=schema)
    else:
        assert _krel.repair_json(text, schema=schema) == expected


def test_references_and_conflicts():
    raises("Circular $ref detected: #/$defs/a", _krel.repair_json, "{}",
           schema={"$defs": {"a": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})
    raises("Unresolvable $ref: #/nope", _krel.repair_json, "{}", schema={"$ref": "#/nope"})
    raises("schema and strict cannot be used together.", _krel.repair_json, "{}", strict=True, schema={})
    with pytest.raises(ValueError) as err:
        _krel.repair_json('{"s": "abcdef"}', schema={"properties": {"s": {"maxLength": 3}}})
    assert str(err.value).endswith(" (at /s)")
    # A node with $ref applies its target only; the target is reached through $defs.
    schema = {"$defs": {"n": {"type": "integer"}}, "properties": {"a": {"$ref": "#/$defs/n"}}}
    assert _krel.repair_json('{"a": 1}', schema=schema) == '{"a": 1}'
    raises("Expected integer at $.a.", _krel.repair_json, '{"a": "x"}', schema=schema)
    # The tolerant parse's final check uses the root validator, so references
    # anywhere in the root document resolve.
    schema = {"properties": {"a": {"type": "integer"}}, "items": {"$ref": "#/properties/a"}}
    assert _krel.repair_json("[1, 2", schema=schema) == "[1, 2]"
    raises("Expected integer at $[1].", _krel.repair_json, '[1, "x"', schema=schema)


def test_locale_argument():
    cases = [
        ("en-IN", "locale must be a supported BCP 47 tag like 'en-US' or 'de-DE' (Lakh-style grouping, e.g. "
                  "en-IN, is not supported)"),
        (5, "locale must be a BCP 47 tag string or a {'decimal': ..., 'grouping': ...} dict of single-character "
            "separators"),
        ({"decimal": ","}, "locale dict needs a 'grouping' key"),
        ({"decimal": ",,", "grouping": "."}, 'locale \'decimal\' must be exactly one character, not ",,"'),
        ({"decimal": 1, "grouping": "."}, "locale 'decimal' must be a one-character string"),
    ]
    for locale, text in cases:
        raises(text, _krel.repair_json, "{}", locale=locale)
    for ok in ("de_DE", " DE-de ", "fr-CA", "en-US-POSIX", {"decimal": ",", "grouping": " "}):
        assert _krel.repair_json("{}", locale=ok) == "{}"


def test_parse_time_guides():
    value, log = _krel.repair_json_diagnostics(
        '{"a": 1, "z": 2', schema={"properties": {"a": {}}, "additionalProperties": False})
    assert value == {"a": 1}
    assert [(e["action"], e["path"], e["detail"], e["from"]) for e in log] == [
        ("drop_property", "$.z", "Dropped extra property not allowed by the schema", 2)]
    value, log = _krel.repair_json_diagnostics(
        "[1, 2, 3", schema={"items": [{"type": "integer"}, {"type": "integer"}], "additionalItems": False})
    assert value == [1, 2]
    assert [(e["action"], e["path"], e["detail"]) for e in log] == [
        ("drop_item", "$[2]", "Dropped extra array item not allowed by the schema")]
    raises("Missing required properties at $: id", _krel.repair_json, '{"name": "x"', schema={"required": ["id"]})
    value, log = _krel.repair_json_diagnostics(
        '{"name": "x"', schema={"properties": {"name": {}, "tags": {"default": []}}})
    assert value == {"name": "x", "tags": []}
    assert [e["action"] for e in log] == ["insert_default"]


def test_salvage_skips_fragments_that_do_not_fit():
    schema = {"properties": {"id": {"type": "integer"}}, "required": ["id"]}
    value, log = _krel.repair_json_diagnostics('{"id": "x"} {"id": 5}', schema=schema, salvage=True)
    assert value == {"id": 5}
    assert [(e["action"], e["path"]) for e in log] == [("skip_fragment", "$")]


def test_validator_robustness():
    anycycle = {"$defs": {"a": {"anyOf": [{"$ref": "#/$defs/a"}]}}, "$ref": "#/$defs/a"}
    with pytest.raises(ValueError, match=r"^Circular \$ref detected"):
        _krel.repair_json("1", schema=anycycle)
    with pytest.raises(ValueError, match=r"cannot be compiled"):
        _krel.repair_json('"a"', schema={"pattern": "(?=a)"})
    with pytest.raises(ValueError, match=r"does not match"):
        _krel.repair_json('"' + "a" * 100000 + 'b"', schema={"pattern": "(a+)+$"})
    defs = {f"d{i}": {"anyOf": [{"$ref": f"#/$defs/d{i + 1}"}, {"$ref": f"#/$defs/d{i + 1}"}]} for i in range(40)}
    defs["d40"] = {"type": "integer"}
    schema = {"$defs": defs, "properties": {"x": {"$ref": "#/$defs/d0"}}}
    assert _krel.repair_json('{"x": 1}', schema=schema) == '{"x": 1}'
    # The guided repair tries every branch pair down the chain; its step
    # budget ends the 2^40 trials.
    with pytest.raises(ValueError, match=r"step budget"):
        _krel.repair_json('{"x": "s"}', schema=schema)
    # ECMA-262's \s covers the no-break space.
    assert _krel.repair_json('"a\u00a0b"', schema={"pattern": "^a\\sb$"}, skip_json_loads=False) == '"a\\u00a0b"'


@pytest.fixture
def stub_pydantic(monkeypatch):
    module = types.ModuleType("pydantic")
    module.VERSION = "2.7.0"
    monkeypatch.setitem(sys.modules, "pydantic", module)
    return module


class Field:
    def __init__(self, required, default=None, factory=None, takes_data=False):
        self._required = required
        self.default = default
        self.default_factory = factory
        self.default_factory_takes_validated_data = takes_data

    def is_required(self):
        return self._required


def make_model(**fields):
    class M:
        model_fields = fields

        @classmethod
        def model_json_schema(cls):
            return {"type": "object", "properties": {k: {} for k in fields}}
    return M


def test_pydantic_models(stub_pydantic):
    import enum

    class Colour(enum.Enum):
        RED = "red"

    M = make_model(name=Field(True), tags=Field(False, factory=list), colour=Field(False, default=Colour.RED),
                   data=Field(False, factory=lambda d: [], takes_data=True), odd=Field(False, factory=object))
    assert _krel.repair_json('{"name": "x"', schema=M) == '{"name": "x", "tags": [], "colour": "red"}'
    stub_pydantic.VERSION = "1.10.4"
    raises("pydantic v2 is required for schema models.", _krel.repair_json, "{}", schema=M)


def test_pydantic_missing(monkeypatch):
    monkeypatch.setitem(sys.modules, "pydantic", None)
    raises(KINDS, _krel.repair_json, "{}", schema=make_model())


jsonschema = pytest.importorskip("jsonschema")

KEYWORD_TABLE = [
    ({"enum": ["a", "b", "c", "d", "e"]}, ["c", "cc", ["a"], 1]),
    ({"prefixItems": [{"type": "integer"}, {"type": "string"}]}, [[1, "a"], [1, 2], [1], [1, "a", None], []]),
    ({"prefixItems": [{"type": "integer"}], "items": False}, [[1], [1, 2], []]),
    ({"dependentRequired": {"a": ["b"]}}, [{"a": 1}, {"a": 1, "b": 2}, {"b": 1}]),
    ({"dependentSchemas": {"a": {"required": ["c"]}}}, [{"a": 1}, {"a": 1, "c": 2}, {}]),
    ({"contains": {"type": "integer"}, "minContains": 2}, [[1], [1, 2], ["a", 1, 2], []]),
    ({"contains": {"type": "integer"}, "minContains": 0}, [[], ["a"]]),
    ({"contains": {"type": "integer"}, "maxContains": 1}, [[1], [1, 2], ["a"]]),
    ({"const": 1}, [1, 1.0, True]),
    ({"enum": [False]}, [0, False]),
    ({"uniqueItems": True}, [[1, 1.0], [1, True], [{"a": 1, "b": 2}, {"b": 2, "a": 1}]]),
    ({"multipleOf": 0.5}, [1.5, 2, 1.3]),
    ({"type": "integer"}, [1.0, 1.5, 10**19]),
]

TREE = {"$id": "https://example.com/tree", "$dynamicAnchor": "node", "type": "object",
        "properties": {"data": True, "children": {"type": "array", "items": {"$dynamicRef": "#node"}}}}
# unevaluated* (what in-place applicators evaluated) and $dynamicRef.
EVALUATED_TABLE = [
    ({"properties": {"foo": {"type": "string"}}, "unevaluatedProperties": False},
     [{"foo": "x"}, {"foo": "x", "bar": 1}, {}]),
    ({"properties": {"foo": {}}, "allOf": [{"properties": {"bar": {}}}], "unevaluatedProperties": False},
     [{"foo": 1, "bar": 2}, {"foo": 1, "bar": 2, "baz": 3}]),
    ({"anyOf": [{"properties": {"foo": {"const": 1}}, "required": ["foo"]},
                {"properties": {"bar": {"const": 2}}, "required": ["bar"]}], "unevaluatedProperties": False},
     [{"foo": 1, "bar": 2}, {"foo": 1, "bar": 3}, {"foo": 1}]),
    ({"oneOf": [{"properties": {"foo": {"const": 1}}, "required": ["foo"]},
                {"properties": {"bar": {"const": 2}}, "required": ["bar"]}], "unevaluatedProperties": False},
     [{"foo": 1}, {"foo": 1, "bar": 3}, {"foo": 1, "bar": 2}]),
    ({"not": {"not": {"properties": {"foo": {}}}}, "unevaluatedProperties": False}, [{"foo": 1}, {}]),
    ({"if": {"properties": {"foo": {"const": "then"}}, "required": ["foo"]}, "then": {"properties": {"bar": {}}},
      "else": {"properties": {"baz": {}}}, "unevaluatedProperties": False},
     [{"foo": "then", "bar": 1}, {"foo": "then", "baz": 1}, {"baz": 1}, {"foo": "else", "baz": 1}]),
    ({"dependentSchemas": {"foo": {"properties": {"bar": {}}}}, "properties": {"foo": {}},
      "unevaluatedProperties": False}, [{"foo": 1, "bar": 2}, {"bar": 2}]),
    ({"$defs": {"b": {"properties": {"bar": {}}}}, "$ref": "#/$defs/b", "properties": {"foo": {}},
      "unevaluatedProperties": False}, [{"foo": 1, "bar": 1}, {"foo": 1, "bar": 1, "baz": 1}]),
    ({"properties": {"foo": {}}, "allOf": [{"unevaluatedProperties": True}], "unevaluatedProperties": False},
     [{"foo": 1, "bar": 1}]),
    ({"allOf": [{"properties": {"foo": {}}, "unevaluatedProperties": False}], "properties": {"bar": {}}},
     [{"foo": 1, "bar": 1}, {"foo": 1}]),
    ({"additionalProperties": True, "unevaluatedProperties": False}, [{"a": 1}]),
    ({"patternProperties": {"^x": {}}, "unevaluatedProperties": {"type": "string"}},
     [{"xa": 1, "b": "s"}, {"b": 1}]),
    ({"properties": {"o": {"type": "object"}}, "unevaluatedProperties": False}, [{"o": {"z": 1}}]),
    ({"$defs": {"a": {"properties": {"x": {"type": "integer"}}, "required": ["x"]}},
      "anyOf": [{"$ref": "#/$defs/a"}, {"properties": {"y": {}}}], "unevaluatedProperties": False},
     [{"x": "s", "y": 1}, {"x": 1, "y": 1}]),
    # The same target first without, then with what it evaluated.
    ({"$defs": {"a": {"properties": {"x": {}}}}, "not": {"not": {"$ref": "#/$defs/a"}},
      "allOf": [{"$ref": "#/$defs/a"}], "unevaluatedProperties": False}, [{"x": 1}, {"x": 1, "y": 1}]),
    ({"prefixItems": [{"type": "string"}], "unevaluatedItems": False}, [["a"], ["a", 1], []]),
    ({"items": {"type": "integer"}, "unevaluatedItems": False}, [[1, 2]]),
    ({"allOf": [{"prefixItems": [{}, {}]}], "unevaluatedItems": {"type": "string"}}, [[1, 2, "a"], [1, 2, 3]]),
    ({"contains": {"type": "string"}, "unevaluatedItems": {"type": "integer"}}, [["a", 1, "b"], ["a", 1.5]]),
    ({"anyOf": [{"prefixItems": [{"const": "a"}]}, {"prefixItems": [{"const": "a"}, {"const": "b"}]}],
      "unevaluatedItems": False}, [["a", "b"], ["a", "c"]]),
    ({"if": {"prefixItems": [{"const": "x"}]}, "then": {"prefixItems": [{}, {"const": "y"}]},
      "unevaluatedItems": False}, [["x", "y"], ["z", "y"]]),
    ({"unevaluatedItems": False, "unevaluatedProperties": False}, [{}, [], 1]),
    # Dynamic references.
    ({"$id": "https://example.com/root", "type": "array", "items": {"$dynamicRef": "#items"},
      "$defs": {"foo": {"$dynamicAnchor": "items", "type": "string"}}}, [["a", "b"], ["a", 42]]),
    ({"$id": "https://example.com/root", "$ref": "list",
      "$defs": {"foo": {"$dynamicAnchor": "items", "type": "string"},
                "list": {"$id": "list", "type": "array", "items": {"$dynamicRef": "#items"},
                         "$defs": {"items": {"$dynamicAnchor": "items"}}}}}, [["a", "b"], ["a", 42]]),
    ({"$id": "https://example.com/root", "$ref": "list",
      "$defs": {"foo": {"$dynamicAnchor": "items", "type": "string"},
                "list": {"$id": "list", "type": "array", "items": {"$dynamicRef": "#items"},
                         "$defs": {"items": {"$anchor": "items"}}}}}, [["a", 42]]),
    ({"$id": "https://example.com/strict-tree", "$dynamicAnchor": "node", "$ref": "tree",
      "unevaluatedProperties": False, "$defs": {"tree": TREE}},
     [{"children": [{"data": 1}]}, {"children": [{"daat": 1}]}]),
    (TREE, [{"children": [{"daat": 1}]}]),
    ({"$id": "https://example.com/r", "$defs": {"a": {"$dynamicAnchor": "a", "type": "integer"}},
      "properties": {"p": {"$dynamicRef": "#/$defs/a"}}}, [{"p": 1}, {"p": "x"}]),
    # Identifiers and references with "." and ".." segments name the resource they resolve to.
    ({"$id": "https://example.com/a/b/root", "$ref": "../c/./num",
      "$defs": {"n": {"$id": "/a/x/../c/num", "type": "integer"}}}, [1, "x"]),
    ({"$id": "https://example.com/a/b/root", "$ref": "https://example.com/a/c/num",
      "$defs": {"n": {"$id": "../c/num", "type": "integer"}}}, [1, "x"]),
    ({"$id": "https://example.com/a/b/root", "properties": {"p": {"$ref": "d/../../c/num#/$defs/t"}},
      "$defs": {"n": {"$id": "./../c/num", "$defs": {"t": {"type": "string"}}}}}, [{"p": 1}, {"p": "x"}]),
]


def wrapped(schema):
    # Local references resolve from the root: definitions move up with them.
    if "$defs" in schema and "$id" not in schema:
        inner = {k: v for k, v in schema.items() if k != "$defs"}
        return {"$defs": schema["$defs"], "properties": {"v": inner}}
    return {"properties": {"v": schema}}


def test_2020_12_keywords_agree_with_jsonschema():
    import json
    for schema, instances in KEYWORD_TABLE + EVALUATED_TABLE:
        oracle = jsonschema.Draft202012Validator(schema)
        for instance in instances:
            expected = oracle.is_valid(instance)
            try:
                # Wrapped: a bare scalar that fails goes on to the tolerant parse.
                _krel.repair_json(json.dumps({"v": instance}), schema=wrapped(schema))
                ours = True
            except ValueError:
                ours = False
            assert ours == expected, (schema, instance)
