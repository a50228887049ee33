import os
import random
import shutil
import subprocess
import time

import pytest

import _krel_documents as kd

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "fixtures", "office")
CORPUS = os.path.join(os.path.dirname(__file__), "..", "..", "fuzz", "csv_reader_corpus")


@pytest.mark.parametrize("kwargs, expected", [
    (dict(data=b"Name,Age\nAnn,31\nBob,45\n"), "| Name | Age |\n| --- | --- |\n| Ann | 31 |\n| Bob | 45 |\n"),
    (dict(data=b"caf\xe9,x\ny,z\n", format="csv"), "| caf\u00e9 | x |\n| --- | --- |\n| y | z |\n"),
    (dict(data=b"a;b;c\na;b;c\na;b;c\n"),
     "|  |  |  |\n| --- | --- | --- |\n| a | b | c |\n| a | b | c |\n| a | b | c |\n"),
    (dict(data=b"\xff\xfe" + "Name\tAge\r\nAnn\t31\r\n".encode("utf-16-le"), format="csv"),
     "| Name | Age |\n| --- | --- |\n| Ann | 31 |\n"),
    # The front's content signature counts delimiters without regard to
    # quotes, so a quoted comma needs the format named.
    (dict(data=b'id,note\n1,"a, ""b"""\n\n2,c\n', format="csv"),
     '| id | note |\n| --- | --- |\n| 1 | a, "b" |\n| 2 | c |\n'),
    (dict(data=b"", format="csv"), ""),
])
def test_csv_converts_to_one_table(kwargs, expected):
    assert kd.to_markdown(**kwargs) == ("csv", expected)


def test_csv_as_text():
    assert kd.to_text(data=b"Name,Age\nAnn,31\nBob,45\n") == ("csv", "Name | Age\nAnn | 31\nBob | 45\n")
    with pytest.raises(ValueError, match="^unrecognized content"):
        kd.to_markdown(data=b'id,note\n1,"a, ""b"""\n\n2,c\n')


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        at = rng.randint(0, len(data))
        choice = rng.randint(0, 5)
        if choice == 0 and data:
            data[min(at, len(data) - 1)] ^= 1 << rng.randint(0, 7)
        elif choice == 1:
            data[at:at] = rng.choice([b'"', b'""', b"\0", b"\r", b"\xff", b"\xc3", b"\xed\xa0\x80", b";", b"\t"])
        elif choice == 2:
            del data[at:at + rng.randint(1, 16)]
        elif choice == 3:
            data[at:at] = data[at:at + rng.randint(1, 64)]
        else:
            data[at:at] = bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 8)))
    return bytes(data)


def random_csv(rng):
    alphabet = [b"a", b"1", b",", b";", b"\t", b"|", b'"', b"\n", b"\r", b"\r\n", b" ", b"\xe9", b"\xc3\xa9", b"\0"]
    return b"".join(rng.choice(alphabet) for _ in range(rng.randint(0, 400)))


def check_converts(data):
    start = time.perf_counter()
    fmt, text = kd.to_markdown(data=data, format="csv")
    assert fmt == "csv" and isinstance(text, str)
    assert kd.to_text(data=data, format="csv")[0] == "csv"
    assert time.perf_counter() - start < 1.0


def test_random_and_mutated_csv_always_convert():
    rng = random.Random(54)
    seeds = [b"Name,Age\nAnn,31\n", b'id,note\n1,"a, ""b"""\n\n2,c\n', b"a;b;c\r\nd;e;f\r\n", b"x\ty\nz\tw\n"]
    for i in range(2000):
        data = random_csv(rng) if i % 2 else mutate(rng, rng.choice(seeds) * rng.randint(1, 20))
        check_converts(data)


def test_fuzz_seeds_convert():
    for name in sorted(os.listdir(CORPUS)):
        with open(os.path.join(CORPUS, name), "rb") as f:
            check_converts(f.read())


@pytest.mark.skipif(shutil.which("xls2csv") is None, reason="needs xls2csv (Debian package catdoc)")
def test_csv_written_from_real_workbooks_converts():
    names = sorted(n for n in os.listdir(FIXTURES) if n.lower().endswith(".xls"))
    assert names
    converted = 0
    for name in names:
        try:
            out = subprocess.run(["xls2csv", os.path.join(FIXTURES, name)], capture_output=True, timeout=20).stdout
        except subprocess.TimeoutExpired:
            continue
        check_converts(out)
        converted += bool(out)
    assert converted > len(names) // 2
