"""The _krel module frame: registration order, binder messages, conversion
rules and their notes, deadlines, and the interpreter lock around work."""
import math
import sys
import threading
import time

import pytest

import _krel
import _krel_documents

REGISTRATION_ORDER = [
    "normalize", "finalize", "nfc", "nfd", "nfkc", "nfkd", "html_unescape", "grapheme_count", "word_bounds",
    "word_bounds_iter", "decode_utf8", "finalize_utf8", "b64_encode_bytes", "b64_decode", "utf8_is_valid",
    "decode_utf16", "utf16_is_valid", "json_is_valid", "contains_unescaped", "find_unescaped", "utf8_byte_len",
    "utf16_byte_len", "detect_encoding", "diff_opcodes", "diff_opcodes_lines", "find_patterns",
    "find_patterns_iter", "count_matches", "replace_many", "sentence_bounds", "sentence_bounds_iter",
    "sentence_count", "word_count", "extract_code_blocks", "strip_code_fences", "dedent", "repair_json",
    "repair_json_loads", "repair_json_diagnostics", "truncate_to_bounds", "truncate_ellipsis", "strip_controls",
    "scrub_log_text", "scrub_pii", "scrub_pii_report", "scrub_secrets", "scrub_secrets_report",
    "KEY_FAMILIES",
    "is_grounded", "highlight", "ground_sentences", "grounding_coverage", "merkle_root", "merkle_diff",
    "content_hash", "md5_hex", "sha1_hex", "sha256_hex", "sha512_hex", "hmac_sha256_hex", "md5_digest",
    "sha1_digest", "sha256_digest", "sha512_digest", "hmac_sha256_digest", "chunk_cdc", "chunk_text",
    "chunk_text_iter", "chunk_by_words", "chunk_by_words_iter", "chunk_by_sentences", "chunk_by_sentences_iter",
    "chunk_by_paragraphs", "chunk_by_paragraphs_iter", "chunk_by_lines", "chunk_by_lines_iter",
    "chunk_hierarchical", "chunk_to_budget", "chunk_to_offsets", "simhash64", "simhash128", "simhash_distance",
    "shingle_jaccard", "shingle_dice", "dedup_near_dup", "minhash_signature", "lsh_candidates",
    "lsh_probability", "lsh_threshold", "quote", "quote_plus", "unquote", "unquote_plus", "similarity_ratio",
    "get_close_matches", "levenshtein", "jaro", "jaro_winkler", "replace_many_masked", "bm25_rank", "rank_fuse",
    "ndcg_at_k", "mrr", "recall_at_k", "precision_at_k", "tf_idf", "apply_pipeline", "soundex", "metaphone",
    "double_metaphone", "nysiis", "daitch_mokotoff", "refined_soundex", "first_invalid_charset",
    "first_invalid_offender", "random_string", "random_hex", "random_b62", "random_b64url", "uuid4",
    "uuid4_bytes", "uuid7", "uuid7_bytes", "uuid7_timestamp_ms", "uuid_version", "uuid_parse",
    "CompiledLemmaDict", "CompiledPatterns",
]


def test_registration_order_is_the_fixed_order_of_the_built_names():
    assert len(REGISTRATION_ORDER) == 128 and len(set(REGISTRATION_ORDER)) == 128
    built = [n for n in REGISTRATION_ORDER if hasattr(_krel, n)]
    assert _krel.__all__ == built
    for name in _krel.__all__:
        obj = getattr(_krel, name)
        if callable(obj) and not isinstance(obj, type):
            assert obj.__name__ == name
            assert obj.__module__ == "_krel"


def test_key_families_constant():
    assert _krel.KEY_FAMILIES == ("openai", "anthropic", "google", "fireworks", "modal", "github", "minted",
                                  "jwt", "aws", "xai", "gcp_oauth", "pem", "azure", "gitlab")
    assert type(_krel.KEY_FAMILIES) is tuple


def test_text_signatures_come_from_docstrings():
    import inspect
    assert str(inspect.signature(_krel.hmac_sha256_hex)) == "(key, data)"
    assert str(inspect.signature(_krel.b64_decode)) == "(s, *, validate=True)"


@pytest.mark.parametrize("call, message", [
    (lambda: _krel.sha256_hex(), "sha256_hex() missing 1 required positional argument: 'data'"),
    (lambda: _krel.hmac_sha256_hex(), "hmac_sha256_hex() missing 2 required positional arguments: 'key' and 'data'"),
    (lambda: _krel.sha256_hex(b"a", b"b"), "sha256_hex() takes 1 positional arguments but 2 were given"),
    (lambda: _krel.sha256_hex(b"a", data=b"b"), "sha256_hex() got multiple values for argument 'data'"),
    (lambda: _krel.sha256_hex(dat=b"b"), "sha256_hex() got an unexpected keyword argument 'dat'"),
    (lambda: _krel.b64_decode("", True), "b64_decode() takes 1 positional arguments but 2 were given"),
    (lambda: _krel.first_invalid_charset([]), "first_invalid_charset() missing 1 required keyword argument: 'rest'"),
    (lambda: _krel.random_string(), "random_string() missing 2 required positional arguments: 'length' and 'alphabet'"),
])
def test_binder_messages(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def sha256_hex(data):
    pass


def to_markdown(path=None, data=None):
    pass


@pytest.mark.parametrize("keyword", ["da\x00ta", "\udc80", "x\ud800y", "\x00"])
def test_unexpected_keyword_appears_whole_in_both_modules(keyword):
    # A Python function of the same name is the reference for the wording.
    for ours, reference, args in ((_krel.sha256_hex, sha256_hex, (b"a",)),
                                  (_krel_documents.to_markdown, to_markdown, ())):
        with pytest.raises(TypeError) as got:
            ours(*args, **{keyword: 1})
        with pytest.raises(TypeError) as expected:
            reference(*args, **{keyword: 1})
        assert got.value.args == expected.value.args
        assert f"'{keyword}'" in str(got.value)


def test_no_argument_functions_refuse_arguments():
    with pytest.raises(TypeError):
        _krel.uuid7(1)


notes_supported = sys.version_info >= (3, 11)


@pytest.mark.parametrize("call, exc, message, note", [
    (lambda: _krel.sha256_hex(bytearray(b"x")), TypeError, "data must be str or bytes, not <class 'bytearray'>", "data"),
    (lambda: _krel.hmac_sha256_hex(memoryview(b""), 3), TypeError, "key must be str or bytes, not <class 'memoryview'>", "key"),
    (lambda: _krel.b64_encode_bytes("abc"), TypeError, "'str' object is not an instance of 'bytes'", "raw"),
    (lambda: _krel.b64_decode(None), TypeError, "'None' is not an instance of 'str'", "s"),
    (lambda: _krel.b64_decode("", validate=1), TypeError, "'int' object is not an instance of 'bool'", "validate"),
    (lambda: _krel.decode_utf8(b"", errors=None), TypeError, "'None' is not an instance of 'str'", "errors"),
    (lambda: _krel.random_hex(1.5), TypeError, None, "length"),
    (lambda: _krel.random_hex(2**64), OverflowError, None, "length"),
    (lambda: _krel.utf8_byte_len("\udc80"), UnicodeEncodeError, None, "s"),
])
def test_conversion_failures_carry_the_argument_note(call, exc, message, note):
    with pytest.raises(exc) as info:
        call()
    if message is not None:
        assert str(info.value) == message
    if notes_supported:
        assert info.value.__notes__ == [f"while processing '{note}'"]


def test_checks_after_conversion_carry_no_note():
    with pytest.raises(ValueError) as info:
        _krel.decode_utf8(b"", errors="ignore")
    assert str(info.value) == "errors must be one of ('strict', 'replace'), not ignore"
    assert not hasattr(info.value, "__notes__")


def test_gil_is_released_during_a_large_digest():
    data = b"\x5a" * (200 * 1024 * 1024)
    ticks = 0
    stop = threading.Event()

    def spin():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1
            time.sleep(0)

    t = threading.Thread(target=spin)
    t.start()
    time.sleep(0.01)
    before = ticks
    _krel.sha256_hex(data)
    during = ticks - before
    stop.set()
    t.join()
    # With the lock held for the whole digest, the spinner could not advance
    # more than a switch interval's worth.
    assert during > 50


# ---- shared pieces driven through the test-only hooks module ---------------

hooks = pytest.importorskip("_krel_testhooks")


def test_iterator_protocol_hands_out_the_buffer_in_order():
    items = [(0, 5), (5, 11), (11, 15)]
    it = hooks.pairs_iter(items, "hello world foo")
    assert iter(it) is it
    assert it.__length_hint__() == 3
    assert next(it) == (0, 5)
    assert it.__length_hint__() == 2
    assert list(it) == items[1:]
    assert it.__length_hint__() == 0
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)
    assert it.__length_hint__() == 0


def test_triple_iterator_and_empty_iterator():
    it = hooks.triples_iter([(1, 2, 0), (3, 4, 7)], "abcd")
    assert [type(x) for x in next(it)] == [int, int, int]
    assert list(it) == [(3, 4, 7)]
    empty = hooks.pairs_iter([], "")
    assert empty.__length_hint__() == 0
    with pytest.raises(StopIteration):
        next(empty)


def test_iterator_types_cannot_be_instantiated():
    it = hooks.pairs_iter([(0, 1)], "a")
    assert type(it).__name__ == "PairIter"
    with pytest.raises(TypeError):
        type(it)()
    assert not hasattr(_krel, "WordBoundsIter") and not hasattr(_krel, "ChunkTextIter")


def test_iterator_keeps_its_source_alive_and_large_offsets_survive():
    big = 2**63 + 5
    it = hooks.pairs_iter([(big, big + 1)], "x" * 3)
    import gc
    gc.collect()
    assert next(it) == (big, big + 1)


def test_panic_is_a_base_exception_and_the_interpreter_survives():
    with pytest.raises(BaseException) as info:
        hooks.panic()
    assert not isinstance(info.value, Exception)
    assert type(info.value).__name__ == "PanicException"
    assert str(info.value) == "deliberate internal fault"
    assert _krel.sha256_hex(b"") == "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"


@pytest.mark.parametrize("value", [0, -1, 0.0, -0.0, math.nan, math.inf, -math.inf])
def test_deadline_values_refused(value):
    with pytest.raises(ValueError) as info:
        hooks.deadline_probe(deadline_ms=value)
    assert str(info.value) == "deadline_ms must be a positive finite number of milliseconds"


@pytest.mark.parametrize("value", [None, True, 5, 1e300])
def test_deadline_values_accepted(value):
    assert hooks.deadline_probe(deadline_ms=value) is None


def test_smallest_positive_deadline_is_accepted_with_a_zero_budget():
    with pytest.raises(TimeoutError):
        hooks.deadline_probe(deadline_ms=5e-324, sleep_ms=0.01)


def test_deadline_of_wrong_type_carries_the_note():
    with pytest.raises(TypeError) as info:
        hooks.deadline_probe(deadline_ms="5")
    if notes_supported:
        assert info.value.__notes__ == ["while processing 'deadline_ms'"]


def test_expired_deadline_message():
    import re
    with pytest.raises(TimeoutError) as info:
        hooks.deadline_probe(deadline_ms=0.0625, sleep_ms=2)
    assert re.fullmatch(r"probe deadline exceeded: elapsed \d+\.\d{3}ms > deadline_ms 0\.062ms", str(info.value))


DEADLINE_CALLS = [
    ("levenshtein", ("a", "b")), ("jaro", ("a", "b")), ("jaro_winkler", ("a", "b")),
    ("similarity_ratio", ("a", "b")), ("get_close_matches", ("a", ["b"])), ("diff_opcodes", ("a", "b")),
    ("diff_opcodes_lines", ("a", "b")), ("repair_json", ("{}",)), ("repair_json_loads", ("{}",)),
    ("repair_json_diagnostics", ("{}",)),
]


@pytest.mark.parametrize("name, args", DEADLINE_CALLS)
def test_every_deadline_function_refuses_zero(name, args):
    fn = getattr(_krel, name, None)
    if fn is None:
        pytest.skip(f"{name} is not built yet")
    with pytest.raises(ValueError) as info:
        fn(*args, deadline_ms=0)
    assert str(info.value) == "deadline_ms must be a positive finite number of milliseconds"


def test_is_grounded_refuses_zero_deadline_in_fuzzy_mode():
    if not hasattr(_krel, "is_grounded"):
        pytest.skip("is_grounded is not built yet")
    with pytest.raises(ValueError, match="deadline_ms must be a positive finite number of milliseconds"):
        _krel.is_grounded("a", "a", fuzzy=True, deadline_ms=0)


@pytest.mark.parametrize("name, value, show, message", [
    ("cutoff", 2.0, True, "cutoff must be in [0.0, 1.0]: 2"),
    ("cutoff", 1.5, True, "cutoff must be in [0.0, 1.0]: 1.5"),
    ("cutoff", -math.inf, True, "cutoff must be in [0.0, 1.0]: -inf"),
    ("cutoff", math.nan, True, "cutoff must be in [0.0, 1.0]: NaN"),
    ("threshold", math.nan, False, "threshold must be in [0.0, 1.0]"),
])
def test_check_unit_interval(name, value, show, message):
    with pytest.raises(ValueError) as info:
        hooks.unit_interval(name, value, show)
    assert str(info.value) == message
    assert hooks.unit_interval(name, 0.0, show) is None and hooks.unit_interval(name, 1.0, show) is None


class Idx:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


def test_strict_integer_rule():
    assert hooks.strict_int(3) == 3
    assert hooks.strict_int(Idx(3)) == 3
    for bad, message in [(True, "bands must be an int, not bool"), (2.0, "bands must be an int"),
                         (Idx(True), "bands must be an int"), (Idx(2.5), "bands must be an int")]:
        with pytest.raises(TypeError) as info:
            hooks.strict_int(bad)
        assert str(info.value) == message

    class Boom:
        def __index__(self):
            raise KeyError("inside")

    with pytest.raises(KeyError):
        hooks.strict_int(Boom())


def test_flag_rule():
    assert hooks.flag(True) is True and hooks.flag(False) is False
    for bad, name in [(1, "int"), (None, None), ("yes", "str")]:
        with pytest.raises(TypeError) as info:
            hooks.flag(bad)
        expected = ("'None' is not an instance of 'bool'" if name is None
                    else f"'{name}' object is not an instance of 'bool'")
        assert str(info.value) == expected


@pytest.mark.parametrize("value, text", [
    (2.0, "2"), (1.5, "1.5"), (1e20, "100000000000000000000"), (1e-7, "0.0000001"), (0.1, "0.1"),
    (-0.0025, "-0.0025"), (math.inf, "inf"), (math.nan, "NaN"), (123456789.125, "123456789.125"),
])
def test_plain_float_text(value, text):
    assert hooks.plain_float(value) == text
