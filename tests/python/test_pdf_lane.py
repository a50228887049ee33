"""The PDF lane's pre-open audit, seen from Python."""
import zlib
from concurrent.futures import ThreadPoolExecutor

import pytest

import _krel_documents as D

NESTING = (
    "Invalid PDF: the document nests arrays/dictionaries more than 100 levels deep: pdf_kolim 0.3.78's object "
    "parser has no depth cap (its ParserConfig::max_nesting is dead code; the parser cap lands upstream in 0.3.79, "
    "commit 68da2cf8) and would exhaust the native stack and kill the process, so the document is refused here, "
    "before parsing"
)


def filter_refusal(name):
    return (
        f"Invalid PDF: this document's object stream declares the {name} filter: this pre-scan inflates FlateDecode "
        "and unfiltered object streams only, because the engine behind it parses their contents with an uncapped "
        "recursive object parser and this scan must bound what reaches it: refused as malformed"
    )


def object_stream(dictionary, data):
    return b"%PDF-1.5\n1 0 obj\n<< " + dictionary + b" >>\nstream\n" + data + b"\nendstream\nendobj\n%%EOF\n"


DEEP = b"%PDF-1.4\n" + b"[" * 101 + b"]" * 101
A85 = object_stream(b"/Type /ObjStm /N 1 /First 4 /Filter /ASCII85Decode", b"<~87cURD]i,\"Ebo80~>")
DEEP_IN_OBJSTM = object_stream(b"/Type /Obj#53tm /N 1 /First 4 /Filter /FlateDecode",
                               zlib.compress(b"1 0 " + b"[" * 101 + b"]" * 101))


@pytest.mark.parametrize("data, message", [
    (DEEP, NESTING),
    (A85, filter_refusal("ASCII85Decode")),
    (DEEP_IN_OBJSTM, NESTING),
])
def test_audit_refuses_before_the_engine(data, message):
    for fn in (D.pdf_page_count, D.pdf_extract, D.pdf_classify, D.pdf_link_uris):
        with pytest.raises(ValueError) as e:
            fn(data=data)
        assert e.value.args == (message,), fn.__name__
    for fn in (D.to_markdown, D.to_text):
        with pytest.raises(ValueError) as e:
            fn(data=data, format="pdf")
        assert e.value.args == (message,)
    # a password does not get the document past the audit
    with pytest.raises(ValueError) as e:
        D.pdf_page_count(data=data, password="x")
    assert e.value.args == (message,)


def test_audit_passes_what_it_should():
    shallow = b"%PDF-1.4\n" + b"[" * 100 + b"]" * 100
    in_strings = b"%PDF-1.4\n(" + b"[" * 300 + b")"
    for data in (shallow, in_strings):
        with pytest.raises(ValueError) as e:
            D.pdf_page_count(data=data)
        assert not e.value.args[0].startswith("Invalid PDF: the document nests")


def test_calls_from_many_threads_each_get_their_own_worker():
    with ThreadPoolExecutor(8) as pool:
        futures = [pool.submit(D.pdf_page_count, data=DEEP) for _ in range(32)]
    for f in futures:
        with pytest.raises(ValueError) as e:
            f.result()
        assert e.value.args == (NESTING,)
