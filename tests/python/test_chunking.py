"""The chunkers: characters, lines, words, sentences, paragraphs,
hierarchical, token budget and content-defined."""
import random
import threading

import pytest

import _krel as k

TEXT_CHUNKERS = [
    (k.chunk_text, k.chunk_text_iter, "max_chars"),
    (k.chunk_by_lines, k.chunk_by_lines_iter, "lines_per_chunk"),
    (k.chunk_by_words, k.chunk_by_words_iter, "words_per_chunk"),
    (k.chunk_by_sentences, k.chunk_by_sentences_iter, "sentences_per_chunk"),
    (k.chunk_by_paragraphs, k.chunk_by_paragraphs_iter, "paragraphs_per_chunk"),
]

SAMPLE = (
    "# Title\n\nFirst paragraph. It has two sentences.\nA second line here.\n\n"
    "Second paragraph \u00e9t\u00e9 \u6771\u4eac\u90fd \U0001F468\u200d\U0001F469 ok.\r\n\r\nLast one!"
)


# ---- Done-when examples ------------------------------------------------------

def test_chunk_text_examples():
    assert k.chunk_text("hello world foo", 8) == [(0, 5), (5, 11), (11, 15)]
    assert k.chunk_text("ab cdefghijkl", 4) == [(0, 2), (2, 3), (3, 7), (7, 11), (11, 13)]
    with pytest.raises(ValueError) as e:
        k.chunk_text("abc", 5, overlap=5)
    assert str(e.value) == "overlap must be < max_chars, got overlap=5, max_chars=5"


def test_unit_chunker_examples():
    assert k.chunk_by_words("a b c d e f g h i j", 4, overlap=1) == [(0, 7), (6, 13), (12, 19)]
    assert k.chunk_by_lines("a\n\n\nb\n", 2) == [(0, 5)]
    assert k.chunk_by_paragraphs("a\n\n \n\nb", 1) == [(0, 1), (3, 4), (6, 7)]


def test_hierarchical_examples():
    assert k.chunk_hierarchical("Intro text.\n# A\nbody a\n# B\nbody b", 1000) == [(0, 11), (12, 22), (23, 33)]
    assert k.chunk_hierarchical("abcdefgh", 3, []) == [(0, 3), (3, 6), (6, 8)]


def test_budget_examples():
    assert k.chunk_to_budget("One two. Three four.", lambda s: len(s.split()), max_tokens=2) == [(0, 9), (9, 20)]
    with pytest.raises(TypeError) as e:
        k.chunk_to_budget("One two.", lambda s: 1.0, max_tokens=2)
    assert str(e.value) == "token_counter must return an int, not float"


# ---- Character chunking ------------------------------------------------------

@pytest.mark.parametrize(
    "text,max_chars,want",
    [
        ("", 3, []),
        ("     ", 2, [(0, 2), (2, 4), (4, 5)]),
        ("short  ", 10, [(0, 7)]),
        ("\U0001F468\u200d\U0001F469\u200d\U0001F467ab", 2, [(0, 5), (5, 7)]),
    ],
)
def test_chunk_text_table(text, max_chars, want):
    assert k.chunk_text(text, max_chars) == want


def test_chunk_text_sentence_boundary_moves_trailing_space():
    assert k.chunk_text("One two. Three four.", 12, boundary="sentence") == [(0, 8), (8, 20)]


def test_chunk_text_overlap_starts_at_word_ends():
    text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"
    spans = k.chunk_text(text, 16, overlap=6)
    ends = {e for _, e in k.word_bounds(text)}
    assert spans[0][0] == 0 and spans[-1][1] == len(text)
    for (s0, e0), (s1, e1) in zip(spans, spans[1:]):
        assert s1 > s0 and e1 > e0 and e1 - s1 <= 16
        assert s1 == e0 or (s1 in ends and e0 - s1 >= 6)


@pytest.mark.parametrize(
    "kwargs,exc,msg",
    [
        (dict(max_chars=0), ValueError, "max_chars must be >= 1, got 0"),
        (dict(max_chars=-5), ValueError, "max_chars must be >= 1, got -5"),
        (dict(max_chars=4, overlap=-1), ValueError, "overlap must be >= 0, got -1"),
        (dict(max_chars=4, boundary="grapheme"), ValueError,
         "boundary must be one of ('word', 'sentence'), not \"grapheme\""),
        (dict(max_chars=4, boundary='W"\\'), ValueError,
         "boundary must be one of ('word', 'sentence'), not \"W\\\"\\\\\""),
        (dict(max_chars=0, boundary="Word"), ValueError, "max_chars must be >= 1, got 0"),
        (dict(max_chars=1.0), TypeError, None),
        (dict(max_chars=2 ** 70), OverflowError, None),
        (dict(max_chars=4, boundary=None), TypeError, None),
    ],
)
def test_chunk_text_errors(kwargs, exc, msg):
    for fn in (k.chunk_text, k.chunk_text_iter):
        with pytest.raises(exc) as e:
            fn("some text", **kwargs)
        if msg is not None:
            assert str(e.value) == msg


def test_text_type_error_comes_before_value_checks():
    with pytest.raises(TypeError):
        k.chunk_text(b"abc", 0)
    with pytest.raises(UnicodeEncodeError):
        k.chunk_by_words("a\udc80", 0)


@pytest.mark.parametrize("fn,it,name", TEXT_CHUNKERS)
def test_count_and_overlap_messages(fn, it, name):
    for f in (fn, it):
        with pytest.raises(ValueError) as e:
            f("a b", 3, overlap=3)
        assert str(e.value) == f"overlap must be < {name}, got overlap=3, {name}=3"
        with pytest.raises(ValueError) as e:
            f("a b", 0)
        assert str(e.value) == f"{name} must be >= 1, got 0"


# ---- Unit chunkers -----------------------------------------------------------

def test_unit_chunker_details():
    assert k.chunk_by_words("word, next", 2) == [(0, 5), (6, 10)]
    assert k.chunk_by_words("   \n\t", 1) == []
    assert k.chunk_by_lines(" \u00a0\n\x1c\n", 1) == [(3, 4)]
    assert k.chunk_by_lines("a\r\nb\rc", 1) == [(0, 1), (3, 4), (5, 6)]
    assert k.chunk_by_sentences("   ", 1) == [(0, 3)]
    assert k.chunk_by_sentences("Hi. Yo. Ok.", 2) == [(0, 8), (8, 11)]
    assert k.chunk_by_paragraphs("\n", 1) == [(0, 1)]
    assert k.chunk_by_paragraphs("\n\n\r\n", 1) == []
    assert k.chunk_by_paragraphs("para\n", 1) == [(0, 5)]


# ---- Hierarchical ------------------------------------------------------------

def test_hierarchical_levels():
    assert k.chunk_hierarchical("", 10) == []
    assert k.chunk_hierarchical("one\n\ntwo", 100) == [(0, 8)]
    assert k.chunk_hierarchical("first para\n\nsecond para", 15) == [(0, 10), (12, 23)]
    assert k.chunk_hierarchical("x\n```\n# no\n```\n    # no\n####### no\n#no", 1000) == [(0, 38)]
    assert k.chunk_hierarchical("x\n##\ny", 1000) == [(0, 1), (2, 6)]
    assert k.chunk_hierarchical("a. b. c", 3, [". "]) == [(0, 1), (3, 4), (6, 7)]
    # A line-feed literal never matches inside CR LF.
    assert k.chunk_hierarchical("ab\r\ncd\r\nef", 5, ["\n"]) == [(0, 5), (5, 10)]


def test_hierarchical_separator_lists():
    t = "Some text here. More text follows.\n\nA new paragraph with words. " * 3
    base = k.chunk_hierarchical(t, 40)
    assert k.chunk_hierarchical(t, 40, [None]) == base
    assert k.chunk_hierarchical(t, 40, [None] * 100) == base
    assert k.chunk_hierarchical(t, 40, ("heading", None)) == base
    assert len(k.chunk_hierarchical("x" * 10, 3, ["a"] * 100_000)) == 4
    with pytest.raises(ValueError) as e:
        k.chunk_hierarchical("x", 3, ["a"] * 100_001)
    assert str(e.value) == (
        "chunk_hierarchical() separators sequence yielded too many items: refusing an unbounded batch")
    with pytest.raises(TypeError) as e:
        k.chunk_hierarchical("x", 3, "abc")
    assert str(e.value) == "Can't extract `str` to `Vec`"
    with pytest.raises(TypeError):
        k.chunk_hierarchical("x", 3, 5)
    with pytest.raises(TypeError):
        k.chunk_hierarchical("x", 3, [1])


def test_hierarchical_overlap_boundary():
    with pytest.raises(ValueError) as e:
        k.chunk_hierarchical("abc", 3, overlap_boundary="sentence")
    assert str(e.value) == "overlap_boundary must be one of ('grapheme', 'word'), not \"sentence\""
    with pytest.raises(ValueError):
        k.chunk_hierarchical("abc", 3, overlap=0, overlap_boundary="Word")
    assert k.chunk_hierarchical("abc def", 3, overlap_boundary="word") == k.chunk_hierarchical("abc def", 3)
    t = " ".join(f"word{i}" for i in range(60))
    for ob in ("grapheme", "word"):
        spans = k.chunk_hierarchical(t, 30, overlap=8, overlap_boundary=ob)
        for (s0, e0), (s1, e1) in zip(spans, spans[1:]):
            assert s1 > s0 and e1 - s1 <= 30


# ---- Token budget ------------------------------------------------------------

def words(s):
    return len(s.split())


def test_budget_counter_runs_on_the_calling_thread_with_the_lock():
    caller = threading.get_ident()
    seen = []

    def counter(s):
        seen.append(threading.get_ident())  # Python code runs: the lock is held
        return len(s.split())

    assert k.chunk_to_budget("A b. C d. E f.", counter, max_tokens=4) == [(0, 10), (10, 14)]
    assert seen and set(seen) == {caller}


def test_budget_counter_exception_propagates():
    class Boom(Exception):
        pass

    err = Boom("no")

    def counter(s):
        raise err

    with pytest.raises(Boom) as e:
        k.chunk_to_budget("A b.", counter, max_tokens=4)
    assert e.value is err


@pytest.mark.parametrize(
    "ret,exc,msg",
    [
        (-1, ValueError, "token_counter returned a negative count (-1)"),
        (2 ** 70, ValueError, "token_counter returned an unreasonably large value (it must fit a 64-bit integer)"),
        (2 ** 63, ValueError, "token_counter returned an unreasonably large value (it must fit a 64-bit integer)"),
        ("3", TypeError, "token_counter must return an int, not str"),
        (0, ValueError, "token_counter returned 0 for a non-empty sentence (codepoints 0..4): every sentence "
                        "must measure at least one token"),
    ],
)
def test_budget_counter_results(ret, exc, msg):
    with pytest.raises(exc) as e:
        k.chunk_to_budget("A b.", lambda s: ret, max_tokens=4)
    assert str(e.value) == msg


def test_budget_arguments():
    assert k.chunk_to_budget("", words, max_tokens=1) == []
    assert k.chunk_to_budget("a b c", lambda s: True, max_tokens=1) == [(0, 5)]
    with pytest.raises(TypeError) as e:
        k.chunk_to_budget("", 5, max_tokens=1)
    assert str(e.value) == "token_counter must be callable (it is called with one candidate chunk's text at a time)"
    with pytest.raises(ValueError) as e:
        k.chunk_to_budget("x", 5, max_tokens=0)
    assert str(e.value) == "max_tokens must be >= 1, got 0"
    with pytest.raises(TypeError):
        k.chunk_to_budget("x", words)
    cases = [
        (1.0, ValueError, "overlap ratio must be in [0, 1), got 1"),
        (float("nan"), ValueError, "overlap ratio must be in [0, 1), got NaN"),
        (-1, ValueError, "overlap must be >= 0, got -1"),
        (10, ValueError, "overlap must be < max_tokens (no forward progress otherwise), got overlap=10, max_tokens=10"),
        ("1", TypeError, "overlap must be an int (a token count) or a float (a ratio of max_tokens)"),
    ]
    for overlap, exc, msg in cases:
        with pytest.raises(exc) as e:
            k.chunk_to_budget("x", words, max_tokens=10, overlap=overlap)
        assert str(e.value) == msg
    t = "A a. B b. C c. D d. E e. F f."
    assert k.chunk_to_budget(t, words, max_tokens=4, overlap=None) == k.chunk_to_budget(t, words, max_tokens=4)
    assert k.chunk_to_budget(t, words, max_tokens=4, overlap=0.5) == k.chunk_to_budget(t, words, max_tokens=4,
                                                                                         overlap=2)
    assert k.chunk_to_budget(t, words, max_tokens=4, overlap=True) == k.chunk_to_budget(t, words, max_tokens=4,
                                                                                          overlap=1)


def test_chunk_to_offsets():
    t = "aa bb cc dd"
    toks = [(0, 2), (3, 5), (6, 8), (9, 11)]
    assert k.chunk_to_offsets(t, toks, max_tokens=2) == [(0, 6), (6, 11)]
    assert k.chunk_to_offsets(t, (p for p in toks), max_tokens=2) == [(0, 6), (6, 11)]
    assert k.chunk_to_offsets(t, [], max_tokens=1) == [(0, 11)]
    assert k.chunk_to_offsets(t, [(0, 4), (4, 6)], max_tokens=5) == [(0, 11)]
    cases = [
        (5, TypeError, "token_offsets must be a sequence of (start, end) int pairs"),
        ([[0, 1]], ValueError, "token_offsets must be a sequence of (start, end) int pairs, one per token"),
        ([(3, 3)], ValueError, "token_offsets entry (3, 3) is out of bounds: each must satisfy 0 <= start < end <= 11"),
        ([(0, 12)], ValueError, "token_offsets entry (0, 12) is out of bounds: each must satisfy 0 <= start < end <= 11"),
        ([(0, 4), (2, 6)], ValueError, "token_offsets must be sorted and non-overlapping: (0, 4) is followed by (2, 6)"),
    ]
    for offs, exc, msg in cases:
        with pytest.raises(exc) as e:
            k.chunk_to_offsets(t, offs, max_tokens=2)
        assert str(e.value) == msg

    def broken():
        yield (0, 1)
        raise KeyError("x")

    with pytest.raises(ValueError) as e:
        k.chunk_to_offsets(t, broken(), max_tokens=2)
    assert str(e.value) == "token_offsets must be a sequence of (start, end) int pairs"


# ---- Content-defined ---------------------------------------------------------

def test_cdc_small_inputs_and_messages():
    assert k.chunk_cdc(b"") == []
    assert k.chunk_cdc(b"x" * 100) == [(0, 100)]
    assert k.chunk_cdc(b"x" * 4096) == [(0, 4096)]
    cases = [
        (dict(min_size=-2), "min_size must be >= 0, got -2"),
        (dict(max_size=-1, min_size=32), "max_size must be >= 0, got -1"),
        (dict(min_size=32), "min_size must be in [64, 1048576], got 32"),
        (dict(min_size=63), "min_size must be in [64, 1048576], got 63"),
        (dict(min_size=4095), "min_size, avg_size, and max_size must all be even"),
        (dict(avg_size=16383), "min_size, avg_size, and max_size must all be even"),
        (dict(min_size=32768), "min_size <= avg_size <= max_size required, got 32768, 16384, 65534"),
        (dict(min_size=4098, avg_size=4096), "min_size <= avg_size <= max_size required, got 4098, 4096, 65534"),
    ]
    for kwargs, msg in cases:
        with pytest.raises(ValueError) as e:
            k.chunk_cdc(b"abc", **kwargs)
        assert str(e.value) == msg
    for bad in ("abc", bytearray(b"abc"), memoryview(b"abc")):
        with pytest.raises(TypeError):
            k.chunk_cdc(bad)
    with pytest.raises(TypeError):
        k.chunk_cdc(b"abc", min_size=64.0)
    with pytest.raises(OverflowError):
        k.chunk_cdc(b"abc", min_size=2 ** 70)


def test_cdc_random_data_partition_and_locality():
    data = random.Random(11).randbytes(8 << 20)
    spans = k.chunk_cdc(data)
    assert spans[0][0] == 0 and spans[-1][1] == len(data)
    assert all(a[1] == b[0] for a, b in zip(spans, spans[1:]))
    assert all(e - s <= 65534 for s, e in spans)
    assert all(e - s > 4096 for s, e in spans[:-1])
    assert k.chunk_cdc(data) == spans
    edited = data[:100] + b"!" + data[100:]
    after = k.chunk_cdc(edited)
    moved = {(s + 1, e + 1) for s, e in spans}
    changed = [sp for sp in after if sp not in moved]
    assert len(changed) <= 2 and all(s < spans[2][1] + 1 for s, _ in changed)


# ---- Iterators ---------------------------------------------------------------

@pytest.mark.parametrize("fn,it,name", TEXT_CHUNKERS)
def test_iter_twins_match_lists(fn, it, name):
    for n, ov in ((1, 0), (3, 1), (7, 2)):
        want = fn(SAMPLE, n, overlap=ov)
        got = it(SAMPLE, n, overlap=ov)
        assert iter(got) is got
        hints = []
        items = []
        while True:
            hints.append(got.__length_hint__())
            try:
                items.append(next(got))
            except StopIteration:
                break
        assert items == want
        assert hints == list(range(len(want), -1, -1))
        with pytest.raises(StopIteration):
            next(got)
        assert got.__length_hint__() == 0
    empty = it("", 2)
    assert empty.__length_hint__() == 0 and list(empty) == []
    with pytest.raises(TypeError):
        type(it("a", 1))()
    assert not hasattr(k, type(it("a", 1)).__name__)


def test_iterator_shared_between_threads_yields_each_item_once():
    text = "word " * 20000
    want = k.word_bounds(text)
    it = k.word_bounds_iter(text)
    out = [[] for _ in range(4)]

    def drain(bucket):
        while True:
            try:
                bucket.append(next(it))
            except StopIteration:
                return
            except RuntimeError:  # a concurrent next() on free-threaded builds
                continue

    threads = [threading.Thread(target=drain, args=(b,)) for b in out]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    got = sorted(x for b in out for x in b)
    assert got == want


# ---- Every chunker on random Unicode ----------------------------------------

def test_random_unicode_chunks_cover_text_in_order():
    rng = random.Random(5)
    alphabet = "ab .,!?#\n\r\t\u00e9\u0301\u200d\U0001F468\U0001F1E6\u4e00\u0e01\u3000\u00a0'\"1:Z"
    for _ in range(250):
        t = "".join(rng.choice(alphabet) for _ in range(rng.randrange(80)))
        n = 1 + rng.randrange(10)
        # Without overlap the character chunker is an exact partition.
        for b in ("word", "sentence"):
            spans = k.chunk_text(t, n, boundary=b)
            assert "".join(t[s:e] for s, e in spans) == t
        results = [
            k.chunk_text(t, n, overlap=n // 2),
            k.chunk_by_lines(t, 2, overlap=1),
            k.chunk_by_words(t, 3, overlap=1),
            k.chunk_by_sentences(t, 2),
            k.chunk_by_paragraphs(t, 1),
            k.chunk_hierarchical(t, n),
            k.chunk_hierarchical(t, n, overlap=n // 2, overlap_boundary="word"),
            k.chunk_to_budget(t, lambda s: max(1, len(s.split())), max_tokens=3) if t.strip() else [],
        ]
        for spans in results:
            assert all(0 <= s < e <= len(t) for s, e in spans)
            assert all(a[0] < b[0] and a[1] < b[1] for a, b in zip(spans, spans[1:]))
        # Partitions where the chunker promises one: sentence units and the
        # token-budget chunks cover the whole text.
        sent = k.chunk_by_sentences(t, 1)
        assert "".join(t[s:e] for s, e in sent) == t
