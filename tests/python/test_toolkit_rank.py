"""Ranking and similarity: BM25, TF-IDF and the normalisation pipeline,
rank metrics and fusion, MinHash / SimHash / LSH and near-duplicates,
diffs and fuzzy metrics under deadlines, grounding, encoding detection."""
import codecs
import math
import random
import re
import resource
from collections import Counter

import pytest

import _krel

TINY = 5e-324


# ---- the issue's reference answers -----------------------------------------

def test_reference_answers():
    assert _krel.bm25_rank("cat", ["dog", "the cat sat", "cat"]) == [
        (2, 0.5731751576167508), (1, 0.3455909038571585), (0, 0.0)]
    assert _krel.tf_idf(["a b a", "b c"]) == [
        [("a", 2.8109302162163288), ("b", 1.0)], [("b", 1.0), ("c", 1.4054651081081644)]]
    assert _krel.apply_pipeline(["Café  au\tLait"], lowercase=True, strip_accents=True,
                                collapse_whitespace=True) == ["cafe au lait"]
    assert _krel.apply_pipeline(["running"], stemmer="English") == ["run"]
    assert _krel.ndcg_at_k(["x", "y"], {"y"}) == 0.6309297535714575
    assert _krel.mrr(["a", "a", "b"], {"b"}) == 0.5
    assert _krel.rank_fuse([["a", "b"], ["b"]]) == [("b", 1 / 61 + 1 / 62), ("a", 1 / 61)]
    one = 1
    fused = _krel.rank_fuse([[one], [True]])
    assert fused == [(1, 2 / 61)] and fused[0][0] is one and type(fused[0][0]) is int
    assert _krel.minhash_signature("a b c", num_perm=4) == [
        43647595592731782, 1378247723376592620, 325267468229863960, 2278130424658196215]
    assert _krel.simhash64("a") == 12638187200555641996
    assert _krel.simhash128("a") == 0xd228cb696f1a8caf78912b704e4a8964
    assert _krel.dedup_near_dup(["a b c d", "a b c d", "x y z w"]) == {
        "kept": [0, 2], "dropped": [1], "groups": [[0, 1], [2]]}
    assert _krel.lsh_candidates([[1] * 8, [1] * 8], bands=2, rows=4) == {"pairs": [(0, 1)]}
    assert _krel.diff_opcodes("abc", "abd") == [("equal", 0, 2, 0, 2), ("replace", 2, 3, 2, 3)]
    assert _krel.levenshtein("kitten", "sitting") == 3
    assert _krel.jaro_winkler("DIXON", "DICKSONX") == 0.8133333333333332
    words = ["ac", "ca"]
    close = _krel.get_close_matches("ab", words, 2, 0.5)
    assert close == ["ca", "ac"] and close[0] is words[1] and close[1] is words[0]
    assert _krel.is_grounded("abc", "xxabcxx", fuzzy=True, deadline_ms=TINY) is True
    with pytest.raises(ValueError, match="^deadline_ms is only meaningful when fuzzy=True$"):
        _krel.is_grounded("a", "b", deadline_ms=5)


def test_lemma_dict_type_error_and_minhash_budget():
    with pytest.raises(TypeError) as info:
        _krel.apply_pipeline(["running"], lemma_dict=[])
    assert str(info.value) == "lemma_dict must be a dict[str, str], a CompiledLemmaDict, or None"
    with pytest.raises(ValueError) as info:
        _krel.minhash_signature(" ".join(["w"] * 35554), shingle_size=2000)
    assert str(info.value) == (
        "shingle_size 2000 over a stream that fills the window would sweep at least 67110000 token-hashes, "
        "past the 67108864 (2^26) token-hash budget; use a smaller shingle_size")
    sig = _krel.minhash_signature(" ".join(["w"] * 35553), shingle_size=2000)
    assert len(sig) == 128 and all(v < 2**61 - 1 for v in sig)


def test_grounding_references():
    g = _krel.ground_sentences("The cat sat. A dog ran.", "the cat sat")
    assert list(g) == ["sentences", "score"]
    assert [(s["text"], s["start"], s["end"]) for s in g["sentences"]] == [
        ("The cat sat. ", 0, 13), ("A dog ran.", 13, 23)]
    assert g["sentences"][0]["score"] == pytest.approx(1.0, abs=1e-9)
    assert g["sentences"][1]["score"] == 0.0
    assert g["score"] == pytest.approx(1.0, abs=1e-9)
    h = _krel.highlight("cat", "The cat sat. A dog ran.")
    assert list(h) == ["snippets", "score"]
    assert len(h["snippets"]) == 1
    snip = h["snippets"][0]
    assert list(snip) == ["text", "start", "end", "score"]
    assert (snip["text"], snip["start"], snip["end"]) == ("The cat sat. ", 0, 13)
    assert snip["score"] == pytest.approx(0.5, abs=1e-9)
    assert h["score"] == pytest.approx(0.5, abs=1e-9)


ENCODED = {
    "Shift_JIS": "日本語のテキストです。これは文字コードの判定を確かめるための文章です。".encode("shift_jis"),
    "windows-1251": "Привет, как дела? Это проверка определения кодировки русского текста.".encode("cp1251"),
    "windows-1252": "Größere Übungen für Äpfel, Öl und Straßenbahnen über die Brücke.".encode("cp1252"),
}


@pytest.mark.parametrize("want", sorted(ENCODED))
def test_detect_encoding_references(want):
    raw = ENCODED[want]
    assert _krel.detect_encoding(raw) == want
    if want == "Shift_JIS":
        answers = {_krel.detect_encoding(raw, tld=t) for t in ("jp", "JP", ".jp")}
        assert answers == {want}


# ---- deadlines ----------------------------------------------------------------

LONG_A = "".join(random.Random(1).choice("abcdefgh") for _ in range(3000))
LONG_B = "".join(random.Random(2).choice("abcdefgh") for _ in range(3000))
TIMEOUT = r"deadline exceeded: elapsed \d+\.\d{3}ms > deadline_ms 0\.000ms$"


@pytest.mark.parametrize("call, scope", [
    (lambda: _krel.levenshtein(LONG_A, LONG_B, deadline_ms=TINY), "fuzzy metric"),
    (lambda: _krel.jaro(LONG_A, LONG_B, deadline_ms=TINY), "fuzzy metric"),
    (lambda: _krel.jaro_winkler(LONG_A, LONG_B, deadline_ms=TINY), "fuzzy metric"),
    (lambda: _krel.levenshtein(LONG_A, LONG_A, deadline_ms=TINY), "fuzzy metric"),
    (lambda: _krel.diff_opcodes(LONG_A, LONG_B, deadline_ms=TINY), "diff_opcodes"),
    (lambda: _krel.diff_opcodes_lines(LONG_A, LONG_B, deadline_ms=TINY), "diff_opcodes"),
    (lambda: _krel.similarity_ratio(LONG_A, LONG_B, deadline_ms=TINY), "diff_opcodes"),
    (lambda: _krel.get_close_matches(LONG_A, [LONG_B], deadline_ms=TINY, cutoff=0.0), "diff_opcodes"),
    (lambda: _krel.is_grounded(LONG_A, LONG_B, fuzzy=True, deadline_ms=TINY), "is_grounded fuzzy scan"),
])
def test_tiny_deadline_times_out(call, scope):
    with pytest.raises(TimeoutError) as info:
        call()
    assert re.match("^" + re.escape(scope) + " " + TIMEOUT, str(info.value)), str(info.value)


def test_generous_deadlines_answer():
    assert _krel.levenshtein(LONG_A, LONG_B, deadline_ms=1e300) == _krel.levenshtein(LONG_A, LONG_B)
    assert _krel.similarity_ratio("abc", "abd", deadline_ms=60_000) == pytest.approx(2 * 2 / 6)
    assert _krel.get_close_matches("x", [], deadline_ms=TINY) == []


# ---- diffs against oracles ------------------------------------------------------

def lcs(a, b):
    prev = [0] * (len(b) + 1)
    for ca in a:
        cur = [0]
        for j, cb in enumerate(b):
            cur.append(prev[j] + 1 if ca == cb else max(prev[j + 1], cur[j]))
        prev = cur
    return prev[-1]


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def test_diff_properties_on_random_pairs():
    rng = random.Random(14)
    alphabet = "ab\u00e9\U0001F600c"
    for _ in range(20000):
        k = rng.randint(1, len(alphabet))
        a = "".join(rng.choice(alphabet[:k]) for _ in range(rng.randint(0, 12)))
        b = "".join(rng.choice(alphabet[:k]) for _ in range(rng.randint(0, 12)))
        ops = _krel.diff_opcodes(a, b)
        i = j = 0
        out = []
        for n, (tag, i1, i2, j1, j2) in enumerate(ops):
            assert (i1, j1) == (i, j)
            assert i1 < i2 or j1 < j2
            assert not (tag == "equal" and n and ops[n - 1][0] == "equal")
            if tag == "equal":
                assert a[i1:i2] == b[j1:j2]
            out.append(b[j1:j2])
            i, j = i2, j2
        assert (i, j) == (len(a), len(b))
        assert "".join(out) == b
        total = len(a) + len(b)
        assert _krel.similarity_ratio(a, b) == (1.0 if total == 0 else lcs(a, b) * 2.0 / total)


def test_diff_tags_are_shared_objects_and_lines_split_on_lf_only():
    ops = _krel.diff_opcodes("abcx", "abdx")
    assert ops[0][0] is ops[-1][0]
    assert _krel.diff_opcodes_lines("a\nb\n", "a\nc\n") == [("equal", 0, 1, 0, 1), ("replace", 1, 2, 1, 2)]
    assert _krel.diff_opcodes_lines("a\nb", "a\nb\n") == [("equal", 0, 1, 0, 1), ("replace", 1, 2, 1, 2)]
    assert _krel.diff_opcodes_lines("a\rb", "a\rb") == [("equal", 0, 1, 0, 1)]
    assert _krel.diff_opcodes("", "") == []
    assert _krel.diff_opcodes("\U0001F600", "") == [("delete", 0, 1, 0, 0)]


def test_levenshtein_matches_the_table_across_the_word_boundary():
    rng = random.Random(64)
    for _ in range(400):
        n = rng.choice([63, 64, 65, 66, 128, 129])
        a = "".join(rng.choice("abcé") for _ in range(n))
        b = "".join(rng.choice("abcé") for _ in range(rng.choice([1, 40, 64, 65, 130])))
        assert _krel.levenshtein(a, b) == edit_distance(a, b)
        assert _krel.levenshtein(b, a) == edit_distance(a, b)
    big = "x" * (1 << 20)
    assert _krel.levenshtein(big, big) == 0


def jaro_oracle(a, b):
    if not a or not b:
        return 1.0 if not a and not b else 0.0
    rng = max(max(len(a), len(b)) // 2 - 1, 0)
    fa, fb, m = [False] * len(a), [False] * len(b), 0
    for i, c in enumerate(a):
        for j in range(max(0, i - rng), min(len(b), i + rng + 1)):
            if not fb[j] and b[j] == c:
                fa[i] = fb[j] = True
                m += 1
                break
    if not m:
        return 0.0
    t = sum(x != y for x, y in zip([c for c, f in zip(a, fa) if f], [c for c, f in zip(b, fb) if f])) // 2
    return ((m / len(a) + m / len(b)) + (m - t) / m) / 3.0


def test_jaro_matches_the_plain_scan_across_word_boundaries():
    rng = random.Random(3)
    for _ in range(1500):
        a = "".join(rng.choice("abcdé") for _ in range(rng.choice([1, 7, 16, 17, 63, 64, 65, 130, 300])))
        b = "".join(rng.choice("abcdé") for _ in range(rng.choice([1, 7, 16, 17, 63, 64, 65, 130, 300])))
        assert _krel.jaro(a, b) == jaro_oracle(a, b)
        j = jaro_oracle(a, b)
        prefix = 0
        while prefix < min(4, len(a), len(b)) and a[prefix] == b[prefix]:
            prefix += 1
        want = j + (1.0 - j) * sum([0.1] * prefix) if j > 0.7 else j
        assert _krel.jaro_winkler(a, b) == want


@pytest.mark.parametrize("a, b, jaro, jw", [
    ("", "", 1.0, 1.0), ("", "a", 0.0, 0.0), ("a", "b", 0.0, 0.0), ("ab", "ba", 0.0, 0.0),
    ("MARTHA", "MARHTA", 0.9444444444444445, 0.9611111111111111),
    ("DIXON", "DICKSONX", 0.7666666666666666, 0.8133333333333332),
])
def test_jaro_values(a, b, jaro, jw):
    assert _krel.jaro(a, b) == jaro
    assert _krel.jaro_winkler(a, b) == jw


def test_fuzzy_argument_errors():
    with pytest.raises(ValueError, match=r"^n must be > 0: 0$"):
        _krel.get_close_matches("a", ["a"], 0)
    with pytest.raises(ValueError, match=r"^cutoff must be in \[0\.0, 1\.0\]: 1\.5$"):
        _krel.get_close_matches("a", ["a"], 1, 1.5)
    with pytest.raises(ValueError, match=r"^cutoff must be in \[0\.0, 1\.0\]: 2$"):
        _krel.get_close_matches("a", ["a"], 1, 2.0)
    with pytest.raises(TypeError):
        _krel.get_close_matches("a", ("a",))
    with pytest.raises(TypeError):
        _krel.get_close_matches("a", ["a", 3])
    with pytest.raises(TypeError):
        _krel.levenshtein("a", b"b")
    assert _krel.get_close_matches("", [""]) == [""]
    assert _krel.similarity_ratio("", "") == 1.0 and _krel.similarity_ratio("", "x") == 0.0


# ---- BM25, TF-IDF and the pipeline ---------------------------------------------

def bm25_oracle(query, corpus, k1=1.5, b=0.75):
    docs = [re.findall(r"\w+|[^\w\s]", d.lower()) for d in corpus]
    n = len(docs)
    avgdl = sum(map(len, docs)) / n
    df = Counter(t for d in docs for t in set(d))
    terms = list(dict.fromkeys(re.findall(r"\w+|[^\w\s]", query.lower())))
    out = []
    for i, d in enumerate(docs):
        tf = Counter(d)
        s = 0.0
        for t in terms if avgdl else ():
            norm = len(d) / avgdl * b + (1 - b)
            if tf[t]:
                idf = math.log(((n - df[t]) + 0.5) / (df[t] + 0.5) + 1)
                s += idf * ((k1 + 1) * tf[t]) / (k1 * norm + tf[t])
        out.append((i, s))
    return sorted(out, key=lambda p: (-p[1], p[0]))


def test_bm25_against_an_independent_scorer():
    rng = random.Random(5)
    vocab = "alpha beta gamma delta eps zeta eta theta , .".split()
    for _ in range(200):
        corpus = [" ".join(rng.choice(vocab) for _ in range(rng.randint(0, 12))) for _ in range(rng.randint(1, 8))]
        query = " ".join(rng.choice(vocab) for _ in range(rng.randint(0, 4)))
        got = _krel.bm25_rank(query, corpus, k1=1.2, b=0.5)
        want = bm25_oracle(query, corpus, 1.2, 0.5)
        assert [i for i, _ in got] == [i for i, _ in want]
        for (_, x), (_, y) in zip(got, want):
            assert x == pytest.approx(y, rel=1e-12, abs=1e-15)


def test_lexical_edges():
    assert _krel.bm25_rank("cat", []) == [] and _krel.tf_idf([]) == []
    assert _krel.bm25_rank("", ["a", "b"]) == [(0, 0.0), (1, 0.0)]
    assert _krel.bm25_rank("cat cat", ["cat", "dog"]) == _krel.bm25_rank("cat", ["cat", "dog"])
    assert _krel.bm25_rank("x", ["y", "x", "x"])[:2] == [(1, _krel.bm25_rank("x", ["y", "x", "x"])[0][1]),
                                                         (2, _krel.bm25_rank("x", ["y", "x", "x"])[1][1])]
    assert _krel.tf_idf(["a", ""]) == [[("a", 1.4054651081081644)], []]
    assert [t for t, _ in _krel.tf_idf(["éa ab a b"])[0]] == ["a", "ab", "b", "éa"]
    assert _krel.tf_idf(["ΟΔΟΣ"])[0][0][0] == "οδος"
    # An entry mapping to "" removes the word from the statistics.
    assert _krel.tf_idf(["the cat"], lemma_dict={"the": ""}) == [[("cat", 1.0)]]
    lemmas = _krel.CompiledLemmaDict({"ran": "run"})
    assert _krel.tf_idf(["ran run"], lemma_dict=lemmas) == [[("run", 2.0)]]
    assert _krel.bm25_rank("running", ["runs", "walk"], stemmer="english")[0][0] == 0


def test_lexical_tokens_are_the_word_segments():
    # Long ASCII texts take a bitmap route through the segmenter; both
    # routes must give the segments that word_bounds reports.
    rng = random.Random(11)
    pieces = ["Alpha", "beta", ",", ".", "can't", "3.14", "a.b", "e-mail", "x_y", "\t", "\n", "\r\n", "  ", " ",
              "U.S.A.", "'quoted'", "#", "ÉTÉ", "naïve", "東京"]
    for _ in range(300):
        text = "".join(rng.choice(pieces) + rng.choice(["", " "]) for _ in range(rng.randint(1, 200)))
        if rng.random() < 0.5:
            text = text.encode("ascii", "ignore").decode()
        want = Counter(text[s:e].lower() for s, e in _krel.word_bounds(text) if not text[s:e].isspace())
        got = {t: score for t, score in _krel.tf_idf([text])[0]}
        assert got == {t: float(c) for t, c in want.items()}, text


@pytest.mark.parametrize("kwargs, message", [
    ({"k1": -0.5}, "k1 must be >= 0.0 and finite, got -0.5"),
    ({"k1": float("inf")}, "k1 must be >= 0.0 and finite, got inf"),
    ({"b": 1.5}, "b must be in [0.0, 1.0], got 1.5"),
    ({"b": float("nan")}, "b must be in [0.0, 1.0], got NaN"),
])
def test_bm25_value_errors(kwargs, message):
    with pytest.raises(ValueError) as info:
        _krel.bm25_rank("q", ["d"], **kwargs)
    assert str(info.value) == message


def test_argument_order_and_types_of_the_lexical_functions():
    assert _krel.bm25_rank("q", ["q"], k1=-0.0)[0][0] == 0
    with pytest.raises(ValueError, match='^unrecognized stemmer language "klingon"; valid choices are: arabic, '
                       'danish, dutch, english, finnish, french, german, greek, hungarian, italian, norwegian, '
                       'portuguese, romanian, russian, spanish, swedish, tamil, turkish$'):
        _krel.tf_idf(["x", 3], stemmer="klingon", lemma_dict=[])
    with pytest.raises(TypeError, match="lemma_dict"):
        _krel.tf_idf(["x", 3], lemma_dict=[])
    with pytest.raises(TypeError):
        _krel.bm25_rank("q", ["x", 3])
    with pytest.raises(TypeError):
        _krel.bm25_rank("q", ("x",))
    texts = ["a", "b"]
    assert _krel.apply_pipeline(texts) is texts
    with pytest.raises(TypeError):
        _krel.apply_pipeline(["a", 1])
    out = _krel.apply_pipeline(texts, lowercase=True)
    assert out == texts and out is not texts and out[0] is not texts[0]
    assert _krel.apply_pipeline([], lowercase=True) == []


@pytest.mark.parametrize("text, kwargs, want", [
    ("  a \x1c b  ", {"collapse_whitespace": True}, " a b "),
    ("Ran ran", {"lemma_dict": {"ran": "run"}}, "Ran run"),
    ("Ran ran", {"lemma_dict": {"ran": "run"}, "lowercase": True}, "run run"),
    ("한국", {"strip_accents": True}, "\u1112\u1161\u11ab\u1100\u116e\u11a8"),
    ("ΟΔΟΣ ΣΑΣ", {"lowercase": True}, "οδος σας"),
    ("running,  jumps!", {"stemmer": "english"}, "run,  jump!"),
    ("e\u0301", {"nfd": True}, "e\u0301"),
])
def test_pipeline_steps(text, kwargs, want):
    assert _krel.apply_pipeline([text], **kwargs) == [want]


def test_normal_forms_unchanged_by_this_issue():
    s = "plain"
    assert _krel.nfc(s) is s


# ---- rank metrics and fusion -------------------------------------------------------

def test_rank_metrics():
    assert _krel.mrr([], {"a"}) == 0.0
    assert _krel.precision_at_k([], {"a"}, 3) == 0.0
    assert _krel.recall_at_k(["a"], set(), 3) == 0.0
    assert _krel.precision_at_k(["a", "b"], {"a"}, 10) == 0.5
    assert _krel.recall_at_k(["a", "b", "a", "c"], frozenset({"c", "z"}), 3) == 0.5
    assert _krel.ndcg_at_k([], {"a"}) == 0.0
    assert _krel.ndcg_at_k(["a"], set()) == 0.0
    assert _krel.ndcg_at_k(["a"], {"a", "b"}) == 1.0
    assert _krel.ndcg_at_k(["a", "b"], {"a"}) == 1.0
    assert _krel.ndcg_at_k(["a", "b", "c"], set(), gains={"a": 1e308, "b": 1e308, "c": 1e308}) == 1.0
    assert _krel.ndcg_at_k(["a", "b"], {"b"}, k=5) == _krel.ndcg_at_k(["a", "b"], {"b"})
    assert _krel.ndcg_at_k(["a"], {"a"}, gains={"a": -0.0, "b": 0.0}) == 0.0
    with pytest.raises(TypeError, match=r"^relevant must be a set \(or frozenset\) of ids$"):
        _krel.mrr(["a"], ["a"])
    with pytest.raises(ValueError, match="^k must be >= 1, got 0$"):
        _krel.recall_at_k(["a"], {"a"}, 0)
    with pytest.raises(ValueError, match="^gains values must be finite and >= 0, got -1 for d$"):
        _krel.ndcg_at_k(["d"], set(), gains={"d": -1})
    with pytest.raises(TypeError):
        _krel.mrr([[1]], {1})


def test_rank_fuse_rules():
    assert _krel.rank_fuse([[]]) == []
    assert _krel.rank_fuse([["a", "b"], ["b", "a"]]) == [("a", 1 / 61 + 1 / 62), ("b", 1 / 61 + 1 / 62)]
    assert _krel.rank_fuse([["a", "b", "a", "c"]]) == [("a", 1 / 61), ("b", 1 / 62), ("c", 1 / 63)]
    assert _krel.rank_fuse([["a", "b"], ["b"]], weights=[1.0, 1.0]) == _krel.rank_fuse([["a", "b"], ["b"]])
    fused = _krel.rank_fuse([["a"], ["b"]], weights=[5e-324, 1.0])
    assert fused == [("b", 1 / 61), ("a", 0.0)]
    for kwargs, exc, message in [
        ({"weights": "ab"}, TypeError, "weights must be a sequence of floats, not str"),
        ({"weights": {1.0}}, TypeError, "weights must be a sequence of positive finite floats"),
        ({"weights": [1.0]}, ValueError, "weights must have one weight per ranked list: got 1 for 2 lists"),
        ({"weights": [0.0, 1.0]}, ValueError, "weights values must be finite and > 0, got 0"),
        ({"k": 0}, ValueError, "k must be >= 1, got 0"),
    ]:
        with pytest.raises(exc) as info:
            _krel.rank_fuse([["a"], ["b"]], **kwargs)
        assert str(info.value) == message
    with pytest.raises(ValueError, match="^rank_fuse needs at least one ranked list"):
        _krel.rank_fuse([])
    with pytest.raises(TypeError, match="^ranked_lists entry 1 must be a list of ids, not tuple$"):
        _krel.rank_fuse([["a"], ("b",)])
    with pytest.raises(TypeError):
        _krel.rank_fuse([["a"]], k=None)
    with pytest.raises(ValueError, match="too many items"):
        _krel.rank_fuse([["a"]], weights=[1.0] * 100_001)


# ---- MinHash, SimHash, shingles, LSH ------------------------------------------------

def test_minhash_rules():
    sentinel = [2**64 - 1] * 5
    for text in ("", "  \t ", "two words"):
        assert _krel.minhash_signature(text, num_perm=5, seed=9) == sentinel
    assert _krel.minhash_signature("A  b c", num_perm=8) == _krel.minhash_signature("a b\nc", num_perm=8)
    assert _krel.minhash_signature("a b c", num_perm=8) != _krel.minhash_signature("a, b c", num_perm=8)
    assert _krel.minhash_signature("a b c", seed=-1) == _krel.minhash_signature("a b c", seed=2**64 - 1)
    assert _krel.minhash_signature(" ".join(["w"] * 1000), shingle_size=1025) == [2**64 - 1] * 128
    assert len(_krel.minhash_signature("x", num_perm=1024)) == 1024
    for kwargs, exc, message in [
        ({"num_perm": 0}, ValueError, "num_perm must be between 1 and 1024, not 0"),
        ({"num_perm": 1025}, ValueError, "num_perm must be between 1 and 1024, not 1025"),
        ({"num_perm": True}, TypeError, "num_perm must be an int, not bool"),
        ({"shingle_size": 0}, ValueError, "shingle_size must be at least 1, not 0"),
    ]:
        with pytest.raises(exc) as info:
            _krel.minhash_signature("a", **kwargs)
        assert str(info.value) == message


def test_simhash_and_shingles():
    assert _krel.simhash64("b  a") == _krel.simhash64("a b")
    assert _krel.simhash64("A") != _krel.simhash64("a")
    assert _krel.simhash64("") == 0 and _krel.simhash128(" \n") == 0
    assert _krel.simhash_distance(0, 2**64 - 1) == 64
    assert _krel.simhash_distance(2**64, 2**128 - 1) == 127
    with pytest.raises(ValueError, match="same width"):
        _krel.simhash_distance(1, 2**64)
    with pytest.raises(ValueError, match="^a must be a non-negative int: simhash fingerprints are unsigned$"):
        _krel.simhash_distance(-1, 0)
    with pytest.raises(OverflowError):
        _krel.simhash_distance(0, 2**128)
    with pytest.raises(TypeError):
        _krel.simhash_distance(True, 0)
    assert _krel.shingle_jaccard("a b", "c d") == 1.0
    assert _krel.shingle_jaccard("a b c", "") == 0.0
    assert _krel.shingle_jaccard("A b C d", "a B c e") == pytest.approx(1 / 3)
    assert _krel.shingle_dice("a b c d", "a b c e") == pytest.approx(2 * 1 / 4)
    for w in (0, -2):
        with pytest.raises(ValueError, match=f"^width must be at least 1, not {w}$"):
            _krel.shingle_dice("a", "b", width=w)
    with pytest.raises(ValueError, match="^width 2000 over a stream .* use a smaller width$"):
        _krel.shingle_jaccard("a", " ".join(["w"] * 35554), width=2000)


def test_dedup_methods_and_checks():
    assert _krel.dedup_near_dup([]) == {"kept": [], "dropped": [], "groups": []}
    texts = ["The quick brown fox jumps", "the QUICK brown fox jumps", "", " ", "lorem ipsum dolor sit amet"]
    for method in ("simhash", "shingle", "minhash"):
        r = _krel.dedup_near_dup(texts, method=method)
        assert r["kept"] == [0, 2, 4] and r["groups"] == [[0, 1], [2, 3], [4]]
    assert _krel.dedup_near_dup(["", "a b c"], threshold=0.0, method="shingle")["kept"] == [0]
    with pytest.raises(ValueError, match=r"^threshold must be in \[0\.0, 1\.0\]: 1\.5$"):
        _krel.dedup_near_dup(["a"], threshold=1.5)
    with pytest.raises(ValueError, match='^unrecognized method "SimHash"; valid choices are: simhash, shingle, minhash$'):
        _krel.dedup_near_dup(["a"], method="SimHash")
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        _krel.dedup_near_dup("abc")


def test_lsh_shapes_and_signature_reading():
    assert _krel.lsh_candidates([], bands=2, rows=2) == {"pairs": []}
    sigs = [[1, 2, 3, 4], [1, 2, 9, 9], [1, 2, 7, 7]]
    assert _krel.lsh_candidates(sigs, bands=2, rows=2) == {"pairs": [(0, 1), (0, 2), (1, 2)]}
    assert _krel.lsh_candidates([[1, 2, 3, 4], [3, 4, 1, 2]], bands=2, rows=2) == {"pairs": []}
    assert abs(_krel.lsh_threshold(bands=16, rows=8) - 2 ** -0.5) < 1e-12
    assert _krel.lsh_probability(0.0, bands=16, rows=8) == 0.0
    assert _krel.lsh_probability(1.0, bands=16, rows=8) == 1.0
    assert _krel.lsh_probability(0.8, bands=16, rows=8) == pytest.approx(0.947, abs=1e-3)
    for call, exc, message in [
        (lambda: _krel.lsh_threshold(bands=0, rows=0), ValueError, "bands must be at least 1, not 0"),
        (lambda: _krel.lsh_probability(float("nan"), bands=1, rows=1), ValueError, "s must be in [0.0, 1.0]"),
        (lambda: _krel.lsh_candidates([[1] * 7], bands=2, rows=4), ValueError,
         "signatures[0] has 7 rows, expected bands * rows = 8: every signature must have exactly bands * rows elements"),
        (lambda: _krel.lsh_candidates([[-1]], bands=1, rows=1), ValueError,
         "signatures[0] elements must be non-negative ints: MinHash values are unsigned"),
        (lambda: _krel.lsh_candidates([[2**64]], bands=1, rows=1), OverflowError,
         "signatures[0] element 18446744073709551616 is too large for a u64 MinHash value (max 2**64 - 1)"),
        (lambda: _krel.lsh_candidates([[True]], bands=1, rows=1), TypeError, "signatures[0] elements must be ints, not bool"),
        (lambda: _krel.lsh_candidates([[1.0]], bands=1, rows=1), TypeError, "signatures[0] elements must be ints, not float"),
        (lambda: _krel.lsh_candidates("ab", bands=1, rows=1), TypeError, "signatures must be a sequence of int sequences, not str"),
        (lambda: _krel.lsh_candidates([1], bands=1, rows=1), TypeError, "signatures[0] must be a sequence of ints, not int"),
        (lambda: _krel.lsh_candidates([], bands=2**16, rows=2**16), ValueError,
         "bands * rows = 65536 * 65536 overflows the signature length contract; use a shape whose product fits a signature"),
        # Every element is read before any length is compared.
        (lambda: _krel.lsh_candidates([[1], [1, -1]], bands=2, rows=1), ValueError,
         "signatures[1] elements must be non-negative ints: MinHash values are unsigned"),
    ]:
        with pytest.raises(exc) as info:
            call()
        assert str(info.value) == message


class Index:
    def __index__(self):
        return 3


def test_lsh_reads_index_elements_and_refuses_unbounded_pair_sets():
    assert _krel.lsh_candidates([(Index(),), [3]], bands=1, rows=1) == {"pairs": [(0, 1)]}
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    with pytest.raises(ValueError) as info:
        _krel.lsh_candidates([[1] * 8 for _ in range(20000)], bands=2, rows=4)
    assert str(info.value) == ("lsh_candidates found more than 16777216 candidate pairs: refusing an unbounded "
                               "result (use more rows per band)")
    assert resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before < 64 * 1024  # KiB


# ---- grounding --------------------------------------------------------------------

def test_grounding_offsets_are_code_points():
    text = "Café au lait. 東京は大きい都市です。 Emoji \U0001F600 here, e\u0301te\u0301!"
    for query in ("cafe", "東京", "emoji here", "ÉTÉ"):
        for span in _krel.ground_sentences(text, query)["sentences"]:
            assert text[span["start"]:span["end"]] == span["text"]
        for span in _krel.highlight(query, text, max_chars=20)["snippets"]:
            assert text[span["start"]:span["end"]] == span["text"]
    assert _krel.ground_sentences("", "x") == {"sentences": [], "score": 0.0}
    spans = _krel.ground_sentences("Hi. \n\n,,, Yo.", "")["sentences"]
    assert len(spans) > 1 and all(s["score"] == 0.0 for s in spans)
    assert "".join(s["text"] for s in spans) == "Hi. \n\n,,, Yo."
    # Case and composition do not matter.
    assert _krel.ground_sentences("e\u0301te\u0301 chaud", "ÉTÉ CHAUD")["score"] == pytest.approx(1.0)
    assert _krel.highlight("zzz", "abc def")["snippets"] == []
    assert _krel.highlight("abc", "abc def", max_snippets=0) == {"snippets": [], "score": 0.0}
    long_word = "x" * 50
    snips = _krel.highlight(long_word, f"{long_word} y", max_chars=10)["snippets"]
    assert [s["text"] for s in snips] == [long_word]
    for fn, args in ((_krel.ground_sentences, ("a", "a")), (_krel.highlight, ("a", "a"))):
        with pytest.raises(ValueError, match="^max_chars must be positive$"):
            fn(*args, max_chars=0)
        with pytest.raises(OverflowError):
            fn(*args, max_chars=-1)


def test_highlight_snippets_never_overlap():
    text = " ".join(f"Sentence {i} talks about cats and dogs." for i in range(40))
    r = _krel.highlight("cats dogs", text, max_snippets=5, max_chars=60)
    spans = [(s["start"], s["end"]) for s in r["snippets"]]
    assert spans == sorted(spans) and 1 <= len(spans) <= 5
    assert all(a[1] <= b[0] for a, b in zip(spans, spans[1:]))


def test_is_grounded_and_coverage():
    for fuzzy in (False, True):
        assert _krel.is_grounded("", "anything", fuzzy=fuzzy) is True
        assert _krel.is_grounded("", "", fuzzy=fuzzy) is True
    assert _krel.is_grounded("x", "") is False
    assert _krel.is_grounded("x", "", fuzzy=True) is False
    assert _krel.is_grounded("x", "", fuzzy=True, threshold=0.0) is True
    assert _krel.is_grounded("the quick brown fox", "a quick brown fax jumps", fuzzy=True, threshold=1.0) is False
    # A claim matching only the source's tail scores M / L: missing code points count as mismatches.
    assert _krel.is_grounded("abcdef", "xyzabcd", fuzzy=True, threshold=4 / 6) is True
    assert _krel.is_grounded("abcdef", "xyzabcd", fuzzy=True, threshold=4.01 / 6) is False
    source = "lorem ipsum " * 300 + "the committee approved the budget on monday" + " dolor sit" * 300
    assert _krel.is_grounded("the comittee aproved the budget on monday", source, fuzzy=True) is True
    assert _krel.is_grounded("entirely different claim words here", source, fuzzy=True) is False
    # The exact test stays linear on a hostile pair.
    assert _krel.is_grounded("a" * 100_000 + "b", "a" * 2_000_000) is False
    with pytest.raises(ValueError, match=r"^threshold must be in \[0\.0, 1\.0\]$"):
        _krel.is_grounded("a", "b", threshold=1.5, deadline_ms=5)
    with pytest.raises(TypeError):
        _krel.is_grounded("a", "b", fuzzy=1)
    assert _krel.is_grounded("a", "b", threshold=1) is False
    assert _krel.grounding_coverage("the cat sat", "the cat sat") == pytest.approx(1.0, abs=1e-9)
    assert _krel.grounding_coverage("", "x") == 0.0
    assert _krel.grounding_coverage(",,", "x") == 0.0
    assert _krel.grounding_coverage("a b", "c d") == 0.0
    assert _krel.grounding_coverage("a b c d", "a b") != _krel.grounding_coverage("a b", "a b c d")


# ---- encoding detection ------------------------------------------------------------

def test_detect_encoding_answers_are_python_codecs():
    rng = random.Random(99)
    seen = set()
    for _ in range(10000):
        raw = bytes(rng.randrange(256) for _ in range(rng.randint(0, 64)))
        name = _krel.detect_encoding(raw, tld=rng.choice([None, "jp", "ru", "cn", "", "x.y"]))
        seen.add(name)
        codecs.lookup(name)
        assert name not in ("UTF-8", "ISO-8859-8-I", "windows-874")
    assert len(seen) > 3
    assert _krel.detect_encoding("héllo".encode()) != "UTF-8"
    assert _krel.detect_encoding(b"") == _krel.detect_encoding(b"plain ascii") == "windows-1252"
    with pytest.raises(TypeError):
        _krel.detect_encoding(bytearray(b"x"))
    with pytest.raises(TypeError):
        _krel.detect_encoding(b"x", tld=3)


def grounded_oracle(claim, source, threshold):
    """The windowed fuzzy scan, written out plainly (LCS in place of the diff)."""
    if not claim or claim in source:
        return True
    L, N = len(claim), len(source)
    S = max(1, L // 2)
    if N == 0:
        c = 0.0
    elif N < L:
        c = 2 * lcs(claim, source) / (L + N)
    else:
        store = []
        c0 = 2 * lcs(claim, source[:L]) / (2 * L)
        if c0 >= 0.5:
            store.append((c0, 0))
        c = max(c0, 0.0)
        start = 0
        while c < threshold and start + L < N:
            start += S
            window = source[start:start + L]
            score = lcs(claim, window) / L
            if score >= 0.5 and not any(source[k:k + L] == window for _, k in store):
                if len(store) < 64:
                    store.append((score, start))
                else:
                    w = min(range(len(store)), key=lambda i: (store[i][0], store[i][1]))
                    if (score, start) > store[w]:
                        store[w] = (score, start)
            c = max(c, score)
            if c >= threshold or len(window) < L:
                break
        if c < threshold:
            F, H = max(1, L // 16), L // 2
            for score, k in sorted(store, key=lambda x: (-x[0], x[1])):
                if c >= threshold:
                    break
                lo, hi = max(0, k - H), min(N - L, k + H)
                p = lo
                while lo <= hi:
                    c = max(c, lcs(claim, source[p:p + L]) / L)
                    if c >= threshold or p == hi:
                        break
                    p = min(p + F, hi)
    return threshold <= min(max(c, 0.0), 1.0)


def test_fuzzy_grounding_follows_the_windowed_scan():
    rng = random.Random(77)
    for _ in range(1500):
        claim = "".join(rng.choice("abcd ") for _ in range(rng.randint(1, 14)))
        source = "".join(rng.choice("abcde ") for _ in range(rng.randint(0, 60)))
        threshold = rng.choice([0.0, 0.5, 0.6, 0.75, 0.85, 0.9, 1.0])
        assert _krel.is_grounded(claim, source, fuzzy=True, threshold=threshold) == \
            grounded_oracle(claim, source, threshold), (claim, source, threshold)
