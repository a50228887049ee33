"""Scanning and scrubbing: multi-pattern search and replacement, the
compiled classes, and the secret, PII and log scrubbers."""
import hashlib
import random
import threading

import pytest

import _krel

SECRETS_SALT = "mirv/dalpho_quenti/v3"
CONTACT_SALT = "mirv/plako_ost/v4"
KEYS_SALT = "mirv/glenta_obs/v6"


def token(head, match, salt):
    return head + "~" + hashlib.sha256((salt + match).encode()).hexdigest()[:12]


# ---- multi-pattern search ---------------------------------------------------

@pytest.mark.parametrize("patterns, text, want", [
    (["a", "ab"], "abc", [(0, 2, 1)]),
    (["aa"], "aaaa", [(0, 2, 0), (2, 4, 0)]),
    (["é"], "aé", [(1, 2, 0)]),
    (["ab", "abc"], "xabcx", [(1, 4, 1)]),
    (["x", "x"], "xx", [(0, 1, 0), (1, 2, 0)]),
    ([], "abc", []),
])
def test_find_patterns(patterns, text, want):
    assert _krel.find_patterns(patterns, text) == want
    assert _krel.count_matches(patterns, text) == len(want)
    it = _krel.find_patterns_iter(patterns, text)
    assert it.__length_hint__() == len(want)
    assert list(it) == want
    compiled = _krel.CompiledPatterns(patterns)
    assert compiled.find(text) == want
    assert compiled.count(text) == len(want)
    assert list(compiled.find_iter(text)) == want


def test_iterators_are_not_module_classes():
    it = _krel.CompiledPatterns(["a"]).find_iter("aa")
    assert iter(it) is it
    assert next(it) == (0, 1, 0)
    assert it.__length_hint__() == 1
    assert list(it) == [(1, 2, 0)]
    with pytest.raises(StopIteration):
        next(it)
    for obj in (it, _krel.find_patterns_iter(["a"], "a")):
        assert not hasattr(_krel, type(obj).__name__)
        with pytest.raises(TypeError):
            type(obj)()


@pytest.mark.parametrize("call, exc, message", [
    (lambda: _krel.find_patterns(("a",), "x"), TypeError, "'tuple' object is not an instance of 'list'"),
    (lambda: _krel.find_patterns(["a", 1], "x"), TypeError, "'int' object is not an instance of 'str'"),
    (lambda: _krel.find_patterns(["", 1], "x"), ValueError, "empty pattern"),
    (lambda: _krel.replace_many("x", {"": "y"}), ValueError, "empty pattern"),
    (lambda: _krel.replace_many("x", [("a", "b")]), TypeError, "'list' object is not an instance of 'dict'"),
    (lambda: _krel.replace_many_masked("x", {}, mask="ab"), ValueError,
     "mask must be exactly one character (the length arithmetic requires it)"),
    (lambda: _krel.replace_many_masked("x", {}, mask=""), ValueError,
     "mask must be exactly one character (the length arithmetic requires it)"),
    (lambda: _krel.replace_many_masked("x", {}, mask=None), TypeError, "'None' is not an instance of 'str'"),
    (lambda: _krel.CompiledPatterns(("a",)), TypeError, "'tuple' object is not an instance of 'list'"),
    (lambda: _krel.CompiledPatterns(["a", ""]), ValueError, "empty pattern"),
    (lambda: _krel.CompiledPatterns(["a"]).replace_many("x", {}), ValueError,
     "replacements must pair every compiled pattern with a value (no others): unknown keys [], "
     "1 pattern(s) missing a value"),
    (lambda: _krel.CompiledPatterns(["a"]).replace_many("x", {"a": "b", "x": "y"}), ValueError,
     'replacements must pair every compiled pattern with a value (no others): unknown keys ["x"], '
     "0 pattern(s) missing a value"),
    (lambda: _krel.CompiledPatterns(["a", "b"]).replace_many("x", {"a": "1", "c": "3"}), ValueError,
     'replacements must pair every compiled pattern with a value (no others): unknown keys ["c"], '
     "1 pattern(s) missing a value"),
    (lambda: _krel.CompiledPatterns(["a"]).replace_many_masked("x", {"q": "r"}, "ab"), ValueError,
     "mask must be exactly one character (the length arithmetic requires it)"),
    (lambda: _krel.CompiledPatterns(["a"]).find(), TypeError,
     "CompiledPatterns.find() missing 1 required positional argument: 'text'"),
    (lambda: _krel.CompiledPatterns(), TypeError,
     "CompiledPatterns.__new__() missing 1 required positional argument: 'patterns'"),
])
def test_pattern_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


def test_lone_surrogate_text_is_refused_even_without_patterns():
    with pytest.raises(UnicodeEncodeError):
        _krel.find_patterns([], "\udc80")


def test_replacements():
    assert _krel.replace_many("a", {"a": "ba"}) == "ba"
    s = "abc"
    assert _krel.replace_many(s, {"a": "a"}) is s
    assert _krel.replace_many(s, {}) is s
    assert _krel.replace_many(s, {"q": "r"}) is s
    assert _krel.replace_many_masked("the cat sat", {"cat": "[REDACTED]"}) == "the [RE sat"
    assert _krel.replace_many_masked("the cat sat", {"cat": "X"}) == "the X** sat"
    assert _krel.replace_many_masked("the cat sat", {"cat": "X"}, mask="·") == "the X·· sat"
    compiled = _krel.CompiledPatterns(["cat", "cat"])
    assert compiled.replace_many("a cat", {"cat": "dog"}) == "a dog"
    assert compiled.replace_many_masked("a cat", {"cat": "X"}) == "a X**"
    assert _krel.CompiledPatterns([]).replace_many(s, {}) is s


def test_replace_many_output_ceiling():
    assert len(_krel.replace_many("a" * 32, {"a": "x" * 2**20})) == 2**25
    with pytest.raises(ValueError) as info:
        _krel.replace_many("a" * 33, {"a": "x" * 2**20})
    assert str(info.value) == (
        "replace_many output would be 34603008 bytes: refusing an output above the 33554432-byte ceiling "
        "(docs/api.md); split the call or shorten the replacement values")
    with pytest.raises(ValueError):
        _krel.CompiledPatterns(["a"]).replace_many("a" * 33, {"a": "x" * 2**20})


def test_reprs_and_lengths():
    assert repr(_krel.CompiledPatterns(["a", "a"])) == "CompiledPatterns(2 patterns)"
    assert len(_krel.CompiledPatterns(["a", "a"])) == 2
    assert repr(_krel.CompiledLemmaDict({})) == "CompiledLemmaDict(0 entries)"
    assert repr(_krel.CompiledLemmaDict({"ran": "run"})) == "CompiledLemmaDict(1 entries)"
    assert len(_krel.CompiledLemmaDict({"ran": "run", "went": "go"})) == 2


@pytest.mark.parametrize("arg, message", [
    ([("a", "b")], "'list' object is not an instance of 'dict'"),
    ({1: "b"}, "'int' object is not an instance of 'str'"),
    ({"a": 2}, "'int' object is not an instance of 'str'"),
])
def test_lemma_dict_errors(arg, message):
    with pytest.raises(TypeError) as info:
        _krel.CompiledLemmaDict(arg)
    assert str(info.value) == message


def test_lowered_build_limit_refuses_with_its_message():
    _testhooks = pytest.importorskip("_krel_testhooks")
    assert _testhooks.pattern_build_limit(["abcd", "efgh"], 8) == 2
    with pytest.raises(ValueError) as info:
        _testhooks.pattern_build_limit(["abcd", "efgh"], 7)
    assert str(info.value) == (
        "pattern automaton build limit: the patterns hold 8 bytes, above the 7-byte limit (kMaxPatternBytes); "
        "use fewer or shorter patterns")


def oracle(patterns, text):
    out, pos = [], 0
    while pos < len(text):
        for s in range(pos, len(text)):
            best = None
            for i, p in enumerate(patterns):
                if text.startswith(p, s) and (best is None or len(p) > len(patterns[best])):
                    best = i
            if best is not None:
                out.append((s, s + len(patterns[best]), best))
                pos = s + len(patterns[best])
                break
        else:
            break
    return out


def test_search_agrees_with_a_brute_force_oracle():
    rng = random.Random(13)
    alphabet = "abé€😀"
    for _ in range(10_000):
        patterns = ["".join(rng.choice(alphabet) for _ in range(rng.randint(1, 4)))
                    for _ in range(rng.randint(1, 6))]
        text = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 30)))
        want = oracle(patterns, text)
        compiled = _krel.CompiledPatterns(patterns)
        assert _krel.find_patterns(patterns, text) == want
        assert compiled.find(text) == want
        assert list(compiled.find_iter(text)) == want
        assert _krel.count_matches(patterns, text) == len(want)


def test_threads_share_one_compiled_set():
    rng = random.Random(5)
    words = ["".join(rng.choice("abcdé") for _ in range(rng.randint(2, 6))) for _ in range(300)]
    compiled = _krel.CompiledPatterns(words)
    texts = [" ".join(rng.choice(words) for _ in range(2000)) for _ in range(8)]
    want = [_krel.find_patterns(words, t) for t in texts]
    got = [None] * 8

    def work(i):
        for _ in range(5):
            got[i] = compiled.find(texts[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == want


# ---- secrets --------------------------------------------------------------------

def test_scrub_secrets_examples():
    assert _krel.scrub_secrets("key AKIAABCDEFGHIJKLMNOP end") == (
        "key " + token("AKIA", "AKIAABCDEFGHIJKLMNOP", SECRETS_SALT) + " end")
    assert _krel.scrub_secrets("key AKIAABCDEFGHIJKLMNOP end") == "key AKIA~42d1f06a895c end"
    assert _krel.scrub_secrets("x ghp_" + "A" * 36 + " y") == "x ghp_~53632ebed867 y"
    for n in (35, 37):
        s = "x ghp_" + "A" * n + " y"
        assert _krel.scrub_secrets(s) is s
    assert _krel.scrub_secrets(" 0123456789abcdef0123456789abcdef01234567 ") == " github~c9535bcfd21e "
    rsa = "-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----"
    assert _krel.scrub_secrets(rsa) == "PEM~3c0f303373b7"
    assert _krel.scrub_secrets(rsa.replace("RSA ", "")) == "PEM~c9c91d82d731"
    assert _krel.scrub_secrets("a AKIAABCDEFGHIJKLMNOP", salt="") == "a " + token(
        "AKIA", "AKIAABCDEFGHIJKLMNOP", "")


def test_scrub_secrets_rules_and_report():
    key = "AKIAABCDEFGHIJKLMNOP"
    assert _krel.scrub_secrets(key, ["pem_key"]) is key
    assert _krel.scrub_secrets(key, []) is key
    assert _krel.scrub_secrets(key, ("aws_access_key", "aws_access_key")) != key
    assert _krel.scrub_secrets_report("é " + key)["spans"] == [{"type": "aws_access_key", "start": 2, "end": 22}]
    r = _krel.scrub_secrets_report("sk_live_" + "a" * 24 + " sk_test_" + "b" * 24)
    assert list(r) == ["text", "redacted", "spans"]
    assert r["redacted"] == {"stripe_live": 1, "stripe_test": 1}
    assert list(r["spans"][0]) == ["type", "start", "end"]
    empty = _krel.scrub_secrets_report("")
    assert empty == {"text": "", "redacted": {}, "spans": []}
    plain = "nothing"
    assert _krel.scrub_secrets(plain) is plain
    assert _krel.scrub_secrets_report(plain)["text"] == plain


# ---- PII ------------------------------------------------------------------------

def test_scrub_pii_examples():
    assert _krel.scrub_pii("mail first.last+tag@mail.example.co.uk now") == (
        "mail @mail.example.co.uk~88cc2920e8e0 now")
    assert _krel.scrub_pii("call +1 (555) 123-4567") == "call +1 ~d1d4beee3ac2"
    assert _krel.scrub_pii("call  555-123-4567") == "call  ~be3be0c721e1"
    assert _krel.scrub_pii("AKIAABCDEFGHIJKLMNOP") == "AKIA~4f670e04dcb2"
    assert _krel.scrub_pii("sk-ant-" + "a" * 16) == "sk-~19d99c3a748b"
    assert _krel.scrub_pii("call  555-123-4567") == "call  " + token("", "555-123-4567", CONTACT_SALT)
    assert _krel.scrub_pii("AKIAABCDEFGHIJKLMNOP") == token("AKIA", "AKIAABCDEFGHIJKLMNOP", KEYS_SALT)
    s = "5551234567"
    assert _krel.scrub_pii(s) is s
    assert _krel.scrub_pii("a@b.com", []) == "a@b.com"
    mail = "x@y.org"
    assert _krel.scrub_pii(mail, salt="") == token("@y.org", mail, "")


def test_scrub_pii_report():
    text = "sk-ant-" + "a" * 20
    r = _krel.scrub_pii_report(text, families=["openai"])
    assert r["text"] == text and r["text"] is not text
    assert r["skipped"] == {"anthropic": 1}
    assert r["redacted"] == {} and r["spans"] == []
    key = "sk-proj-" + "b" * 20
    r = _krel.scrub_pii_report("é " + key + " me@x.org 555-123-4567")
    assert list(r) == ["text", "redacted", "skipped", "spans"]
    assert list(r["redacted"]) == ["contact_email", "contact_phone", "api_keys", "openai"]
    assert r["redacted"]["api_keys"] == 1
    assert r["spans"] == [
        {"type": "api_keys:openai", "start": 2, "end": 2 + len(key)},
        {"type": "contact_email", "start": 3 + len(key), "end": 11 + len(key)},
        {"type": "contact_phone", "start": 12 + len(key), "end": 24 + len(key)},
    ]
    assert r["text"] == _krel.scrub_pii("é " + key + " me@x.org 555-123-4567")
    assert _krel.scrub_pii_report("") == {"text": "", "redacted": {}, "skipped": {}, "spans": []}


@pytest.mark.parametrize("call, exc, message", [
    (lambda: _krel.scrub_pii("x", rules=["bogus"]), ValueError,
     "rules must be one of ('contact_email', 'contact_phone', 'api_keys'), not \"bogus\""),
    (lambda: _krel.scrub_pii("x", rules=["API_KEYS"]), ValueError,
     "rules must be one of ('contact_email', 'contact_phone', 'api_keys'), not \"API_KEYS\""),
    (lambda: _krel.scrub_pii("x", ["contact_email"], families=[]), ValueError,
     "families selects no key families; use None for all or list names"),
    (lambda: _krel.scrub_pii("x", families=["openai", "nope"]), ValueError,
     "families must be one of ('openai', 'anthropic', 'google', 'fireworks', 'modal', 'github', 'minted', "
     "'jwt', 'aws', 'xai', 'gcp_oauth', 'pem', 'azure', 'gitlab'), not \"nope\""),
    (lambda: _krel.scrub_secrets("x", rules="pem_key"), TypeError, "Can't extract `str` to `Vec`"),
    (lambda: _krel.scrub_secrets("x", rules=["pem"]), ValueError,
     "rules must be one of ('aws_access_key', 'slack_token', 'stripe_key', 'github_token', 'pem_key'), "
     "not \"pem\""),
    (lambda: _krel.scrub_secrets("x", rules=5), TypeError, "'int' object is not an instance of 'Sequence'"),
    (lambda: _krel.scrub_secrets("x", rules=[5]), TypeError, "'int' object is not an instance of 'str'"),
    (lambda: _krel.scrub_secrets("x", salt=b"s"), TypeError, "'bytes' object is not an instance of 'str'"),
    (lambda: _krel.scrub_pii(b"x"), TypeError, "'bytes' object is not an instance of 'str'"),
    (lambda: _krel.scrub_pii("x", rules=["api_keys"] * 100_001), ValueError,
     "scrub_pii() rules sequence yielded too many items: refusing an unbounded batch"),
    (lambda: _krel.scrub_secrets_report("x", rules=["pem_key"] * 100_001), ValueError,
     "scrub_secrets_report() rules sequence yielded too many items: refusing an unbounded batch"),
    (lambda: _krel.scrub_log_text("x", ["bogus"]), ValueError,
     "rules must be one of ('pg_detail_lines', 'uri_userinfo', 'uri_query_creds', 'uri_query_creds_extended', "
     "'libpq_conninfo_creds', 'secret_tokens'), not \"bogus\""),
    (lambda: _krel.scrub_log_text("x", "pg_detail_lines"), TypeError, "Can't extract `str` to `Vec`"),
])
def test_scrub_argument_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


def test_name_lists_take_any_sequence_up_to_the_ceiling():
    assert _krel.scrub_pii("x", ("api_keys",)) == "x"
    assert _krel.scrub_pii("x", ["api_keys"] * 100_000) == "x"
    with pytest.raises(UnicodeEncodeError):
        _krel.scrub_pii("x", salt="\udc80")
    with pytest.raises(UnicodeEncodeError):
        _krel.scrub_pii("\udc80", [])


# ---- log text ---------------------------------------------------------------------

def test_scrub_log_text_examples():
    assert _krel.scrub_log_text("postgres://bob:s3cret@db/x") == "postgres://bob:***@db/x"
    assert _krel.scrub_log_text("postgres://u:p@ss@h/db") == "postgres://u:***@h/db"
    s = "GET /?token=abc&x=1"
    assert _krel.scrub_log_text(s, ["uri_query_creds_extended"]) == "GET /?token=***&x=1"
    assert _krel.scrub_log_text(s, ["uri_query_creds"]) is s
    assert _krel.scrub_log_text("password='a b\\'c' host=x", ["libpq_conninfo_creds"]) == "password=*** host=x"
    assert _krel.scrub_log_text("ERROR: x\n  | DETAIL: Key (id)=(1) exists.\nend") == "ERROR: x\n\nend"
    assert _krel.scrub_log_text("x ghp_" + "a" * 36) == "x ***"
    again = "password=***"
    out = _krel.scrub_log_text(again)
    assert out == again and out is not again
    assert _krel.scrub_log_text(again, []) is again


# ---- robustness ---------------------------------------------------------------------

def finishes(fn, seconds=10.0):
    """Runs fn on a thread (the scrubbers release the lock) and waits."""
    result = {}
    t = threading.Thread(target=lambda: result.setdefault("value", fn()), daemon=True)
    t.start()
    t.join(seconds)
    assert not t.is_alive(), "no answer within the hang guard"
    return result["value"]


@pytest.mark.parametrize("text", [
    "0" * (8 << 20),
    "\\" * (8 << 20),
    "-----BEGIN RSA PRIVATE KEY-----\n" * (8 << 20 >> 5),
    "-----BEGIN A " * (8 << 20 >> 4),
    "@" * (8 << 20),
    "a@" * (4 << 20),
    "://" * ((8 << 20) // 3),
    "a://b:" * ((8 << 20) // 6),
    "=" * (8 << 20),
    "password='" * ((8 << 20) // 10),
    "\\nDETAIL: '" * ((8 << 20) // 11),
], ids=["zeros", "backslashes", "begin-lines", "begin-words", "at", "a-at", "scheme", "userinfo", "equals",
        "quotes", "flattened-detail"])
def test_hostile_inputs_finish(text):
    for fn in (_krel.scrub_secrets, _krel.scrub_pii, _krel.scrub_log_text):
        finishes(lambda: fn(text))


def check_report(report, plain, text):
    assert report["text"] == plain
    starts = [s["start"] for s in report["spans"]]
    assert starts == sorted(starts)
    for s in report["spans"]:
        assert 0 <= s["start"] <= s["end"] <= len(text)


def test_reports_match_the_plain_answers():
    rng = random.Random(3)
    pieces = ["AKIAABCDEFGHIJKLMNOP", "sk-proj-" + "a" * 20, "ghp_" + "b" * 36, "me@ex.com", "+1 555 123 4567",
              "555-123-4567", "é", " ", "\\n", "-----BEGIN EC PRIVATE KEY-----\nx\n-----END EC PRIVATE KEY-----",
              "Bearer eyJa.b.c", "~0123456789ab", "x", "."]
    for _ in range(2000):
        text = "".join(rng.choice(pieces) for _ in range(rng.randint(0, 12)))
        check_report(_krel.scrub_secrets_report(text), _krel.scrub_secrets(text), text)
        check_report(_krel.scrub_pii_report(text), _krel.scrub_pii(text), text)
        check_report(_krel.scrub_pii_report(text, families=["aws"]), _krel.scrub_pii(text, families=["aws"]), text)
