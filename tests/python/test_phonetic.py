"""Phonetic codes: soundex, refined_soundex, metaphone, double_metaphone,
nysiis, daitch_mokotoff."""
import pathlib
import random
import string
import threading

import pytest

import _krel

ORACLE = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "phonetic" / "oracle.tsv"
STRING_CODES = ["soundex", "refined_soundex", "metaphone", "nysiis"]
ALL = STRING_CODES + ["double_metaphone", "daitch_mokotoff"]


def test_known_codes():
    assert _krel.soundex("Robert") == _krel.soundex("Rupert") == "R163"
    assert _krel.soundex("Ashcraft") == "A261"  # H between two letters of one code
    assert _krel.nysiis("Washington") == "WASANG"
    assert _krel.metaphone("jumped") == "JMPT"
    assert _krel.double_metaphone("jumped") == ("JMPT", "AMPT")
    assert _krel.daitch_mokotoff("Peters") == ["734000", "739400"]
    assert _krel.refined_soundex("Robert") == "R901096"


@pytest.mark.parametrize("text", ["", "123 äöü", "   ", "Ω", "\U0001F600"])
def test_text_without_ascii_letters(text):
    for name in STRING_CODES:
        assert getattr(_krel, name)(text) == ""
    assert _krel.double_metaphone(text) == ("", "")
    assert _krel.daitch_mokotoff(text) == ["000000"]


def test_only_ascii_letters_count_and_case_does_not_matter():
    # Accented letters vanish rather than being read as their base letter.
    assert _krel.refined_soundex("Müller") == _krel.refined_soundex("Mller") != _krel.refined_soundex("Muller")
    assert _krel.nysiis("O'Brien-Smith 2nd") == _krel.nysiis("OBrienSmithnd")
    for name in ALL:
        fn = getattr(_krel, name)
        for word in ("Schwarzenegger", "McLaughlin", "tchaikovsky", "Peters"):
            assert fn(word.lower()) == fn(word.upper()) == fn(word)


def test_result_shapes():
    assert type(_krel.double_metaphone("Smith")) is tuple
    assert type(_krel.daitch_mokotoff("Smith")) is list
    assert all(type(getattr(_krel, n)("Smith")) is str for n in STRING_CODES)


@pytest.mark.parametrize("name", ALL)
def test_argument_errors(name):
    fn = getattr(_krel, name)
    with pytest.raises(TypeError, match="'bytes' object is not an instance of 'str'") as err:
        fn(b"x")
    assert err.value.__notes__ == ["while processing 'text'"]
    with pytest.raises(UnicodeEncodeError):
        fn("a\udc80b")
    assert fn(text="Smith") == fn("Smith")


def test_reference_table_agrees_everywhere():
    rows = 0
    for line in ORACLE.read_text(encoding="utf-8").split("\n"):
        if not line or line.startswith("#"):
            continue
        name, sx, refined, meta, primary, alternate, ny, dm = line.split("\t")
        assert _krel.soundex(name) == sx, name
        assert _krel.refined_soundex(name) == refined, name
        assert _krel.metaphone(name) == meta, name
        assert _krel.double_metaphone(name) == (primary, alternate), name
        assert _krel.nysiis(name) == ny, name
        assert _krel.daitch_mokotoff(name) == dm.split("|"), name
        rows += 1
    assert rows > 400


def test_ten_megabytes_of_letters_stay_linear():
    rng = random.Random(15)
    text = "".join(rng.choices(string.ascii_letters, k=10_000_000))
    for name in ALL:
        result = {}
        worker = threading.Thread(target=lambda: result.setdefault("v", getattr(_krel, name)(text)), daemon=True)
        worker.start()
        worker.join(10)
        assert not worker.is_alive(), f"{name} did not finish within 10 s"
    assert len(_krel.refined_soundex(text)) <= 10_000_001
