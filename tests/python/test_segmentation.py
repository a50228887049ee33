"""UAX #29 segmentation: word and sentence bounds, counts, iterators,
grapheme clusters, checked against the Unicode conformance files."""
import pathlib

import pytest

import _krel as k

AUX = pathlib.Path("/usr/share/unicode/auxiliary")


def read_conformance(name):
    """Yields (text, boundaries) per test line; the boundaries are the
    interior code-point offsets. Lines with surrogate code points are left
    out: a str holding a lone surrogate is refused with UnicodeEncodeError
    before any segmentation."""
    path = AUX / name
    if not path.exists():
        pytest.skip(f"{path} not installed (Debian package unicode-data)")
    cases, skipped = [], 0
    for line in path.read_text(encoding="utf-8").splitlines():
        body = line.split("#", 1)[0].split()
        if not body:
            continue
        chars, breaks = [], []
        for tok in body:
            if tok == "\u00f7":
                breaks.append(len(chars))
            elif tok == "\u00d7":
                pass
            else:
                chars.append(chr(int(tok, 16)))
        if any(0xD800 <= ord(c) <= 0xDFFF for c in chars):
            skipped += 1
            continue
        text = "".join(chars)
        cases.append((text, [b for b in breaks if 0 < b < len(text)]))
    return cases, skipped


def interior_ends(bounds, n):
    return [e for _, e in bounds if e < n]


def test_word_break_conformance():
    cases, skipped = read_conformance("WordBreakTest.txt")
    assert len(cases) > 1500
    bad = [(t, b) for t, b in cases if interior_ends(k.word_bounds(t), len(t)) != b]
    assert bad == []
    assert all(k.word_count(t) == len(b) + 1 for t, b in cases)


def test_sentence_break_conformance():
    cases, skipped = read_conformance("SentenceBreakTest.txt")
    assert len(cases) > 400
    bad = [(t, b) for t, b in cases if interior_ends(k.sentence_bounds(t), len(t)) != b]
    assert bad == []
    assert all(k.sentence_count(t) == len(b) + 1 for t, b in cases)


def test_grapheme_break_conformance():
    cases, skipped = read_conformance("GraphemeBreakTest.txt")
    assert len(cases) > 500
    bad = [t for t, b in cases if k.grapheme_count(t) != len(b) + 1]
    assert bad == []


def test_no_dictionary_words_for_cjk_and_thai():
    # Ideographs and Hiragana split per character under the plain rules.
    text = "\u6771\u4eac\u90fd\u306b\u4f4f\u3080"
    assert k.word_bounds(text) == [(i, i + 1) for i in range(6)]
    # Thai letters (Line_Break SA) are not ALetter: without a dictionary
    # every letter is a segment of its own.
    thai = "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22"
    assert k.word_bounds(thai) == [(i, i + 1) for i in range(7)]
    # Katakana joins (WB13).
    assert k.word_bounds("\u30ab\u30bf\u30ab\u30ca") == [(0, 4)]


@pytest.mark.parametrize(
    "text,words,sentences",
    [
        ("", [], []),
        ("a b", [(0, 1), (1, 2), (2, 3)], [(0, 3)]),
        ("\u00e9 b", [(0, 1), (1, 2), (2, 3)], [(0, 3)]),
        ("Hi. Yo.", [(0, 2), (2, 3), (3, 4), (4, 6), (6, 7)], [(0, 4), (4, 7)]),
        ("\U0001F600 ok", [(0, 1), (1, 2), (2, 4)], [(0, 4)]),
    ],
)
def test_bounds_counts_and_iterators_agree(text, words, sentences):
    assert k.word_bounds(text) == words
    assert k.sentence_bounds(text) == sentences
    assert k.word_count(text) == len(words)
    assert k.sentence_count(text) == len(sentences)
    assert list(k.word_bounds_iter(text)) == words
    assert list(k.sentence_bounds_iter(text)) == sentences


def test_grapheme_count_of_clusters():
    assert k.grapheme_count("") == 0
    assert k.grapheme_count("e\u0301") == 1
    family = "\U0001F468\u200d\U0001F469\u200d\U0001F467"
    assert k.grapheme_count(family) == 1 and len(family) == 5
    assert k.grapheme_count("a\r\nb") == 3


@pytest.mark.parametrize(
    "fn", [k.word_bounds, k.word_count, k.word_bounds_iter, k.sentence_bounds, k.sentence_count,
           k.sentence_bounds_iter, k.grapheme_count]
)
def test_argument_errors(fn):
    with pytest.raises(TypeError):
        fn(b"abc")
    with pytest.raises(UnicodeEncodeError):
        fn("a\ud800")
    with pytest.raises(TypeError):
        fn()
    with pytest.raises(TypeError):
        fn(text="a", other=1)
    assert fn(text="ab") is not None


def test_iterator_type_is_hidden():
    it = k.word_bounds_iter("a")
    assert not hasattr(k, "WordBoundsIter")
    with pytest.raises(TypeError):
        type(it)()


def test_bounds_cover_random_text():
    import random

    rng = random.Random(3)
    alphabet = "ab .,!?\n\r\t\u00e9\u0301\u200d\U0001F468\U0001F1E6\u4e00\u0e01\u3000\u00a0'\"1:"
    for _ in range(300):
        t = "".join(rng.choice(alphabet) for _ in range(rng.randrange(60)))
        for bounds in (k.word_bounds(t), k.sentence_bounds(t)):
            assert "".join(t[s:e] for s, e in bounds) == t
            assert all(s < e for s, e in bounds)
            assert all(bounds[i][1] == bounds[i + 1][0] for i in range(len(bounds) - 1))


@pytest.mark.parametrize("enabled", [True, False])
def test_bounds_leave_the_collector_as_found(enabled):
    # The list builders pause the cyclic collector; the caller's setting
    # must survive, and what was built must be whole.
    import gc

    was = gc.isenabled()
    (gc.enable if enabled else gc.disable)()
    try:
        text = "one two, three. " * 2000
        assert k.word_bounds(text)[-1][1] == len(text)
        assert k.sentence_bounds(text)[-1][1] == len(text)
        assert gc.isenabled() is enabled
    finally:
        (gc.enable if was else gc.disable)()
