"""The PDF engine's document handle through its C exports: opening, state,
structured warnings, the character list and page sizes, called with ctypes
on the shared library."""
import ctypes
import json
import os

import pytest

import _krel_documents
from conftest import FIXTURES
from pdf_builders import classic

PDF = FIXTURES / "pdf"
PASSWORD_FIXTURE = PDF / "005-libreoffice-writer-password_libreoffice-writer-password.pdf"
TRIVIAL = PDF / "001-trivial_minimal-document.pdf"

lib = ctypes.CDLL(_krel_documents.__file__)
P, I, PI, PF = ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_float)
SIGNATURES = {
    "pdf_document_open": ([ctypes.c_char_p, PI], P),
    "PdfDocumentOpen": ([ctypes.c_char_p, PI], P),
    "pdf_document_open_from_bytes": ([ctypes.c_char_p, ctypes.c_size_t, PI], P),
    "pdf_document_open_with_password": ([ctypes.c_char_p, ctypes.c_char_p, PI], P),
    "pdf_document_free": ([P], None),
    "PdfDocumentFree": ([P], None),
    "pdf_document_is_encrypted": ([P], ctypes.c_bool),
    "pdf_document_structured_warnings": ([P, PI], P),
    "pdf_document_extract_chars": ([P, I, PI], P),
    "pdf_kolim_char_count": ([P], I),
    "pdf_kolim_char_get_char": ([P, I, PI], ctypes.c_uint32),
    "pdf_kolim_char_get_font_name": ([P, I, PI], P),
    "pdf_kolim_char_get_font_size": ([P, I, PI], ctypes.c_float),
    "pdf_kolim_char_get_bbox": ([P, I, PF, PF, PF, PF, PI], None),
    "pdf_kolim_char_list_free": ([P], None),
    "pdf_page_get_width": ([P, I, PI], ctypes.c_float),
    "pdf_page_get_height": ([P, I, PI], ctypes.c_float),
    "free_string": ([P], None),
    "FreeString": ([P], None),
    "office_kolim_free_string": ([P], None),
}
for name, (args, res) in SIGNATURES.items():
    getattr(lib, name).argtypes = args
    getattr(lib, name).restype = res


def call(name, *args):
    """Calls an export whose last parameter is the error code; returns
    (result, code). The code starts at -7 so that a missed write shows."""
    err = ctypes.c_int(-7)
    return getattr(lib, name)(*args, ctypes.byref(err)), err.value


def take_string(pointer):
    if not pointer:
        return None
    text = ctypes.string_at(pointer).decode()
    lib.free_string(pointer)
    return text


def page(content, media_box=b"[0 0 612 792]", resources=b"<< /Font << /F1 4 0 R >> >>"):
    stream = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    return classic([
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + b" /Resources " + resources
         + b" /Contents 5 0 R >>"),
        (4, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
        (5, stream),
    ])


TWO_LINES = page(b"BT /F1 12 Tf 72 600 Td (Lo) Tj ET BT /F1 10 Tf 72 700 Td (Hi) Tj ET")


class Doc:
    """An open handle, freed on exit."""

    def __init__(self, data):
        self.handle, code = call("pdf_document_open_from_bytes", data, len(data))
        assert self.handle and code == 0

    def __enter__(self):
        return self.handle

    def __exit__(self, *exc):
        lib.pdf_document_free(self.handle)


def test_open_reports_each_failure_by_its_code(tmp_path):
    (tmp_path / "notes.txt").write_bytes(b"this is not a PDF at all")
    (tmp_path / "empty.pdf").write_bytes(b"")
    os.mkfifo(tmp_path / "pipe.pdf")  # never read: it could block or never end
    cases = [
        ("pdf_document_open", (None,), 1),
        ("pdf_document_open", (b"\xff\xfe.pdf",), 1),
        ("pdf_document_open", (str(tmp_path / "missing.pdf").encode(),), 2),
        ("pdf_document_open", (str(tmp_path).encode(),), 2),
        ("pdf_document_open", (str(tmp_path / "pipe.pdf").encode(),), 2),
        ("pdf_document_open", (str(tmp_path / "notes.txt").encode(),), 3),
        ("pdf_document_open", (str(tmp_path / "empty.pdf").encode(),), 3),
        ("PdfDocumentOpen", (str(tmp_path / "missing.pdf").encode(),), 2),
        ("pdf_document_open_from_bytes", (None, 5), 1),
        ("pdf_document_open_from_bytes", (b"%PDF-1.7", 0), 1),
        ("pdf_document_open_from_bytes", (b"garbage " * 8, 64), 3),
        ("pdf_document_open_with_password", (None, b"x"), 1),
        ("pdf_document_open_with_password", (str(tmp_path / "missing.pdf").encode(), b"x"), 2),
    ]
    for name, args, code in cases:
        handle, got = call(name, *args)
        assert (handle, got) == (None, code), (name, args)


def test_open_from_path_bytes_and_password_alike():
    if not TRIVIAL.exists():
        pytest.skip("fixtures not present")
    data = TRIVIAL.read_bytes()
    opened = [
        call("pdf_document_open", str(TRIVIAL).encode()),
        call("PdfDocumentOpen", str(TRIVIAL).encode()),
        call("pdf_document_open_from_bytes", data, len(data)),
        call("pdf_document_open_with_password", str(TRIVIAL).encode(), None),
        call("pdf_document_open_with_password", str(TRIVIAL).encode(), b"\xff"),
    ]
    widths = []
    for handle, code in opened:
        assert handle and code == 0
        widths.append(call("pdf_page_get_width", handle, 0))
        assert not lib.pdf_document_is_encrypted(handle)
        lib.PdfDocumentFree(handle)
    assert len(set(widths)) == 1 and widths[0][1] == 0 and widths[0][0] > 0
    # The error out-parameter may be null everywhere.
    handle = lib.pdf_document_open(str(TRIVIAL).encode(), None)
    assert handle and lib.pdf_page_get_height(handle, 0, None) > 0
    lib.pdf_document_free(handle)


def test_password_unlocks_and_encryption_stays_reported():
    if not PASSWORD_FIXTURE.exists():
        pytest.skip("fixtures not present")
    path = str(PASSWORD_FIXTURE).encode()
    for password in [b"not the password", b"openpassword"]:
        handle, code = call("pdf_document_open_with_password", path, password)
        assert handle and code == 0
        assert lib.pdf_document_is_encrypted(handle)
        chars, code = call("pdf_document_extract_chars", handle, 0)
        if password == b"openpassword":
            assert code == 0 and lib.pdf_kolim_char_count(chars) > 0
        lib.pdf_kolim_char_list_free(chars)
        lib.pdf_document_free(handle)
    assert lib.pdf_document_is_encrypted(None) is False


def test_characters_top_line_first_with_fields():
    with Doc(TWO_LINES) as doc:
        chars, code = call("pdf_document_extract_chars", doc, 0)
    # The list is a copy: it outlives the document.
    assert code == 0 and lib.pdf_kolim_char_count(chars) == 4
    got = []
    for i in range(4):
        ch, c1 = call("pdf_kolim_char_get_char", chars, i)
        name, c2 = call("pdf_kolim_char_get_font_name", chars, i)
        size, c3 = call("pdf_kolim_char_get_font_size", chars, i)
        assert (c1, c2, c3) == (0, 0, 0)
        got.append((chr(ch), take_string(name), size))
    assert got == [("H", "Helvetica", 10), ("i", "Helvetica", 10), ("L", "Helvetica", 12), ("o", "Helvetica", 12)]
    x, y, w, h = (ctypes.c_float(-1) for _ in range(4))
    _, code = call("pdf_kolim_char_get_bbox", chars, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(w),
                   ctypes.byref(h))
    assert code == 0 and x.value == pytest.approx(72) and y.value > 600 and w.value > 0 and h.value > 0
    lib.pdf_kolim_char_list_free(chars)


def test_character_accessors_at_their_edges():
    with Doc(TWO_LINES) as doc:
        chars, _ = call("pdf_document_extract_chars", doc, 0)
        # A second request gets a list of its own.
        again, code = call("pdf_document_extract_chars", doc, 0)
        assert code == 0 and again != chars and lib.pdf_kolim_char_count(again) == 4
    failure = {"pdf_kolim_char_get_char": 0, "pdf_kolim_char_get_font_name": None, "pdf_kolim_char_get_font_size": 0.0}
    for name, value in failure.items():
        for handle, index, code in [(chars, -1, 1), (chars, 4, 6), (None, 0, 1)]:
            assert call(name, handle, index) == (value, code), (name, index)
    # Only x is required; the other three are written when given.
    x, y = ctypes.c_float(-1), ctypes.c_float(-1)
    assert call("pdf_kolim_char_get_bbox", chars, 3, ctypes.byref(x), None, None, None)[1] == 0
    assert x.value > 72
    for handle, index, xp, code in [(chars, 0, None, 1), (chars, -1, ctypes.byref(y), 1), (chars, 4, ctypes.byref(y), 6),
                                    (None, 0, ctypes.byref(y), 1)]:
        assert call("pdf_kolim_char_get_bbox", handle, index, xp, ctypes.byref(y), None, None)[1] == code
    assert y.value == -1
    assert lib.pdf_kolim_char_count(None) == 0
    lib.pdf_kolim_char_list_free(chars)
    lib.pdf_kolim_char_list_free(again)
    lib.pdf_kolim_char_list_free(None)


def test_character_extraction_failures():
    no_text = page(b"0 0 m 100 100 l S")
    with Doc(no_text) as doc:
        chars, code = call("pdf_document_extract_chars", doc, 0)
        assert code == 0 and lib.pdf_kolim_char_count(chars) == 0
        lib.pdf_kolim_char_list_free(chars)
        # A negative page fails as a page past the end does.
        assert call("pdf_document_extract_chars", doc, -1) == call("pdf_document_extract_chars", doc, 1)
        assert call("pdf_document_extract_chars", doc, 1) == (None, 3)
    assert call("pdf_document_extract_chars", None, 0) == (None, 1)


@pytest.mark.parametrize("box, width, height", [
    (b"[0 0 612 792]", 612, 792),
    (b"[612 792 0 0]", 612, 792),
    (b"[10 10 622 802]", 622, 802),
    (b"[0 0 595.5 842.25 99]", 595.5, 842.25),
])
def test_page_size_is_the_upper_corner_of_the_media_box(box, width, height):
    with Doc(page(b"", media_box=box)) as doc:
        assert call("pdf_page_get_width", doc, 0) == (width, 0)
        assert call("pdf_page_get_height", doc, 0) == (height, 0)


def test_page_size_failures():
    with Doc(page(b"", media_box=b"[0 0 612]")) as short, Doc(TWO_LINES) as doc:
        for name in ["pdf_page_get_width", "pdf_page_get_height"]:
            assert call(name, short, 0) == (0.0, 3)
            assert call(name, doc, 1) == (0.0, 3)
            assert call(name, doc, -1) == (0.0, 3)
            assert call(name, None, 0) == (0.0, 1)


def test_structured_warnings_as_json():
    assert call("pdf_document_structured_warnings", None) == (None, 1)
    with Doc(TWO_LINES) as doc:
        text, code = call("pdf_document_structured_warnings", doc)
        assert code == 0 and take_string(text) == "[]"
    # A stream keyword followed by a lone carriage return is read, and noted.
    damaged = TWO_LINES.replace(b"stream\nBT", b"stream\rBT")
    with Doc(damaged) as doc:
        chars, _ = call("pdf_document_extract_chars", doc, 0)
        lib.pdf_kolim_char_list_free(chars)
        first = json.loads(take_string(call("pdf_document_structured_warnings", doc)[0]))
        # The list is kept: a second call returns it again.
        assert json.loads(take_string(call("pdf_document_structured_warnings", doc)[0])) == first
    assert first and all(list(w) == ["category", "page", "message", "spec_section"] for w in first)
    assert any(w["spec_section"] == "7.3.8.1" for w in first)


def test_string_release_accepts_null_and_every_alias():
    for name in ["free_string", "FreeString", "office_kolim_free_string"]:
        getattr(lib, name)(None)
    with Doc(TWO_LINES) as doc:
        for name in ["free_string", "FreeString", "office_kolim_free_string"]:
            text, _ = call("pdf_document_structured_warnings", doc)
            getattr(lib, name)(text)
    lib.pdf_document_free(None)
    lib.PdfDocumentFree(None)
