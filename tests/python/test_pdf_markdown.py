"""PDF to Markdown and text end to end: generated pages, the real fixtures,
mutated copies and threads."""
import os
import random
import shutil
import subprocess
from concurrent.futures import ThreadPoolExecutor

import pytest

import _krel_documents as D
from conftest import FIXTURES
from pdf_text_writer import Page, document, text

PDF_DIR = FIXTURES / "pdf"
ENCRYPTED = ("PDF is encrypted and requires a password. Call authenticate(password) before extracting "
             "content.")
HELLO = document([Page(text(72, 400, b"[(Hello) -300 (World)]"))])


def fixture(name):
    return str(PDF_DIR / name)


def md(**kw):
    fmt, out = D.to_markdown(**kw)
    assert fmt == "pdf"
    return out


def test_hello_world_markdown_and_page_text():
    assert D.to_markdown(data=HELLO) == ("pdf", "Hello World\n")
    assert D.pdf_extract(data=HELLO)[1] == "Hello World\n"


def test_page_selection_joins_pages_like_the_whole_document():
    three = document([Page(text(72, 700, name)) for name in (b"Alpha", b"Beta", b"Gamma")])
    whole = md(data=three)
    assert whole == "Alpha\n\n---\n\nBeta\n\n---\n\nGamma\n"
    assert md(data=three, pages=[0, 2]) == "Alpha\n\n---\n\nGamma\n"
    assert md(data=three, pages=[0, 1, 2]) == whole
    with pytest.raises(ValueError) as e:
        D.to_markdown(data=three, pages=[5])
    assert e.value.args == ("page index 5 is out of range for a 3-page document (pages= is 0-based)",)


def test_heading_from_font_size_and_plain_text():
    page = document([Page(text(72, 700, b"Introduction", font=b"F2", size=24) + text(72, 660, b"Body text here."))])
    assert md(data=page) == "# Introduction\n\nBody text here.\n"
    _, plain = D.to_text(data=page)
    assert "Introduction" in plain and "Body text here." in plain and "#" not in plain


def test_structure_tree_orders_and_types_the_page():
    content = (b"/P <</MCID 1>> BDC " + text(72, 700, b"Text here.") + b"EMC\n"
               b"/H2 <</MCID 0>> BDC " + text(72, 600, b"Scope") + b"EMC\n")
    tagged = [
        b"<< /Type /StructElem /S /H2 /P {root} /Pg {page0} /K 0 >>",
        b"<< /Type /StructElem /S /P /P {root} /Pg {page0} /K 1 >>",
    ]
    assert md(data=document([Page(content)], tagged=tagged)) == "## Scope\n\nText here.\n"


def test_form_field_values_without_passwords():
    fields = [
        (b"/FT /Tx /T (name) /V (Hello) /Rect [100 700 300 720]", 0),
        (b"/FT /Tx /Ff 8192 /T (pin) /V (s3cret) /Rect [100 600 300 620]", 0),
    ]
    out = md(data=document([Page(text(72, 750, b"Form"))], fields=fields))
    assert "Hello" in out
    assert "********" in out and "s3cret" not in out


def test_classification_of_blank_and_drawn_pages():
    blank = D.pdf_classify(data=document([Page()]))
    assert (blank.page_kinds, blank.pages_needing_ocr) == (["empty"], [])
    lines = document([Page(b"0 0 m 100 100 l S\n" * 24)])
    drawn = D.pdf_classify(data=lines)
    assert (drawn.page_kinds, drawn.pages_needing_ocr, drawn.image_only) == (["scanned"], [0], True)


@pytest.mark.skipif(shutil.which("qpdf") is None, reason="qpdf makes the encrypted file")
def test_user_password(tmp_path):
    plain, locked = tmp_path / "plain.pdf", tmp_path / "locked.pdf"
    plain.write_bytes(HELLO)
    subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", str(plain), str(locked)], check=True)
    with pytest.raises(ValueError) as e:
        D.to_markdown(path=str(locked))
    assert e.value.args == (ENCRYPTED,)
    assert D.to_markdown(path=str(locked), password="user") == ("pdf", "Hello World\n")


def test_fixture_texts():
    assert D.to_markdown(path=fixture("020-xmp_output_with_metadata_pymupdf.pdf")) == ("pdf", "Hello, World!\n")

    google = md(path=fixture("011-google-doc-document_google-doc-document.pdf"))
    assert google.startswith("# Example document\n\n")
    assert "Beautiful is better than ugly." in google

    writer = fixture("002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf")
    assert ("sed diam nonumy eirmod tempor invidunt ut labore et dolore magna aliquyam erat"
            in D.to_text(path=writer)[1])
    verdict = D.pdf_classify(path=writer)
    assert (verdict.page_kinds, verdict.pages_needing_ocr) == (["text"], [])

    _, columns = D.to_text(path=fixture("026-latex-multicolumn_multicolumn.pdf"))
    marks = ["Two-Column Document with Lorem Ipsum", "This is a sample document with two columns",
             "pellentesque ante. Phasellus adipiscing semper elit."]
    at = [columns.find(m) for m in marks]
    assert -1 not in at and at == sorted(at), at

    form = md(path=fixture("012-libreoffice-form_libreoffice-form.pdf"))
    for word in ("Example for a Form", "Alice", "Bob"):
        assert word in form

    four = fixture("004-pdflatex-4-pages_pdflatex-4-pages.pdf")
    whole = md(path=four)
    assert whole.count("\n---\n\n") == 3
    assert md(path=four, pages=[0, 1, 2, 3]) == whole

    scan = D.pdf_classify(path=fixture("007-imagemagick-images_imagemagick-CCITTFaxDecode.pdf"))
    assert (scan.page_kinds, scan.pages_needing_ocr) == (["scanned"], [0])


def test_fixture_with_a_user_password():
    path = fixture("005-libreoffice-writer-password_libreoffice-writer-password.pdf")
    with pytest.raises(ValueError) as e:
        D.to_markdown(path=path)
    assert e.value.args == (ENCRYPTED,)
    assert "Lorem ipsum dolor sit amet" in md(path=path, password="openpassword")
    with pytest.raises(ValueError) as e:
        D.to_markdown(path=path, password="wrong")
    assert e.value.args == ("Invalid PDF: the password did not unlock this PDF (authenticate() returned false)",)


def all_fixtures():
    return sorted(p for p in os.listdir(PDF_DIR) if p.endswith(".pdf"))


@pytest.mark.parametrize("name", all_fixtures())
def test_every_fixture_through_the_five_calls(name):
    kw = dict(path=fixture(name))
    if name.startswith("005-"):
        kw["password"] = "openpassword"
    count = D.pdf_page_count(**kw)
    assert isinstance(md(**kw), str)
    assert D.to_text(**kw)[0] == "pdf"
    pages, markdown = D.pdf_extract(**kw)
    assert len(pages) == count and isinstance(markdown, str)
    assert D.pdf_classify(**kw).page_count == count


def mutate(data, rng):
    out = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        kind = rng.random()
        at = rng.randrange(len(out))
        if kind < 0.5:
            out[at] = rng.randrange(256)
        elif kind < 0.75:
            del out[at:at + rng.randint(1, 64)]
        else:
            out[at:at] = out[rng.randrange(len(out)):][:rng.randint(1, 64)]
    return bytes(out)


def test_mutated_copies_give_a_result_or_a_clean_error():
    rng = random.Random(20261218)
    sources = [HELLO] + [(PDF_DIR / n).read_bytes() for n in all_fixtures() if (PDF_DIR / n).stat().st_size < 20_000]
    for i in range(1000):
        data = mutate(rng.choice(sources), rng)
        try:
            D.to_markdown(data=data, format="pdf")
        except (ValueError, OSError):
            pass


def test_threads_converting_the_same_bytes_agree():
    data = (PDF_DIR / "011-google-doc-document_google-doc-document.pdf").read_bytes()
    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda _: D.to_markdown(data=data), range(8)))
    assert all(r == results[0] for r in results)
