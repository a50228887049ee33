"""DOCX on the default lane: generated packages for each reader rule the
user sees, the real Word files of the fixtures, damaged and mutated
packages (a result or one of the converter's errors, never a crash), and
identical output across threads."""
import io
import os
import random
import subprocess
import sys
import zipfile
from concurrent.futures import ThreadPoolExecutor

import pytest

import _krel_documents as kd
from conftest import FIXTURES
from container_builders import OFFICE_DOCUMENT, compound_file, package, relationships

OFFICE = FIXTURES / "office"
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
ERRORS = ("malformed document", "missing required part", "document is encrypted", "resource limit exceeded")


def docx(body, styles=None, numbering=None, footnotes=None, main=True):
    parts = [("_rels/.rels", relationships(("rId1", OFFICE_DOCUMENT, "word/document.xml")))]
    if main:
        parts.append(("word/document.xml", f'<w:document xmlns:w="{W}"><w:body>{body}</w:body></w:document>'))
    for name, root, inner in (("styles", "styles", styles), ("numbering", "numbering", numbering),
                              ("footnotes", "footnotes", footnotes)):
        if inner is not None:
            parts.append((f"word/{name}.xml", f'<w:{root} xmlns:w="{W}">{inner}</w:{root}>'))
    return package(parts)


def para(text, ppr=""):
    return f"<w:p><w:pPr>{ppr}</w:pPr><w:r><w:t>{text}</w:t></w:r></w:p>"


INTRO = para("Intro", '<w:outlineLvl w:val="0"/>') + (
    '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t xml:space="preserve"> text</w:t></w:r></w:p>')
DECIMAL = ('<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>'
           '<w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>')


def item(text, level=0):
    return para(text, f'<w:numPr><w:ilvl w:val="{level}"/><w:numId w:val="1"/></w:numPr>')


def test_heading_and_runs_in_markdown_and_text():
    data = docx(INTRO)
    assert kd.to_markdown(data=data, format="docx") == ("docx", "# Intro\n\n**bold** text\n")
    assert kd.to_text(data=data, format="docx") == ("docx", "Intro\n\nbold text\n")
    # Found by content too.
    assert kd.to_markdown(data=data) == ("docx", "# Intro\n\n**bold** text\n")


@pytest.mark.parametrize("data, message", [
    (docx(INTRO, main=False), "missing required part: word/document.xml"),
    (compound_file({"EncryptionInfo": b"i", "EncryptedPackage": b"p"}), "document is encrypted"),
    (compound_file({"WordDocument": b"d"}),
     "malformed document: OLE compound document where an OOXML package was expected (legacy binary format?)"),
    (docx(para("x", '<w:pStyle w:val="A"/>'), styles='<w:style w:styleId="A"><w:basedOn w:val="B"/></w:style>'
          '<w:style w:styleId="B"><w:basedOn w:val="A"/></w:style>'),
     "malformed document: style inheritance cycle at A"),
])
def test_failures_name_what_is_wrong(data, message):
    for fn in (kd.to_markdown, kd.to_text):
        with pytest.raises(ValueError) as e:
            fn(data=data, format="docx")
        assert message in str(e.value)


def test_lists_fields_and_notes():
    assert kd.to_markdown(data=docx(item("a") + item("b") + item("c"), numbering=DECIMAL), format="docx")[1] == (
        "1. a\n2. b\n3. c\n")
    field = ('<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK '
             '"https://example.com/a" </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>'
             '<w:r><w:t>site</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>')
    md = kd.to_markdown(data=docx(field), format="docx")[1]
    assert "[site](https://example.com/a)" in md and "HYPERLINK" not in md
    notes = ('<w:footnote w:type="separator" w:id="-1"><w:p/></w:footnote>'
             '<w:footnote w:type="continuationSeparator" w:id="0"><w:p/></w:footnote>'
             '<w:footnote w:id="1"><w:p><w:r><w:t>Note</w:t></w:r></w:p></w:footnote>')
    md = kd.to_markdown(data=docx('<w:p><w:r><w:t>x</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>',
                                  footnotes=notes), format="docx")[1]
    assert "[^1]" in md and "\n[^1]: Note\n" in "\n" + md


def test_rising_list_levels_stay_within_the_nesting_cap():
    data = docx("".join(item(f"i{k}", k) for k in range(10_000)), numbering=DECIMAL)
    md = kd.to_markdown(data=data, format="docx")[1]
    indents = {len(line) - len(line.lstrip(" ")) for line in md.splitlines() if line.strip()}
    assert len(indents) <= 32
    assert "i9999" in md


def nested_tables(depth):
    return "<w:tbl><w:tr><w:tc>" * depth + para("core") + "</w:tc></w:tr></w:tbl>" * depth


def test_nested_tables_up_to_the_depth_limit():
    assert "core" in kd.to_markdown(data=docx(nested_tables(80)), format="docx")[1]
    with pytest.raises(ValueError) as e:
        kd.to_markdown(data=docx(nested_tables(90)), format="docx")
    assert str(e.value).startswith("resource limit exceeded (max_xml_depth)")


def office_docx():
    if not OFFICE.is_dir():
        pytest.skip("fixtures not present")
    return sorted(p for p in OFFICE.iterdir() if p.suffix == ".docx")


def fixture(name):
    path = OFFICE / name
    if not path.is_file():
        pytest.skip("fixtures not present")
    return path.read_bytes()


def test_real_word_files():
    assert kd.to_text(data=fixture("document_FieldCodes.docx"), format="docx") == ("docx", "ANTONI\n\n16 June 2010\n")
    lines = kd.to_markdown(data=fixture("document_NoHeadFoot.docx"))[1].splitlines()
    assert "# HEADING TEXT" in lines and "This is page two. It also lacks headers and footers." in lines
    assert "| Task I | 10 | 10 | 10 | 10 |" in kd.to_markdown(data=fixture("document_Bug60337.docx"))[1]
    assert "[info@e-contract.be](mailto:info@e-contract.be)" in kd.to_markdown(
        data=fixture("xmldsign_hyperlink-example-signed.docx"))[1]
    assert "Zysk jest wartością ekstensywną" in kd.to_text(data=fixture("document_57312.docx"))[1]
    assert "لجنة القضاء على التمييز ضد المرأة" in kd.to_markdown(data=fixture("integration_stress010.docx"))[1]


CHILD = r"""
import sys, time, _krel_documents as kd
worst = 0.0
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    for fn in (kd.to_markdown, kd.to_text):
        start = time.monotonic()
        try:
            fn(data=data, format="docx")
        except ValueError as e:
            assert str(e).startswith(%r), (path, str(e))
        worst = max(worst, time.monotonic() - start)
# VmHWM is this image's own peak; ru_maxrss would carry the parent's peak over exec.
peak = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmHWM:"))
print(peak, worst)
""" % (ERRORS,)


def test_every_word_file_converts_or_fails_cleanly_in_bounded_memory():
    paths = office_docx()
    assert len(paths) == 27
    out = subprocess.run([sys.executable, "-c", CHILD, *map(str, paths)], capture_output=True, text=True, check=True,
                         timeout=600)
    peak_kib, worst = out.stdout.split()
    assert int(peak_kib) < 1 << 20  # 1 GiB
    print(f"slowest call {float(worst):.3f} s")


def mutate(data, rng):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    targets = [k for k, (n, b) in enumerate(entries) if n in ("word/document.xml", "word/styles.xml",
                                                             "word/numbering.xml") and b]
    k = rng.choice(targets)
    body = bytearray(entries[k][1])
    for _ in range(rng.randint(1, 8)):
        body[rng.randrange(len(body))] = rng.randrange(256)
    entries[k] = (entries[k][0], bytes(body))
    return package(entries)


def readable_zip(data):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return z.testzip() is None and any(n.startswith("word/") for n in z.namelist())
    except (zipfile.BadZipFile, ValueError, OSError):
        return False


def test_mutated_packages_never_crash():
    rng = random.Random(55)
    seeds = [docx(INTRO + item("a") + item("b", 1) + nested_tables(3),
                  styles='<w:style w:styleId="H"><w:name w:val="heading 2"/></w:style>', numbering=DECIMAL)]
    seeds += [p.read_bytes() for p in office_docx() if p.stat().st_size < 200_000]
    seeds = [s for s in seeds if readable_zip(s)]
    for _ in range(1000):
        data = mutate(rng.choice(seeds), rng)
        try:
            kd.to_markdown(data=data, format="docx")
        except ValueError as e:
            assert str(e).startswith(ERRORS), str(e)


def test_threads_give_identical_markdown():
    data = fixture("integration_stress019.docx")
    expected = kd.to_markdown(data=data)
    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda _: kd.to_markdown(data=data), range(32)))
    assert all(r == expected for r in results)
