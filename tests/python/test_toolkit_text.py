"""The string-to-string toolkit functions: HTML unescaping, normalisation
forms, clean-up and finalize, URL quoting, truncation, code fences, dedent,
and the Merkle tree functions."""
import hashlib
import html
import random
import sys
import textwrap
import threading
import time
import unicodedata
import urllib.parse

import pytest

import _krel as k


class Sub(str):
    pass


# ---- HTML unescaping -------------------------------------------------------

@pytest.mark.parametrize("text,expected", [
    ("fish &amp; chips", "fish & chips"),
    ("&lt;b&gt;", "<b>"),
    ("&amp", "&"),
    ("&notit;", "\u00acit;"),
    ("&notin;", "\u2209"),
    ("&#65;&#x41;&#X41&#0065", "AAAA"),
    ("&#0;", "\ufffd"),
    ("&#13;", "\r"),
    ("&#128;", "\u20ac"),
    ("&#129;", "\x81"),
    ("&#1;&#x7F;", ""),
    ("&#xD800;", "\ufffd"),
    ("&#x110000;", "\ufffd"),
    ("&#12;", "\x0c"),
    ("&#;&#x;&#&#xg", "&#;&#x;&#&#xg"),
    ("&#x" + "1" * 5000 + ";", "\ufffd"),
    ("\u00e9&eacute;\U0001F600&#x1F600;", "\u00e9\u00e9\U0001F600\U0001F600"),
])
def test_html_unescape_cases(text, expected):
    assert k.html_unescape(text) == expected == html.unescape(text)


@pytest.mark.parametrize("text", ["&unknown;", "& alone", "", "plain", "&" + "q" * 40])
def test_html_unescape_unchanged_is_the_same_object(text):
    assert k.html_unescape(text) is text
    s = Sub(text)
    assert k.html_unescape(s) is s


def test_html_unescape_digit_limit_is_the_interpreters():
    big = "&#" + "1" * 5000 + ";"
    with pytest.raises(ValueError) as ours:
        k.html_unescape(big)
    with pytest.raises(ValueError) as theirs:
        int("1" * 5000)
    assert str(ours.value) == str(theirs.value)
    if hasattr(sys, "set_int_max_str_digits"):
        old = sys.get_int_max_str_digits()
        sys.set_int_max_str_digits(0)
        try:
            assert k.html_unescape(big) == "\ufffd"
        finally:
            sys.set_int_max_str_digits(old)


LIMIT_TEXT = ("Exceeds the limit (4300 digits) for integer string conversion: value has 5000 digits; use "
              "sys.set_int_max_str_digits() to increase the limit")


def _raise(exc):
    def f(*args):
        raise exc
    return f


class OwnValueError(ValueError):
    pass


needs_int_limit = pytest.mark.skipif(not hasattr(sys, "set_int_max_str_digits"),
                                     reason="the interpreter has no integer string conversion limit")


@needs_int_limit
@pytest.mark.parametrize("replacement, expected", [
    (lambda s: 5, LIMIT_TEXT),                  # converts after all: our own wording
    (_raise(TypeError("no")), LIMIT_TEXT),      # anything but ValueError: our own wording
    (_raise(OwnValueError("mine")), "mine"),    # a ValueError is raised unchanged
])
def test_html_unescape_limit_fallback_consults_builtins_int(replacement, expected):
    import builtins
    # Replaced only around the call: the test machinery itself calls int.
    saved, caught = builtins.int, None
    builtins.int = replacement
    try:
        k.html_unescape("&#" + "1" * 5000 + ";")
    except ValueError as e:
        caught = e
    finally:
        builtins.int = saved
    assert caught is not None and str(caught) == expected
    if expected == "mine":
        assert type(caught) is OwnValueError


@needs_int_limit
def test_html_unescape_without_the_limit_function_decodes(monkeypatch):
    monkeypatch.delattr(sys, "get_int_max_str_digits")
    assert k.html_unescape("&#" + "1" * 5000 + ";") == "\ufffd"
    monkeypatch.undo()
    with pytest.raises(ValueError):
        k.html_unescape("&#" + "1" * 5000 + ";")


@needs_int_limit
def test_html_unescape_limit_text_while_another_thread_moves_the_limit():
    big = "&#" + "1" * 5000 + ";"
    old = sys.get_int_max_str_digits()
    stop = threading.Event()

    def toggle():
        while not stop.is_set():
            for value in (0, 4300, 0, 6000, 4300):
                sys.set_int_max_str_digits(value)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)  # switch often, so the limit moves mid-call
    t = threading.Thread(target=toggle)
    t.start()
    seen = set()
    try:
        # The toggling thread can miss the lock for a long stretch on a busy
        # machine: keep calling until both outcomes have shown up.
        for i in range(50_000):
            try:
                assert k.html_unescape(big) == "\ufffd"
                seen.add("decoded")
            except ValueError as e:
                assert str(e) == LIMIT_TEXT
                seen.add("refused")
            if i % 50 == 49:
                if i >= 500 and len(seen) == 2:
                    break
                time.sleep(0.0005)
    finally:
        stop.set()
        t.join()
        sys.setswitchinterval(interval)
        sys.set_int_max_str_digits(old)
    assert "refused" in seen


def test_html_unescape_agrees_with_the_standard_library():
    rng = random.Random(1234)
    names = list(html.entities.html5)
    atoms = list("&#;xX0123456789abcdefABCDEFqz \t<") + ["&", "&#", "&#x"] * 3
    for _ in range(20000):
        parts = []
        for _ in range(rng.randint(0, 8)):
            r = rng.random()
            if r < 0.3:
                parts.append("&" + rng.choice(names))
            elif r < 0.4:
                parts.append("&" + rng.choice(names).rstrip(";") + rng.choice(["", "x", "it;", ";"]))
            else:
                parts.append(rng.choice(atoms))
        s = "".join(parts)
        assert k.html_unescape(s) == html.unescape(s), s


def test_html_unescape_long_texts_agree_with_the_standard_library():
    # Long texts of every character width (the result str is built by a
    # different decoder for each), references at both ends, adjacent ones
    # and ones that widen the result.
    rng = random.Random(99)
    names = list(html.entities.html5)
    fillers = ["latin \u00e9t\u00e9 ", "ascii words here ", "\u4e2d\u6587 \u2192 ", "\U0001F600 astral ", "\n\t"]
    refs = ["&amp;", "&lt;&gt;", "&#x1F601;", "&nGt;", "&notit;", "&#128;", "&#1;", "&#xD800;", "&", "&bogus;"]
    for n in range(300):
        width = fillers[: 1 + n % len(fillers)]
        parts = []
        if n % 3 == 0:
            parts.append(rng.choice(refs))
        for _ in range(rng.randint(1, 40)):
            parts.append(rng.choice(width) * rng.randint(1, 12))
            if rng.random() < 0.5:
                parts.append(rng.choice(refs) if rng.random() < 0.7 else "&" + rng.choice(names))
        s = "".join(parts)
        got = k.html_unescape(s)
        assert got == html.unescape(s), s
        assert type(got) is str and (got is s) == (got == s)
    sub = Sub("\u00e9" * 200 + "&amp;")
    assert k.html_unescape(sub) == "\u00e9" * 200 + "&"
    # A leading U+FEFF is a character of the result, never a byte-order mark.
    assert k.html_unescape("\ufeff\u4e2d&amp;") == "\ufeff\u4e2d&"
    assert k.nfd("\ufeff\u00e9\u4e2d") == "\ufeffe\u0301\u4e2d"


def test_html_unescape_type_errors():
    with pytest.raises(TypeError):
        k.html_unescape(b"&amp;")
    with pytest.raises(UnicodeEncodeError):
        k.html_unescape("\ud800&amp;")


# ---- normalisation forms ----------------------------------------------------

def test_forms_basic():
    assert k.nfc("e\u0301") == "\u00e9"
    assert k.nfd("\u00e9") == "e\u0301"
    assert k.nfkc("\ufb01") == "fi" == k.nfkd("\ufb01")
    s = "\ufb01"
    assert k.nfc(s) is s and k.nfd(s) is s
    for f in (k.nfc, k.nfd, k.nfkc, k.nfkd):
        a = "plain ascii"
        assert f(a) is a
        sub = Sub("caf\u00e9")
        if f in (k.nfc, k.nfkc):
            assert f(sub) is sub
    with pytest.raises(TypeError) as e:
        k.nfc(b"x")
    assert getattr(e.value, "__notes__", ["while processing 'text'"]) == ["while processing 'text'"]
    with pytest.raises(UnicodeEncodeError):
        k.nfc("\ud800")


@pytest.mark.parametrize("core", ["<\u0338", "e\u0301\u0327", "\u00e9", "\ufb01\u0301", "\u1100\u1161\u11a8",
                                  "\u2474", "\u0f73", "\U0001d15e", "a\u0323\u0307b\u0301"])
def test_forms_across_long_ascii_runs(core):
    # ASCII runs around and between the pieces that change, at both ends,
    # and a base letter whose mark follows at once.
    for text in (core, "x" * 70 + core, core + "y" * 70, ("ab " * 30 + core) * 5 + "end", "a" + core + "a" + core):
        for form in ("NFC", "NFD", "NFKC", "NFKD"):
            got = getattr(k, form.lower())(text)
            assert got == unicodedata.normalize(form, text), (form, text)
            assert (got is text) == (got == text)


def _random_normalisation_text(rng):
    pools = [
        (0x41, 0x7A), (0xC0, 0x24F), (0x300, 0x36F), (0x1100, 0x11FF), (0xAC00, 0xD7A3), (0x0900, 0x097F),
        (0x1E00, 0x1EFF), (0x2460, 0x24FF), (0x3300, 0x33FF), (0xFB00, 0xFB4F), (0xFF00, 0xFFEF),
        (0x0F00, 0x0FFF), (0x1D15E, 0x1D1C0), (0x0, 0x10FFFF),
    ]
    out = []
    while len(out) < rng.randint(0, 12):
        lo, hi = rng.choice(pools)
        c = rng.randint(lo, hi)
        if 0xD800 <= c <= 0xDFFF:
            continue
        # Code points assigned after the interpreter's Unicode version are left
        # out: their normalisation is defined only in the newer tables.
        if unicodedata.category(chr(c)) == "Cn":
            continue
        out.append(chr(c))
    return "".join(out)


def test_forms_agree_with_unicodedata():
    rng = random.Random(99)
    forms = {"NFC": k.nfc, "NFD": k.nfd, "NFKC": k.nfkc, "NFKD": k.nfkd}
    for _ in range(10000):
        s = _random_normalisation_text(rng)
        for name, f in forms.items():
            expected = unicodedata.normalize(name, s)
            got = f(s)
            assert got == expected, (name, s)
            if expected == s:
                assert got is s


# ---- normalize, finalize, strip_controls -----------------------------------

@pytest.mark.parametrize("text,expected", [
    ("a\r\n\r\n\r\nb \t", "a\n\nb"),
    ("a\r\nb", "a\nb"), ("a\rb", "a\nb"), ("a\r\rb", "a\n\nb"),
    ("a" + "\n" * 10 + "b", "a\n\nb"), ("a \t\nb", "a\nb"), ("a   b", "a   b"),
    ("a\n   \nb", "a\n\nb"), ("\u00a0\u3000\x1ca b\u00a0", "a b"), ("a\n\u00a0\nb", "a\n\u00a0\nb"),
    (" \t\n ", ""), ("e\u0301", "\u00e9"),
])
def test_normalize(text, expected):
    assert k.normalize(text) == expected


def test_normalize_identity():
    for s in ["", "clean", "two\n\nparagraphs", "caf\u00e9"]:
        assert k.normalize(s) is s
        sub = Sub(s)
        assert k.normalize(sub) is sub


@pytest.mark.parametrize("size", [3, 70000, 300000])
def test_finalize_digest_is_sha256_of_the_normalised_text(size):
    t = "abc"
    first, digest = k.finalize(t)
    assert first is t and digest == hashlib.sha256(b"abc").hexdigest()
    rng = random.Random(size)
    text = "".join(rng.choice(["word ", "\r\n", "\n\n\n", " \t\n", "e\u0301", "\u00e9", "x"]) for _ in range(size // 3))
    first, digest = k.finalize(text)
    assert first == k.normalize(text)
    assert digest == hashlib.sha256(first.encode()).hexdigest()
    clean = k.normalize(text)
    again, digest2 = k.finalize(clean)
    assert again is clean and digest2 == digest


def test_strip_controls():
    assert k.strip_controls("a\t\tb\n") == "a b "
    assert k.strip_controls("\t\n\x7fx\x85") == " x\x85"
    s = "clean \x85 text"
    assert k.strip_controls(s) is s


# ---- URL quoting -------------------------------------------------------------

def test_quote_cases():
    assert k.quote_plus("a b+c") == "a+b%2Bc"
    assert k.unquote("%C3\u00e9%A9") == "\ufffd\u00e9\ufffd"
    assert k.quote("a b/c") == "a%20b/c"
    assert k.quote("a b/c", safe="") == "a%20b%2Fc"
    assert k.quote("100%", "%") == "100%"
    assert k.quote("\u00e9", "\u00e9") == "%C3%A9"
    assert k.quote_plus("a b+c", safe="+") == "a+b+c"
    assert k.unquote_plus("%2B+") == "+ "
    s = "~user_1.x-y"
    assert k.quote(s) is s
    s = "ab"
    assert k.unquote_plus(s) is s and k.unquote(s) is s and k.quote_plus(s) is s
    with pytest.raises(TypeError) as e:
        k.quote("x", None)
    assert getattr(e.value, "__notes__", ["while processing 'safe'"]) == ["while processing 'safe'"]


def test_quote_agrees_with_urllib():
    rng = random.Random(7)
    alphabet = list("ab AZ09%+/~_.-?&=#") + ["%2", "%4", "%C3", "%A9", "%zz", "%E2%82", "\u00e9", "\u20ac",
                                             "\U0001F600", "%F0%9F", "%98%80", "%2B", "%25"]
    safes = ["", "/", "+", "%", " ", "\u00e9/", "abc~"]
    for _ in range(20000):
        s = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 10)))
        safe = rng.choice(safes)
        assert k.quote(s, safe) == urllib.parse.quote(s, safe), (s, safe)
        assert k.quote_plus(s, safe) == urllib.parse.quote_plus(s, safe), (s, safe)
        assert k.unquote(s) == urllib.parse.unquote(s), s
        assert k.unquote_plus(s) == urllib.parse.unquote_plus(s), s


# ---- truncation ---------------------------------------------------------------

def test_truncation():
    assert k.truncate_to_bounds("Hello world foo", 13) == "Hello world"
    assert k.truncate_to_bounds("Hello world foo", 3) == "Hel"
    assert k.truncate_to_bounds("     abcdefghij", 7) == ""
    assert k.truncate_ellipsis("e\u0301" * 5, 4) == "e\u0301\u2026"
    s = "abc"
    assert k.truncate_ellipsis(s, 3) is s and k.truncate_to_bounds(s, 3) is s
    assert k.truncate_ellipsis("abcd", 1) == "\u2026"
    assert k.truncate_ellipsis("abcd", 0) == ""
    assert k.truncate_ellipsis("ab  cd", 4) == "ab \u2026"
    assert k.truncate_to_bounds("ab\U0001F1EB\U0001F1F7", 3) == "ab"
    assert k.truncate_to_bounds("One two. Three four. Five.", 22, boundary="sentence") == "One two. Three four."


def test_truncation_errors():
    with pytest.raises(ValueError, match=r"^max_chars must be >= 0$"):
        k.truncate_ellipsis("abc", -1)
    with pytest.raises(ValueError, match=r"^max_chars must be >= 0$"):
        k.truncate_to_bounds("abc", -1, "nope")
    with pytest.raises(ValueError) as e:
        k.truncate_to_bounds("abc", 1, "Word")
    assert str(e.value) == "boundary must be one of ('word', 'sentence'), not \"Word\""
    with pytest.raises(TypeError):
        k.truncate_ellipsis("abc", 1.5)
    with pytest.raises(OverflowError):
        k.truncate_ellipsis("abc", 2 ** 70)
    with pytest.raises(TypeError):
        k.truncate_to_bounds("abc", 1, None)
    with pytest.raises(TypeError):
        k.truncate_ellipsis(b"abc", 1)


# ---- code fences and dedent ------------------------------------------------------

def test_extract_code_blocks():
    text = "```python\nprint(1)\n```"
    assert k.extract_code_blocks(text) == [("python", "print(1)\n", 0, len(text))]
    assert k.extract_code_blocks("```python\nprint(1)") == [("python", "print(1)", 0, 18)]
    two = "\u00e9\n```Py\na\n```\n```\nb\n```\n~~~python title=x\nc\n"
    blocks = k.extract_code_blocks(two)
    assert [(b[0], b[1]) for b in blocks] == [("Py", "a\n"), (None, "b\n"), ("python", "c\n")]
    assert two[blocks[0][2]:blocks[0][3]] == "```Py\na\n```\n"
    assert k.extract_code_blocks(two, lang="py") == []
    assert k.extract_code_blocks(two, lang="python") == [blocks[2]]
    assert k.extract_code_blocks(two, None) == blocks
    assert k.extract_code_blocks("no fences") == []


def test_strip_code_fences():
    s = "Here:\n```\nx\n```"
    assert k.strip_code_fences(s) is s
    assert k.strip_code_fences("  ```\nx\n```  ") == "x\n"
    s = "```\na\n```\n```\nb\n```"
    assert k.strip_code_fences(s) is s


def test_dedent():
    s = "  a\n\tb"
    assert k.dedent(s) is s
    assert k.dedent("    a\n  b") == "  a\nb"
    assert k.dedent("  a\n     \n  b") == "a\n\nb"
    assert k.dedent("a\n\x1c\nb") == "a\n\nb"
    rng = random.Random(5)
    for _ in range(5000):
        t = "".join(rng.choice([" ", "  ", "\t", "\n", "a", "b c"]) for _ in range(rng.randint(0, 14)))
        assert k.dedent(t) == textwrap.dedent(t), repr(t)


# ---- Merkle trees ---------------------------------------------------------------

def _rfc6962(chunks):
    if len(chunks) == 1:
        return hashlib.sha256(b"\x00" + chunks[0]).digest()
    split = 1
    while split * 2 < len(chunks):
        split *= 2
    return hashlib.sha256(b"\x01" + _rfc6962(chunks[:split]) + _rfc6962(chunks[split:])).digest()


def test_merkle():
    assert k.merkle_root([b""]) == "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"
    assert k.merkle_diff([b"x"], [b"x", b"y", b"z"]) == [1, 2]
    assert k.merkle_diff([b"a", b"b"], [b"a", b"c"]) == [1]
    assert k.merkle_diff([], []) == []
    assert k.merkle_diff([b"a", b"b"], []) == [0, 1]
    assert k.merkle_diff([b"ab"], [bytes(b"a" + b"b")]) == []
    with pytest.raises(ValueError, match="^root of no chunks$"):
        k.merkle_root([])
    for n in range(1, 18):
        chunks = [bytes([i]) * i for i in range(n)]
        assert k.merkle_root(chunks) == _rfc6962(chunks).hex()
    assert k.merkle_root([b"a", b"b"]) != k.merkle_root([b"b", b"a"])
    with pytest.raises(TypeError):
        k.merkle_root((b"a",))
    with pytest.raises(TypeError):
        k.merkle_root([bytearray(b"a")])
    with pytest.raises(TypeError):
        k.merkle_diff([b"a"], (b"a",))
