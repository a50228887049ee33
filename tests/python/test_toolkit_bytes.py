"""The byte-level toolkit families: digests, HMAC, Base64, UTF-8/UTF-16,
character sets, escaped search, JSON validity, identifiers."""
import base64
import binascii
import hashlib
import hmac
import json
import os
import random
import threading
import time

import pytest

import _krel

# ---- digests ------------------------------------------------------------------

DIGESTS = [("md5", 16), ("sha1", 20), ("sha256", 32), ("sha512", 64)]


def test_sha256_known_value():
    assert _krel.sha256_hex(b"abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"


def test_digests_and_hmac_equal_hashlib_on_random_inputs():
    rng = random.Random(1234)
    for _ in range(1000):
        data = rng.randbytes(rng.choice([0, 1, 3, 55, 56, 64, 65, 127, 128, 129, rng.randrange(4096)]))
        key = rng.randbytes(rng.choice([0, 1, 32, 63, 64, 65, 200]))
        for name, size in DIGESTS:
            expect = hashlib.new(name, data)
            hexed = getattr(_krel, f"{name}_hex")(data)
            raw = getattr(_krel, f"{name}_digest")(data)
            assert hexed == expect.hexdigest() and raw == expect.digest() and len(raw) == size
        mac = hmac.new(key, data, "sha256")
        assert _krel.hmac_sha256_hex(key, data) == mac.hexdigest()
        assert _krel.hmac_sha256_digest(key, data) == mac.digest()


def test_str_and_its_utf8_bytes_give_the_same_digest():
    text = "h\u00e9llo \U0001F600"
    for name, _ in DIGESTS:
        assert getattr(_krel, f"{name}_hex")(text) == getattr(_krel, f"{name}_hex")(text.encode())
    assert _krel.hmac_sha256_hex(text, text) == _krel.hmac_sha256_hex(text.encode(), text.encode())
    assert _krel.md5_hex("") == "d41d8cd98f00b204e9800998ecf8427e"


@pytest.mark.parametrize("call, message", [
    (lambda: _krel.md5_hex(bytearray()), "data must be str or bytes, not <class 'bytearray'>"),
    (lambda: _krel.sha512_digest(None), "data must be str or bytes, not <class 'NoneType'>"),
    (lambda: _krel.hmac_sha256_hex(bytearray(), memoryview(b"")), "key must be str or bytes, not <class 'bytearray'>"),
    (lambda: _krel.hmac_sha256_digest(b"", 3), "data must be str or bytes, not <class 'int'>"),
])
def test_digest_type_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_digest_of_lone_surrogate_raises_unicode_encode_error():
    with pytest.raises(UnicodeEncodeError):
        _krel.sha1_hex("\udc80")


# ---- Base64 -------------------------------------------------------------------

@pytest.mark.parametrize("text, validate, expected", [
    ("YWJj", True, b"abc"), ("YWI=", True, b"ab"), ("YQ==", True, b"a"), ("", True, b""),
    ("YQ\n==", False, b"a"), ("YQ===", False, b"a"), ("YQ==YQ==", False, b"\x61\x06\x10"),
    ("YW Jj", False, b"abc"),
])
def test_b64_decode_accepts(text, validate, expected):
    assert _krel.b64_decode(text, validate=validate) == expected


@pytest.mark.parametrize("text, validate, message", [
    ("=YQ==", True, "Leading padding not allowed"),
    ("YWJj=", True, "Excess padding not allowed"),
    ("YQ===", True, "Excess padding not allowed"),
    ("YWE==", True, "Excess padding not allowed"),
    ("YQ=Y", True, "Discontinuous padding not allowed"),
    ("YWE=Y", True, "Excess data after padding"),
    ("YQ==YQ==", True, "Excess data after padding"),
    ("YQ\n==", True, "Only base64 data is allowed"),
    ("YQ==\n", True, "Only base64 data is allowed"),
    ("YQ", True, "Incorrect padding"),
    ("YQ=", True, "Incorrect padding"),
    ("Y", True, "Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4"),
    ("Y=", True, "Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4"),
    ("YWJjZ", True, "Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a multiple of 4"),
    ("YQ", False, "Incorrect padding"),
    ("YQ=", False, "Incorrect padding"),
    ("Y===", False, "Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4"),
])
def test_b64_decode_refuses_with_binascii_error(text, validate, message):
    with pytest.raises(binascii.Error) as info:
        _krel.b64_decode(text, validate=validate)
    assert type(info.value) is binascii.Error
    assert str(info.value) == message


@pytest.mark.parametrize("text", ["\u00e9", "YWJj\u00e9", "\udc80"])
@pytest.mark.parametrize("validate", [True, False])
def test_b64_decode_non_ascii(text, validate):
    with pytest.raises(ValueError) as info:
        _krel.b64_decode(text, validate=validate)
    assert type(info.value) is ValueError
    assert str(info.value) == "string argument should contain only ASCII characters"


def test_b64_round_trip_and_parity_with_base64_module():
    rng = random.Random(7)
    for n in list(range(10)) + [rng.randrange(2000) for _ in range(200)]:
        raw = rng.randbytes(n)
        enc = _krel.b64_encode_bytes(raw)
        assert enc == base64.b64encode(raw).decode("ascii")
        assert _krel.b64_decode(enc) == raw
    lines = base64.encodebytes(rng.randbytes(200)).decode()
    assert _krel.b64_decode(lines, validate=False) == base64.b64decode(lines)
    with pytest.raises(binascii.Error):
        _krel.b64_decode(lines)


def test_b64_decode_type_rules():
    with pytest.raises(TypeError):
        _krel.b64_decode(b"YWJj")
    with pytest.raises(TypeError):
        _krel.b64_decode("YWJj", validate=1)


# ---- UTF-8 --------------------------------------------------------------------

@pytest.mark.parametrize("raw, start, end, reason", [
    (b"\xe2\x82", 0, 2, "unexpected end of data"),
    (b"\xe2\x82\x41", 0, 2, "invalid continuation byte"),
    (b"\x80", 0, 1, "invalid start byte"),
    (b"ab\xc0\x80", 2, 3, "invalid start byte"),
    (b"\xed\xa0\x80", 0, 1, "invalid continuation byte"),
    (b"x\xf4\x90\x80\x80", 1, 2, "invalid continuation byte"),
    (b"ok\xf0\x9f\x98", 2, 5, "unexpected end of data"),
])
def test_decode_utf8_errors_match_the_interpreter(raw, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as ours:
        _krel.decode_utf8(raw)
    with pytest.raises(UnicodeDecodeError) as theirs:
        raw.decode("utf-8")
    e = ours.value
    assert (e.encoding, e.object, e.start, e.end, e.reason) == ("utf-8", raw, start, end, reason)
    assert str(e) == str(theirs.value)


def test_decode_utf8_replace_and_random_agreement():
    assert _krel.decode_utf8(b"\xe2\x82\x41", errors="replace") == "\ufffdA"
    rng = random.Random(99)
    alphabet = [b"a", b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\x80", b"\xc3", b"\xed\xa0\x80", b"\xff",
                b"\xf4\x90\x80\x80", b"\xe0\x80"]
    for _ in range(3000):
        raw = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(12)))
        assert _krel.decode_utf8(raw, errors="replace") == raw.decode("utf-8", "replace")
        try:
            expected = raw.decode("utf-8")
        except UnicodeDecodeError as err:
            with pytest.raises(UnicodeDecodeError) as info:
                _krel.decode_utf8(raw)
            assert (info.value.start, info.value.end, info.value.reason) == (err.start, err.end, err.reason)
        else:
            assert _krel.decode_utf8(raw) == expected


def test_utf8_is_valid_agrees_with_the_decoder():
    rng = random.Random(5)
    pieces = [b"a" * 70, b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\x80", b"\xc3", b"\xed\xa0\x80",
              b"\xf4\x90\x80\x80", b"\xf5", b"z"]
    for i in range(10000):
        if i % 2:
            raw = rng.randbytes(rng.randrange(200))
        else:
            raw = b"".join(rng.choice(pieces) for _ in range(rng.randrange(30)))
        try:
            raw.decode("utf-8")
            ok = True
        except UnicodeDecodeError:
            ok = False
        assert _krel.utf8_is_valid(raw) is ok, raw


def test_utf8_is_valid_long_inputs_with_late_errors():
    body = ("x" * 63 + "\u00e9" + "\u20ac" * 40 + "\U0001F600" * 30).encode()
    assert _krel.utf8_is_valid(body)
    for cut in range(len(body) - 4, len(body)):
        assert _krel.utf8_is_valid(body[:cut]) == _is_utf8(body[:cut])
    assert not _krel.utf8_is_valid(body + b"\x80")
    assert not _krel.utf8_is_valid(b"a" * 1000 + b"\xc3")


def _is_utf8(raw):
    try:
        raw.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def test_decode_utf8_option_errors():
    with pytest.raises(ValueError) as info:
        _krel.decode_utf8(b"", errors="ignore")
    assert str(info.value) == "errors must be one of ('strict', 'replace'), not ignore"
    with pytest.raises(TypeError):
        _krel.decode_utf8(bytearray(b"a"))


def test_byte_lengths():
    assert _krel.utf8_byte_len("abc") == 3
    assert _krel.utf8_byte_len("\u00e9\U0001F600") == 6
    assert _krel.utf16_byte_len("\U0001F600") == 4
    assert _krel.utf16_byte_len("") == 0
    rng = random.Random(3)
    chars = ["a", "\u00e9", "\u4e2d", "\U0001F600", "\U0010FFFF", "\uffff"]
    for _ in range(500):
        s = "".join(rng.choice(chars) for _ in range(rng.randrange(100)))
        assert _krel.utf16_byte_len(s) == len(s.encode("utf-16-le"))
        assert _krel.utf8_byte_len(s) == len(s.encode("utf-8"))
    with pytest.raises(UnicodeEncodeError):
        _krel.utf16_byte_len("\ud800")


# ---- UTF-16 -------------------------------------------------------------------

@pytest.mark.parametrize("raw, order, encoding, start, end, reason", [
    (b"\x00\xd8A\x00", "little", "utf-16-le", 0, 2, "illegal UTF-16 surrogate"),
    (b"\x00\xdc", "little", "utf-16-le", 0, 2, "illegal encoding"),
    (b"A", "native", "utf-16-le", 0, 1, "truncated data"),
    (b"A\x00B", "little", "utf-16-le", 2, 3, "truncated data"),
    (b"\x00\xd8", "little", "utf-16-le", 0, 2, "unexpected end of data"),
    (b"\x00\xd8A", "little", "utf-16-le", 0, 3, "unexpected end of data"),
    (b"\xfe\xff\xd8\x00", "native", "utf-16-be", 2, 4, "unexpected end of data"),
    (b"\xff\xfe\x00\xdc", "native", "utf-16-le", 2, 4, "illegal encoding"),
])
def test_decode_utf16_errors(raw, order, encoding, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as info:
        _krel.decode_utf16(raw, byteorder=order)
    e = info.value
    assert (e.encoding, e.object, e.start, e.end, e.reason) == (encoding, raw, start, end, reason)
    assert _krel.utf16_is_valid(raw, byteorder=order) is False


@pytest.mark.parametrize("raw, order, text", [
    (b"\x00\xd8A\x00", "little", "\ufffdA"),
    (b"\x00\xd8A", "little", "\ufffd"),
    (b"A\x00B", "little", "A\ufffd"),
    (b"A", "native", "\ufffd"),
])
def test_decode_utf16_replace(raw, order, text):
    assert _krel.decode_utf16(raw, byteorder=order, errors="replace") == text


def test_decode_utf16_byte_order_marks():
    assert _krel.decode_utf16(b"\xff\xfeA\x00") == "A"
    assert _krel.decode_utf16(b"\xff\xfeA\x00", byteorder="little") == "\ufeffA"
    assert _krel.decode_utf16(b"\xff\xfe") == ""
    assert _krel.decode_utf16(b"\xff\xfe", byteorder="little") == "\ufeff"
    assert _krel.decode_utf16(b"\xff\xfe", byteorder="big") == "\ufffe"
    assert _krel.decode_utf16(b"\xfe\xff\x00A") == "A"
    assert _krel.decode_utf16(b"=\xd8\x00\xde", byteorder="little") == "\U0001F600"
    for order in ("native", "little", "big"):
        assert _krel.decode_utf16(b"", byteorder=order) == ""
        assert _krel.utf16_is_valid(b"", byteorder=order)


def test_decode_utf16_agrees_with_the_interpreter_codecs():
    rng = random.Random(11)
    units = [b"A\x00", b"\x00\xd8", b"\x00\xdc", b"=\xd8\x00\xde", b"\xff\xfe", b"\xfe\xff", b"\x00", b"\xe9\x00"]
    codecs = {"native": "utf-16", "little": "utf-16-le", "big": "utf-16-be"}
    for _ in range(3000):
        raw = b"".join(rng.choice(units) for _ in range(rng.randrange(8)))
        for order, codec in codecs.items():
            assert _krel.decode_utf16(raw, byteorder=order, errors="replace") == raw.decode(codec, "replace")
            try:
                expected = raw.decode(codec)
            except UnicodeDecodeError as err:
                with pytest.raises(UnicodeDecodeError) as info:
                    _krel.decode_utf16(raw, byteorder=order)
                got = info.value
                assert (got.encoding, got.start, got.end, got.reason) == (err.encoding, err.start, err.end,
                                                                          err.reason)
                assert not _krel.utf16_is_valid(raw, byteorder=order)
            else:
                assert _krel.decode_utf16(raw, byteorder=order) == expected
                assert _krel.utf16_is_valid(raw, byteorder=order)


def test_decode_utf16_option_errors():
    with pytest.raises(ValueError) as info:
        _krel.decode_utf16(b"", byteorder="LE")
    assert str(info.value) == "byteorder must be one of ('native', 'little', 'big'), not LE"
    with pytest.raises(ValueError):
        _krel.utf16_is_valid(b"", byteorder="middle")


# ---- character sets -------------------------------------------------------------

LOWER = "abcdefghijklmnopqrstuvwxyz"


def test_first_invalid_offender_identifier_sets():
    first, rest = LOWER + "_", LOWER + "0123456789_"
    assert _krel.first_invalid_offender(["a1", "_x", "a-b"], first=first, rest=rest) == (2, 1, "-")
    assert _krel.first_invalid_charset(["a1", "_x", "a-b"], first=first, rest=rest) == 2
    assert _krel.first_invalid_offender(["a1", "1a"], first=first, rest=rest) == (1, 0, "1")
    assert _krel.first_invalid_offender(["a1", "_x"], first=first, rest=rest) is None
    assert _krel.first_invalid_charset(["a1", "_x"], first=first, rest=rest) == -1


def test_charset_edge_cases():
    assert _krel.first_invalid_charset([], rest="") == -1
    assert _krel.first_invalid_charset([""], rest="abc") == 0
    assert _krel.first_invalid_offender(["ok", ""], rest="ok") == (1, 0, "")
    assert _krel.first_invalid_offender(["\U0001F1EB\U0001F1F7"], rest="\U0001F1EB") == (0, 1, "\U0001F1F7")
    assert _krel.first_invalid_charset(["\u00e9"], rest="\u00e9") == -1
    assert _krel.first_invalid_offender(["e\u0301"], rest="\u00e9") == (0, 0, "e")
    assert _krel.first_invalid_charset(["aab"], rest="aaaabbb") == -1
    big = "".join(chr(0x4E00 + i) for i in range(40))
    assert _krel.first_invalid_offender([big[::-1], big + "\u4e00x"], rest=big) == (1, 41, "x")
    assert _krel.first_invalid_charset(("a", "b"), rest="ab") == -1


def test_charset_argument_errors():
    with pytest.raises(TypeError) as info:
        _krel.first_invalid_charset("abc", rest="abc")
    assert str(info.value) == "items must be a sequence of str, not a bare str (pass [s] to validate one string)"
    with pytest.raises(TypeError):
        _krel.first_invalid_charset((x for x in ["a"]), rest="a")
    with pytest.raises(TypeError):
        _krel.first_invalid_charset({"a": 1}, rest="a")
    with pytest.raises(TypeError):
        _krel.first_invalid_charset(["", 5], rest="a")  # the bad entry wins over the earlier offender
    with pytest.raises(TypeError) as info:
        _krel.first_invalid_charset(5, first=5, rest="a")  # a bad first is reported before a bad items
    assert str(info.value) == "'int' object is not an instance of 'str'"
    with pytest.raises(TypeError):
        _krel.first_invalid_charset(["a"], rest=None)
    with pytest.raises(UnicodeEncodeError):
        _krel.first_invalid_charset(["\udc80"], rest="a")


def test_charset_item_cap():
    class Endless:
        def __len__(self):
            return 10**9

        def __getitem__(self, i):
            return "a"

    import collections.abc
    collections.abc.Sequence.register(Endless)
    with pytest.raises(ValueError) as info:
        _krel.first_invalid_charset(Endless(), rest="a")
    assert str(info.value) == ("first_invalid_charset() items sequence yielded too many items: "
                               "refusing an unbounded batch")


# ---- escaped search -----------------------------------------------------------

@pytest.mark.parametrize("haystack, needle, offset", [
    (b"\\000", b"00", 2),
    (b"00", b"00", 0),
    (b"\\u0000", b"u0000", -1),
    (b"\\\\u0000", b"u0000", 2),
    (b"\\\\\\u0000", b"u0000", -1),
    (b"ab", b"abc", -1),
    ("\u00e9\\x\u00e9x".encode(), b"x", 6),
    (b"\\\\" * 5000 + b"\\" + b"x", b"x", -1),
])
def test_find_unescaped(haystack, needle, offset):
    assert _krel.find_unescaped(haystack, needle) == offset
    assert _krel.contains_unescaped(haystack, needle) is (offset >= 0)


def test_find_unescaped_errors_and_long_backslash_runs():
    with pytest.raises(ValueError) as info:
        _krel.find_unescaped(b"ab", b"")
    assert str(info.value) == "empty needle"
    with pytest.raises(TypeError):
        _krel.contains_unescaped("ab", b"a")
    # A long run of backslashes with a hit after each stays linear.
    hay = b"\\" * 2_000_000
    assert _krel.find_unescaped(hay, b"\\") == 0
    assert _krel.find_unescaped(b"a" + hay, b"\\\\a") == -1


# ---- JSON validity --------------------------------------------------------------

JSON_CASES = [
    "1", " 1 ", "[]", "{}", '{"a":1,"a":2}', "-0", "0.0", "1E-400", "12345678901234567890123",
    '"\\ud83d\\ude00"', "1.7976931348623158e308", "[true,false,null]", '{"a":[1,{"b":"c"}]}', '"\u00e9"',
    "", "   ", "1 2", "[1,]", '{"a":1,}', "[,1]", "{,}", "01", "-", "1.", ".5", "+1", "1e", "1e+",
    "1e309", "-1e400", "1.7976931348623159e308", '"\\ud83d"', '"\\ude00"', '"\\ud83da"', '"\\x41"', "\"\\'\"",
    '"\t"', "\ufeff{}", "NaN", "Infinity", "-Infinity", "truex", "nul", "[1]]", "{}}", '{"a"}', '{"a":}',
    "[1 2]", '{"a" 1}', "'a'", "tru", "[-]", "1" * 308, "1" * 309, "1e-99999999999999999999",
]


@pytest.mark.parametrize("doc", JSON_CASES)
def test_json_is_valid_agrees_with_json_loads(doc):
    def strict(text):
        def refuse(_):
            raise ValueError("constant")
        try:
            value = json.loads(text, parse_constant=refuse)
        except ValueError:
            return False
        # json.loads turns overflowing numbers into inf: the scan refuses them.
        return "inf" not in repr(value)
    expected = strict(doc)
    if doc.startswith('"\\ud83d') and doc != '"\\ud83d\\ude00"' or doc == '"\\ude00"':
        expected = False  # lone surrogate escapes: json.loads accepts them, the scan does not
    assert _krel.json_is_valid(doc) is expected
    assert _krel.json_is_valid(doc.encode("utf-8", "surrogatepass")) is expected


def test_json_is_valid_depth_and_bytes_rules():
    assert _krel.json_is_valid("[" * 1024 + "]" * 1024)
    assert not _krel.json_is_valid("[" * 1025 + "]" * 1025)
    assert _krel.json_is_valid('{"a":' * 1023 + "1" + "}" * 1023)
    assert not _krel.json_is_valid(b"\xef\xbb\xbf{}")
    assert not _krel.json_is_valid(b'"\xed\xa0\x80"')
    assert not _krel.json_is_valid(b'"\xc0\x80"')
    assert _krel.json_is_valid(b'"\xf0\x9f\x98\x80"')
    assert _krel.json_is_valid("\ud800") is False
    # Integer literals are converted like any long number: refused only when
    # binary64 overflows (json.loads accepts every integer).
    assert _krel.json_is_valid("9" * 308)
    assert not _krel.json_is_valid("9" * 309)
    assert _krel.json_is_valid("1" * 309)  # 1.1e308 still fits
    assert not _krel.json_is_valid("-" + "2" * 309)
    assert _krel.json_is_valid("0." + "0" * 400 + "1")
    with pytest.raises(TypeError) as info:
        _krel.json_is_valid(bytearray(b"{}"))
    assert str(info.value) == "json_is_valid argument must be bytes or str, not bytearray"


# ---- identifiers and random strings ----------------------------------------------

def test_seeded_reference_values():
    assert _krel.random_hex(16, seed=42) == "861225d7151bf9b1"
    assert _krel.uuid4(seed=0) == "b2f7f581-d6de-4c06-a822-fd6e7e8265fb"
    assert _krel.uuid4(seed=-1) == _krel.uuid4(seed=2**64 - 1)
    assert _krel.uuid4(seed=True) == _krel.uuid4(seed=1)
    assert _krel.random_string(5, "abc", seed=3) == _krel.random_string(10, "abc", seed=3)[:5]
    assert _krel.random_b62(20, seed=2**70 + 9) == _krel.random_b62(20, seed=9)
    assert _krel.uuid4_bytes(seed=7) == _krel.uuid_parse(_krel.uuid4(seed=7))


def test_random_strings_draw_from_their_alphabets():
    for fn, alphabet in [(_krel.random_hex, "0123456789abcdef"),
                         (_krel.random_b62, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                         (_krel.random_b64url, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")]:
        assert fn(0) == ""
        s = fn(2001)
        assert len(s) == 2001 and set(s) <= set(alphabet)
    s = _krel.random_string(5, "\u4e2d\u6587\U0001F600")
    assert len(s) == 5 and set(s) <= set("\u4e2d\u6587\U0001F600")
    assert _krel.random_string(7, "z") == "z" * 7
    assert _krel.random_string(0, "ab") == ""
    # duplicates weigh more
    s = _krel.random_string(20000, "aaab", seed=1)
    assert 0.72 < s.count("a") / len(s) < 0.78


def test_unseeded_strings_are_never_shared_with_a_forked_child_or_another_thread():
    # The parent's thread holds unread random bytes when it forks: the child
    # must not hand out the same ones.
    _krel.random_hex(32)
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.write(w, (_krel.random_hex(64) + _krel.random_string(40, "abc\u00e9")).encode())
        finally:
            os._exit(0)
    os.close(w)
    os.waitpid(pid, 0)
    child = os.read(r, 1024).decode()
    os.close(r)
    assert len(child) == 104
    assert child[:64] != _krel.random_hex(64)
    seen = []
    threads = [threading.Thread(target=lambda: seen.append(_krel.random_hex(64))) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(set(seen)) == 4


@pytest.mark.parametrize("call, exc, message", [
    (lambda: _krel.random_string(0, ""), ValueError, "alphabet must be a non-empty str"),
    (lambda: _krel.random_hex(-1), ValueError, "length must be >= 0, got -1"),
    (lambda: _krel.random_hex(-1, seed="x"), ValueError, "length must be >= 0, got -1"),
    (lambda: _krel.random_hex(3, seed=1.5), TypeError, "seed must be int-like (__index__) or None, not float"),
    (lambda: _krel.uuid4(seed="1"), TypeError, "seed must be int-like (__index__) or None, not str"),
    (lambda: _krel.random_string(2**62, "a"), MemoryError, "cannot allocate 4611686018427387904 bytes for the output string"),
    (lambda: _krel.random_string(2**63 - 1, "\U0001F600"), MemoryError,
     "cannot allocate 18446744073709551615 bytes for the output string"),
])
def test_random_failures(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


def test_uuid_layouts():
    for _ in range(50):
        t = _krel.uuid4()
        assert t[14] == "4" and t[19] in "89ab" and len(t) == 36
        assert _krel.uuid_version(t) == 4
    before = int(time.time() * 1000)
    u = _krel.uuid7_bytes()
    after = int(time.time() * 1000)
    assert before <= _krel.uuid7_timestamp_ms(u) <= after
    t = _krel.uuid7()
    assert t[14] == "7" and t[19] in "89ab"
    assert int(t.replace("-", "")[:12], 16) == _krel.uuid7_timestamp_ms(t)


def test_uuid7_values_sort_by_creation_time():
    values = []
    for _ in range(5):
        values.append(_krel.uuid7())
        time.sleep(0.002)
    assert values == sorted(values)


def test_uuid_readers():
    assert _krel.uuid_version(bytes(16)) == 0
    with pytest.raises(ValueError) as info:
        _krel.uuid7_timestamp_ms(bytes(16))
    assert str(info.value) == "value must be a version 7 UUID, got version 0"
    with pytest.raises(ValueError) as info:
        _krel.uuid_version(bytes(15))
    assert str(info.value) == "value must be exactly 16 bytes for a UUID, got 15"
    with pytest.raises(TypeError) as info:
        _krel.uuid_version(bytearray(16))
    assert str(info.value) == "value must be bytes or str, not bytearray"
    with pytest.raises(TypeError):
        _krel.uuid_parse(b"0" * 36)


GOOD = "0123abcd-4567-89ab-cdef-0123456789ab"


@pytest.mark.parametrize("text, message", [
    ("0123456789abcdef0123456789abcdef",
     "UUID text must be exactly 36 ASCII characters (36 bytes) (8-4-4-4-12 hyphenated lowercase hex), got 32 bytes"),
    ("{" + GOOD[1:-1] + "}", "UUID text must be lowercase hex: found '{' at position 0"),
    ("A" + GOOD[1:], "UUID text must be lowercase hex: found uppercase 'A' at position 0 (the stdlib uuid module "
                     "accepts uppercase; krel's canonical form deliberately does not)"),
    (GOOD[:3] + "g" + GOOD[4:], "UUID text must be lowercase hex: found 'g' at position 3"),
    (GOOD[:8] + "x" + GOOD[9:], "UUID text must be 8-4-4-4-12 hyphenated: expected '-' at position 8, found 'x'"),
    (GOOD[:7] + "-" + GOOD[8:], "UUID text must be 8-4-4-4-12 hyphenated: found '-' at position 7, where a hex digit belongs"),
    (GOOD[:5] + "'" + GOOD[6:], "UUID text must be lowercase hex: found '\\'' at position 5"),
    (GOOD[:5] + "\n" + GOOD[6:], "UUID text must be lowercase hex: found '\\n' at position 5"),
    (GOOD[:33] + "\u00e9" + GOOD[35:], "UUID text must be lowercase hex: found '\u00e9' at position 33"),
    ("urn:uuid:" + GOOD, "UUID text must be exactly 36 ASCII characters (36 bytes) (8-4-4-4-12 hyphenated lowercase "
                         "hex), got 45 bytes"),
])
def test_uuid_parse_messages(text, message):
    with pytest.raises(ValueError) as info:
        _krel.uuid_parse(text)
    assert str(info.value) == message


def test_uuid_parse_accepts_canonical_text():
    assert _krel.uuid_parse(GOOD) == bytes.fromhex(GOOD.replace("-", ""))


def test_finalize_utf8_decodes_then_normalises_and_hashes():
    text, digest = _krel.finalize_utf8(b"a\r\n\r\n\r\nb \t")
    assert text == "a\n\nb"
    assert digest == hashlib.sha256(text.encode()).hexdigest()
    text, digest = _krel.finalize_utf8(b"ab\xffc", errors="replace")
    assert text == "ab\ufffdc" and digest == hashlib.sha256(text.encode()).hexdigest()
    with pytest.raises(UnicodeDecodeError) as info:
        _krel.finalize_utf8(b"ab\xffc")
    assert (info.value.start, info.value.end, info.value.reason) == (2, 3, "invalid start byte")
    with pytest.raises(ValueError):
        _krel.finalize_utf8(b"", errors="bogus")
