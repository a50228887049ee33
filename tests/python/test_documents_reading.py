import os
import threading
import time

import pytest

import _krel_documents as D

NOT_BUILT = "unsupported format \"{}\": the {} engine lane is not built into this release"


def test_sniff():
    assert D.sniff(b"a,b,c\n1,2,3\n") == "csv"
    assert D.sniff(b"\xef\xbb\xbf\n\n<!DOCTYPE HTML><p>") == "html"
    assert D.sniff(b"%PDF-1.7\n") == "pdf"
    assert D.sniff(b"{\\rtf1 x}") == "rtf"
    assert D.sniff(b"") is None
    assert D.sniff(b"a,b\nc;d\n") is None
    assert D.sniff(b"plain prose") is None
    with pytest.raises(TypeError) as e:
        D.sniff(None)
    assert e.value.args == ("data must be bytes (the content to sniff), not NoneType",)
    with pytest.raises(TypeError):
        D.sniff(bytearray(b"x"))


def test_resolution_messages():
    with pytest.raises(ValueError) as e:
        D.to_markdown(data=b"hello world")
    assert e.value.args == ("unrecognized content and no name to consult: pass format= (or sniff(data) first)",)
    with pytest.raises(ValueError) as e:
        D.to_markdown(data=b"hello", format="dotx")
    assert e.value.args == ('unknown format name "dotx"',)


def test_unsupported_backend_pairs():
    with pytest.raises(ValueError) as e:
        D.to_markdown(data=b"<html><p>x</p></html>", backend="kolim", pages=[0])
    assert e.value.args == ("backend \"kolim\" cannot read format \"html\": use backend='auto'",)
    with pytest.raises(ValueError) as e:
        D.to_text(data=b"a,b\n1,2\n", backend="kolim")
    assert e.value.args == ("backend \"kolim\" cannot read format \"csv\": use backend='auto'",)


@pytest.mark.parametrize("kwargs, name, engine", [
    (dict(data=b"x", format="docx", backend="kolim"), "docx", "office_kolim"),
])
def test_lanes_not_built_refuse_with_the_format(kwargs, name, engine):
    for fn in (D.to_markdown, D.to_text):
        with pytest.raises(ValueError) as e:
            fn(**kwargs)
        assert e.value.args == (NOT_BUILT.format(name, engine),)


def test_pdf_lane_refuses_a_bare_header_as_no_document():
    for fn in (D.to_markdown, D.to_text, D.pdf_page_count, D.pdf_extract, D.pdf_classify):
        with pytest.raises(ValueError) as e:
            fn(data=b"%PDF-1.4\n")
        assert e.value.args == ("Invalid cross-reference table",), fn.__name__


def test_explicit_budget_on_data():
    with pytest.raises(ValueError) as e:
        D.to_markdown(data=b"0123456789", max_bytes=9)
    assert e.value.args[0].startswith("the document is 10 bytes and the input ceiling is 9 bytes (an explicit "
                                      "max_bytes is binding on every engine lane")
    assert e.value.args[0].endswith("): split the file, or pass a larger max_bytes")
    # exactly at the budget passes the read (and reaches resolution)
    with pytest.raises(ValueError, match="unrecognized content"):
        D.to_markdown(data=b"0123456789", max_bytes=10)
    # the PDF-only road applies the same ceiling
    with pytest.raises(ValueError, match="^the document is 10 bytes and the input ceiling is 9 bytes"):
        D.pdf_page_count(data=b"%PDF-12345", max_bytes=9)


def test_large_csv_path_refused_at_the_default_ceiling(tmp_path):
    p = tmp_path / "big.csv"
    # Blank lines after one record: past the ceiling, yet cheap to convert.
    with open(p, "wb") as f:
        f.write(b"a,b,c\n")
        f.write(b"\n" * (40 << 20))
    with pytest.raises(ValueError) as e:
        D.to_markdown(path=str(p))
    assert e.value.args == ("the document exceeds the 32.0 MiB default read ceiling: pass an explicit max_bytes to "
                            "raise it",)
    with pytest.raises(ValueError) as e:
        D.to_markdown(path=str(p), max_bytes=1 << 20)
    assert e.value.args[0].startswith("the document is 40.0 MiB and the input ceiling is 1.0 MiB")
    # a budget above the size lets the read through to the lane
    assert D.to_markdown(path=str(p), max_bytes=64 << 20) == ("csv", "|  |  |  |\n| --- | --- | --- |\n| a | b | c |\n")


def test_file_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        D.to_markdown(path=str(tmp_path / "missing.pdf"))
    assert e.value.args == ("No such file or directory (os error 2)",)
    assert e.value.errno is None and e.value.filename is None
    with pytest.raises(FileNotFoundError):
        D.pdf_page_count(path=str(tmp_path / "missing.pdf"), max_bytes=5)
    with pytest.raises(IsADirectoryError):
        D.to_markdown(path=str(tmp_path))
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    with pytest.raises(ValueError) as e:
        D.to_markdown(path=str(fifo))
    assert e.value.args == (f"path must name a regular file (the document's bytes), not a FIFO: {fifo}",)


def test_lock_is_released_while_reading(tmp_path):
    # A sparse 400 MiB PDF reads for a while; another Python thread must run meanwhile.
    p = tmp_path / "big.pdf"
    with open(p, "wb") as f:
        f.write(b"%PDF-1.7\n")
        f.truncate(400 << 20)
    counter = [0]
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            counter[0] += 1

    t = threading.Thread(target=spin)
    t.start()
    time.sleep(0.05)
    try:
        before = counter[0]
        start = time.perf_counter()
        # All zeros after the header: no document to count.
        with pytest.raises(ValueError):
            D.pdf_page_count(path=str(p))
        elapsed = time.perf_counter() - start
        during = counter[0] - before
    finally:
        stop.set()
        t.join()
    # with the lock held for the whole call the spinner could not have advanced
    assert during > 1000, (during, elapsed)


def test_data_pdf_meets_the_backstop_like_a_path():
    big = b"%PDF-1.7\n" + bytes(512 << 20)
    message = "the document exceeds the 512.0 MiB default read ceiling: pass an explicit max_bytes to raise it"
    with pytest.raises(ValueError) as e:
        D.pdf_page_count(data=big)
    assert e.value.args == (message,)
    with pytest.raises(ValueError) as e:
        D.to_markdown(data=big)
    assert e.value.args == (message,)
    del big


@pytest.mark.parametrize("kwargs, name", [
    (dict(data=b"%PDF-1.7\n", backend="dovrel"), "pdf"),
])
def test_multi_format_lane_without_readers_refuses_with_the_format(kwargs, name):
    for fn in (D.to_markdown, D.to_text):
        with pytest.raises(ValueError) as e:
            fn(**kwargs)
        assert type(e.value) is ValueError
        assert e.value.args == (NOT_BUILT.format(name, "dovrel"),)


# Result texts reach Python whole whatever they hold: short and long, ASCII,
# Latin-1, other BMP characters (U+FEFF inside included), astral ones.
@pytest.mark.parametrize("text", [
    "plain words",
    "abc " * 100 + "plain",
    "caf\u00e9 \u00ff",
    "abc " * 100 + "caf\u00e9 \u00ff",
    "abc " * 100 + "\u2019quoted\u2019 \u0100 \ufeffmid \ud7ff \ue000 \uffff",
    "abc " * 100 + "\U0001F600 \U00010000 \U0010FFFD end",
    "\U0001F600" * 300,
])
def test_result_texts_keep_every_character(text):
    html = ("<html><body><p>" + text + "</p></body></html>").encode()
    assert D.to_text(data=html, format="html") == ("html", text + "\n")


# Texts of one thread share the conversion's buffer: a shorter text after a
# longer one must not keep the longer one's tail, nor a longer one its head.
def test_result_texts_in_turn_keep_only_their_own_characters():
    # The longest passes the size up to which the buffer is kept.
    texts = ["x" * 3000 + "\u2019" + "y" * 500, "abc " * 100 + "\U0001F600", "\u00e9" * 700,
             "z" * 5000 + "\u0100", "w" * (1 << 20) + "\u2019", "abc " * 80 + "\u00e9 end"]
    for text in texts + texts[::-1]:
        html = ("<html><body><p>" + text + "</p></body></html>").encode()
        assert D.to_text(data=html, format="html") == ("html", text + "\n")
