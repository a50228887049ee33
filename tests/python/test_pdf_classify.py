"""pdf_classify end to end on the real fixtures."""
import os

import pytest

import _krel_documents as D

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "fixtures", "pdf")


@pytest.mark.parametrize("name, kinds, ocr", [
    ("002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf", ["text"], []),
    ("007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf", ["scanned"], [0]),
])
def test_fixture_verdicts(name, kinds, ocr):
    r = D.pdf_classify(path=os.path.join(FIXTURES, name))
    assert r.page_kinds == kinds
    assert r.pages_needing_ocr == ocr
    assert r.page_count == len(kinds)


def test_every_fixture_classifies_or_refuses_cleanly():
    for name in sorted(os.listdir(FIXTURES)):
        if not name.endswith(".pdf"):
            continue
        try:
            r = D.pdf_classify(path=os.path.join(FIXTURES, name))
        except (ValueError, RuntimeError):
            continue  # a locked or refused document
        assert len(r.page_kinds) == r.page_count, name
        assert set(r.page_kinds) <= {"text", "scanned", "image_text", "mixed", "empty"}, name
        assert all(0 <= p < r.page_count for p in r.pages_needing_ocr), name
