"""The structured page and header/footer erasing of the PDF engine's C
exports, called with ctypes on the shared library."""
import ctypes
import json

from test_pdf_c_document import Doc, call, lib, page, take_string, P, I, PI

for _name, (_args, _res) in {
    "pdf_document_extract_structured_to_json": ([P, I, PI], P),
    "pdf_document_erase_header": ([P, I, PI], None),
    "pdf_document_erase_footer": ([P, I, PI], None),
    "pdf_document_erase_artifacts": ([P, I, PI], None),
}.items():
    getattr(lib, _name).argtypes = _args
    getattr(lib, _name).restype = _res

THREE_LINES = page(b"BT /F1 10 Tf 72 760 Td (Head) Tj ET BT /F1 10 Tf 72 400 Td (Body text) Tj ET "
                   b"BT /F1 10 Tf 72 30 Td (Foot) Tj ET")


def region_texts(doc):
    pointer, code = call("pdf_document_extract_structured_to_json", doc, 0)
    assert code == 0
    return [r["text"] for r in json.loads(take_string(pointer))["regions"]]


def test_structured_json_and_band_erasing():
    with Doc(THREE_LINES) as doc:
        pointer, code = call("pdf_document_extract_structured_to_json", doc, 0)
        text = take_string(pointer)
        assert code == 0
        assert text.startswith('{"page_index":0,"page_width":612.0,"page_height":792.0,"regions":[{"kind":"BodyBlock"')
        assert region_texts(doc) == ["Head Body text Foot"]
        assert call("pdf_document_erase_header", doc, 0)[1] == 0
        assert region_texts(doc) == ["Body text Foot"]
        assert call("pdf_document_erase_footer", doc, 0)[1] == 0
        assert region_texts(doc) == ["Body text"]
    with Doc(THREE_LINES) as doc:
        assert call("pdf_document_erase_artifacts", doc, 0)[1] == 0
        assert region_texts(doc) == ["Body text"]


def test_failures_give_codes_and_no_text():
    with Doc(THREE_LINES) as doc:
        for index in (-1, 5):
            pointer, code = call("pdf_document_extract_structured_to_json", doc, index)
            assert pointer is None and code != 0
            assert call("pdf_document_erase_artifacts", doc, index)[1] != 0
    pointer, code = call("pdf_document_extract_structured_to_json", None, 0)
    assert pointer is None and code != 0
    assert call("pdf_document_erase_header", None, 0)[1] != 0
