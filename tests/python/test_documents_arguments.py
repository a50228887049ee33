import os
import pathlib

import pytest

import _krel_documents as D

MISSING = "missing required argument — pass path (a file path) or data (the document bytes)"


@pytest.mark.parametrize("fn", ["to_markdown", "to_text", "pdf_extract", "pdf_classify", "pdf_link_uris",
                                "pdf_page_count"])
def test_source_rule_names_the_function(fn):
    f = getattr(D, fn)
    with pytest.raises(TypeError) as e:
        f()
    assert e.value.args == (f"{fn}: {MISSING}",)
    with pytest.raises(TypeError) as e:
        f(path=None, data=None)
    assert e.value.args == (f"{fn}: {MISSING}",)
    with pytest.raises(ValueError) as e:
        f(path=1, data=2)
    assert e.value.args == (f"{fn}: pass either path or data, not both",)


def _refusal(call):
    with pytest.raises(Exception) as e:
        call()
    return type(e.value), e.value.args[0] if e.value.args else None


@pytest.mark.parametrize("kwargs, exc, message", [
    (dict(data=bytearray(b"x")), TypeError, "data must be bytes (the document's content), not bytearray"),
    (dict(data=memoryview(b"x")), TypeError, "data must be bytes (the document's content), not memoryview"),
    (dict(path=b"/tmp/x"), TypeError, "path must be a str or os.PathLike, not b'/tmp/x'"),
    (dict(path=3), TypeError, "path must be a str or os.PathLike, not 3"),
    (dict(path="a\0b"), ValueError, "path must be a valid filesystem path (no embedded null byte), not 'a\\x00b'"),
    (dict(path="\udc80"), ValueError, "path must be valid Unicode (no lone surrogates), not '\\udc80'"),
    (dict(data=b"x", format=3), TypeError,
     "format must be a format-name string like \"pdf\" (or None to sniff it from the content), not 3"),
    (dict(data=b"x", format="\ud800"), ValueError, "format must be valid Unicode (no lone surrogates), not '\\ud800'"),
    (dict(data=b"x", backend="Auto"), ValueError, "backend must be one of ('auto', 'kolim', 'dovrel'), not \"Auto\""),
    (dict(data=b"x", backend=""), ValueError, "backend must be one of ('auto', 'kolim', 'dovrel'), not \"\""),
    (dict(data=b"x", backend="a\"b\\\t\x01"), ValueError,
     "backend must be one of ('auto', 'kolim', 'dovrel'), not \"a\\\"b\\\\\\t\\u{1}\""),
    (dict(data=b"x", backend=1), TypeError, "backend must be one of ('auto', 'kolim', 'dovrel'), not 1"),
    (dict(data=b"x", pages=True), TypeError, "booleans are not page indices: pages= takes 0-based ints"),
    (dict(data=b"x", pages=[False]), TypeError, "booleans are not page indices: pages= takes 0-based ints"),
    (dict(data=b"x", pages=1.0), TypeError,
     "pages must be an int (one 0-based page), a list of ints, or a (start, stop) tuple, not 1.0"),
    (dict(data=b"x", pages=-1), ValueError, "page indices are 0-based and cannot be negative, not -1"),
    (dict(data=b"x", pages=[0, -1]), ValueError, "page indices are 0-based and cannot be negative, not -1"),
    (dict(data=b"x", pages=["1"]), TypeError, "pages= indices must be ints, not '1'"),
    (dict(data=b"x", pages=2**70), ValueError, f"page index {2**70} is too large"),
    (dict(data=b"x", pages=[2**70]), ValueError, f"page index {2**70} is too large"),
    (dict(data=b"x", pages=(3, 3)), ValueError,
     "the pages= range (3, 3) selects no pages (ranges are half-open, indices 0-based: (1, 3) is the second and "
     "third pages)"),
    (dict(data=b"x", pages=(4, 1)), ValueError,
     "the pages= range (4, 1) selects no pages (ranges are half-open, indices 0-based: (1, 3) is the second and "
     "third pages)"),
    (dict(data=b"x", pages=(0, 8388608)), ValueError,
     "the pages= range (0, 8388608) cannot name a page: page index 8388608 is beyond what any PDF can carry (every "
     "page is an object with a cross-reference entry, and the implementation limit is 8388607 entries), so the "
     "range is refused before it can be built"),
    (dict(data=b"x", pages=(1, 2, 3)), ValueError,
     "a pages= tuple is a (start, stop) range: pass a list for an explicit page set"),
    (dict(data=b"x", pages=[]), ValueError, "pages= selected no pages: pass None for the whole document"),
    (dict(data=b"x", password=b"pw"), TypeError, "password must be a str (the PDF's password), not bytes"),
    (dict(data=b"x", password="\udc80"), ValueError,
     "password must be valid Unicode (no lone surrogates), not a str carrying them"),
    (dict(data=b"x", max_bytes=0), ValueError,
     "max_bytes must be positive (the input ceiling in bytes, binding on every lane when explicit), not 0"),
    (dict(data=b"x", max_bytes=-5), ValueError,
     "max_bytes must be positive (the input ceiling in bytes, binding on every lane when explicit), not -5"),
    (dict(data=b"x", max_bytes=True), TypeError,
     "max_bytes must be an int (the input ceiling in bytes, binding on every lane when explicit), not a bool"),
    (dict(data=b"x", max_bytes=2**63), ValueError, f"max_bytes {2**63} is too large"),
    (dict(data=b"x", max_bytes="5"), TypeError,
     "max_bytes must be an int (the input ceiling in bytes, binding on every lane when explicit), not '5'"),
])
def test_argument_refusals(kwargs, exc, message):
    assert _refusal(lambda: D.to_markdown(**kwargs)) == (exc, message)


def test_checks_run_in_order_before_the_input_is_touched():
    # a bad path is reported before a bad backend; nothing is read
    assert _refusal(lambda: D.to_markdown(path=3, backend=1))[0] is TypeError
    assert _refusal(lambda: D.to_markdown(path="/nonexistent", pages=[]))[1] == \
        "pages= selected no pages: pass None for the whole document"
    # a range at the limit passes the argument checks (and fails later, on the missing file)
    with pytest.raises(FileNotFoundError):
        D.to_markdown(path="/nonexistent", pages=(0, 8388607), max_bytes=2**63 - 1)


DOVREL = ("backend \"dovrel\" cannot serve {}: dovrel's PDF surface is whole-document conversion only — "
          "to_markdown/to_text with backend=\"dovrel\" (NeedsOcrError is that lane's scanned-page signal); use "
          "backend='auto' or 'kolim' here")


@pytest.mark.parametrize("fn, capability", [
    ("pdf_extract", "the per-page text probe (the OCR-routing signal)"),
    ("pdf_classify", "per-page classification (its only per-page knowledge is the binary needs-OCR refusal)"),
    ("pdf_link_uris", "the /Annots link walk (it has no annotation surface)"),
    ("pdf_page_count", "the page tree (a count its reader never returns on success)"),
])
def test_pdf_functions_refuse_dovrel_before_the_budget_and_the_file(fn, capability):
    f = getattr(D, fn)
    assert _refusal(lambda: f(path="/nonexistent", backend="dovrel", max_bytes=0)) == \
        (ValueError, DOVREL.format(capability))
    # password is checked before the backend
    assert _refusal(lambda: f(data=b"x", password=1, backend="dovrel"))[0] is TypeError


def test_binding_errors():
    with pytest.raises(TypeError, match="unexpected keyword argument 'pathh'"):
        D.to_markdown(pathh="x")
    with pytest.raises(TypeError, match=r"to_markdown\(\) takes from 0 to 7 positional arguments but 8 were given"):
        D.to_markdown(*range(8))
    with pytest.raises(TypeError, match="multiple values for argument 'path'"):
        D.to_markdown("x", path="y")
    with pytest.raises(TypeError, match=r"sniff\(\) missing 1 required positional argument: 'data'"):
        D.sniff()


def test_positional_format_and_path_like(tmp_path):
    p = tmp_path / "table.bin"
    p.write_bytes(b"a,b\n1,2\n")
    # ("path", None, "pdf") passes pdf as format: the PDF lane answers
    assert _refusal(lambda: D.to_markdown(str(p), None, "pdf")) == (ValueError, "Invalid cross-reference table")
    # a path object gives the same answer as its str
    assert D.to_markdown(p) == D.to_markdown(str(p)) == ("csv", "| a | b |\n| --- | --- |\n| 1 | 2 |\n")
    assert D.to_text(pathlib.PurePosixPath(str(p))) == D.to_text(str(p))


class FsPath:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        if isinstance(self.value, Exception):
            raise self.value
        return self.value

    def __repr__(self):
        return f"FsPath({self.value!r})"


@pytest.mark.parametrize("value", [3, None, b"/tmp/x", 2.5])
def test_path_protocol_answer_that_is_not_a_str(value):
    # The refusal names the object passed, not what its method returned.
    assert _refusal(lambda: D.to_markdown(FsPath(value))) == \
        (TypeError, f"path must be a str or os.PathLike, not FsPath({value!r})")
    assert _refusal(lambda: D.pdf_page_count(path=FsPath(value))) == \
        (TypeError, f"path must be a str or os.PathLike, not FsPath({value!r})")


def test_path_protocol_method_failure_travels_on_and_str_answers_are_checked():
    with pytest.raises(KeyError):
        D.to_markdown(FsPath(KeyError("inside __fspath__")))
    assert _refusal(lambda: D.to_markdown(FsPath("a\0b"))) == \
        (ValueError, "path must be a valid filesystem path (no embedded null byte), not 'a\\x00b'")
    with pytest.raises(FileNotFoundError):
        D.to_markdown(FsPath("/nonexistent/x.pdf"))
