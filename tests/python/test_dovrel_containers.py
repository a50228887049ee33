"""Containers of the multi-format converter: format detection through
sniff (generated files and the real fixtures), ZIP packages read entry by
entry, compound-file streams read as python3-olefile reads them, and
damaged containers giving a result or an error, quickly."""
import os
import random
import zipfile

import pytest

import _krel_documents as D
from conftest import FIXTURES
from container_builders import OFFICE_DOCUMENT, compound_file, content_types, opc_package, package, relationships

hooks = pytest.importorskip("_krel_testhooks")

OFFICE = FIXTURES / "office"
WORD_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
OLE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"


def office_files():
    if not OFFICE.is_dir():
        pytest.skip("fixtures not present")
    return [(name, (OFFICE / name).read_bytes()) for name in sorted(os.listdir(OFFICE))]


@pytest.mark.parametrize("data, expected", [
    (package({"mimetype": "application/vnd.oasis.opendocument.text-template"}), "odt"),
    (package({"mimetype": "application/x-foo", "word/document.xml": "<w/>"}), None),
    (opc_package("word/document.xml", '<x:document xmlns:x="urn:unknown"/>'), "docx"),
    (opc_package("other/main.xml", "<x/>", [
        ("[Content_Types].xml", content_types(defaults=[("xml", "application/xml")])),
        ("ppt/presentation.xml", "<p/>")]), None),
    (package({"word/document.xml": f'<w:document xmlns:w="{WORD_NS}"/>'}), "docx"),
    (package({"META-INF/container.xml": "<container/>"}), "epub"),
    (compound_file({"Workbook": b"\x09\x08"}), "xls"),
    (compound_file({"Contents": b"%PDF-1.7 " * 600, "Other": b"%PDF-"}), None),
    (b" " * 1019 + b"%PDF-" + b" " * 976, "pdf"),
    (b" " * 1020 + b"%PDF-" + b" " * 975, None),
    (b"PK\x03\x04", None),
    (b"{\\rtf", "rtf"),
    (b"{\\rt", None),
], ids=["odt-template", "unknown-mimetype", "opc-path-prefix", "opc-unhelpful", "well-known-part", "epub-container",
        "cfb-workbook", "cfb-unrelated", "pdf-1019", "pdf-1020", "zip-signature", "rtf", "rtf-short"])
def test_sniff_generated_containers(data, expected):
    assert D.sniff(data) == expected


def test_sniff_names_the_office_document_kinds():
    strict = package([("_rels/.rels", relationships(
        ("rId1", "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument", "xl/workbook.xml"))),
        ("xl/workbook.xml", '<workbook xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main"/>')])
    assert D.sniff(strict) == "xlsx"
    assert D.sniff(compound_file({"PowerPoint Document": b"p"}, version=4)) == "ppt"
    assert D.sniff(compound_file({"ObjectPool/_1/Workbook": b"w", "WordDocument": b"d"})) == "doc"
    ods = package([("mimetype", "application/vnd.oasis.opendocument.spreadsheet")], zipfile.ZIP_STORED)
    assert D.sniff(ods) == "ods"


def test_resolution_without_a_format_name_reads_the_content():
    docx = opc_package("word/document.xml", f'<w:document xmlns:w="{WORD_NS}"><w:body/></w:document>')
    assert D.to_markdown(data=docx) == ("docx", "")
    with pytest.raises(ValueError) as e:
        D.to_markdown(data=compound_file({"Book": b"b"}))
    assert str(e.value) == "malformed document: empty workbook stream"


def test_sniff_of_the_real_files():
    counts, unnamed = {}, []
    for name, data in office_files():
        kind = D.sniff(data)
        counts[kind] = counts.get(kind, 0) + 1
        if kind is None:
            unnamed.append(name)
    assert counts == {"doc": 26, "docx": 25, "xls": 64, "xlsx": 56, "ppt": 17, "pptx": 10, None: 9}
    assert sorted(unnamed) == sorted([
        "document_clusterfuzz-testcase-minimized-POIXWPFFuzzer-5166796835258368.docx",
        "document_clusterfuzz-testcase-minimized-POIXWPFFuzzer-6442791109263360.docx",
        "slideshow_clusterfuzz-testcase-minimized-POIXSLFFuzzer-5463285576892416.pptx",
        "spreadsheet_clusterfuzz-testcase-minimized-POIXSSFFuzzer-5089447305609216.xlsx",
        "spreadsheet_clusterfuzz-testcase-minimized-POIXSSFFuzzer-6448258963341312.xlsx",
        "spreadsheet_crash-274d6342e4842d61be0fb48eaadad6208ae767ae.xlsx",
        "poifs_protected_sha512.xlsx",
        "slideshow_pp40only.ppt",
        "spreadsheet_testEXCEL_4.xls",
    ])
    assert D.sniff((OFFICE / "document_word_with_embeded.doc").read_bytes()) == "doc"
    assert D.sniff((OFFICE / "spreadsheet_excel_with_embeded.xls").read_bytes()) == "xls"
    assert {D.sniff((OFFICE / n).read_bytes()) for n in ("spreadsheet_51519.xlsb", "spreadsheet_date.xlsb")} == {"xlsx"}

    pdfs = [p for p in (FIXTURES / "pdf").iterdir() if p.suffix == ".pdf"]
    assert len(pdfs) == 30 and {D.sniff(p.read_bytes()) for p in pdfs} == {"pdf"}
    pages = list((FIXTURES / "html").iterdir())
    assert len(pages) == 33 and {D.sniff(p.read_bytes()) for p in pages} == {"html"}


def test_compound_file_streams_read_as_olefile_reads_them():
    olefile = pytest.importorskip("olefile")
    files = streams = 0
    for name, data in office_files():
        if not data.startswith(OLE):
            continue
        files += 1
        ole = olefile.OleFileIO(data)
        theirs = {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
        ours = hooks.dovrel_cfb_streams(data)
        assert dict(ours) == theirs, name
        assert len(ours) == len(theirs), name
        streams += len(ours)
    assert (files, streams) == (109, 546)


def test_generated_compound_files_round_trip_through_olefile():
    olefile = pytest.importorskip("olefile")
    rng = random.Random(52)
    streams = {"WordDocument": rng.randbytes(70_000), "1Table": b"t" * 4095, "Data": b"d" * 4096,
               "ObjectPool/_1/\x01Ole": rng.randbytes(100), "ObjectPool/_1/Contents": rng.randbytes(9_000),
               "Empty": b""}
    for version in (3, 4):
        data = compound_file(streams, version=version)
        ole = olefile.OleFileIO(data)
        assert {"/".join(p): ole.openstream(p).read() for p in ole.listdir()} == streams
        assert dict(hooks.dovrel_cfb_streams(data)) == streams
    # A FAT past the header's 109 sectors, through the DIFAT chain.
    big = {"Workbook": rng.randbytes(9 << 20)}
    assert dict(hooks.dovrel_cfb_streams(compound_file(big))) == big


def test_every_entry_of_the_real_packages_reads():
    readable = 0
    for name, data in office_files():
        if not data.startswith(b"PK\x03\x04"):
            continue
        try:
            archive = zipfile.ZipFile(OFFICE / name)
        except zipfile.BadZipFile:
            with pytest.raises(ValueError, match=r"^malformed document: not a readable zip archive: "
                                                 r"(Zip archive inconsistent|Not a zip archive)$"):
                hooks.dovrel_package_entries(data)
            continue
        readable += 1
        with archive:
            first = {}
            for info in archive.infolist():
                first.setdefault(info.filename, archive.read(info))
        entries = hooks.dovrel_package_entries(data)
        assert [n for n, _ in entries] == archive.namelist(), name
        for entry, content in entries:
            assert content == first[entry], f"{name}:{entry}"
        for part, error in hooks.dovrel_package_xml(data):
            assert error is None or error.startswith(("malformed document: unparseable xml: ",
                                                      "resource limit exceeded (")), f"{name}:{part}: {error}"
    assert readable == 91


def test_repeated_entry_name_reads_its_first_entry():
    data = (OFFICE / "spreadsheet_duplicate-filename.xlsx").read_bytes() if OFFICE.is_dir() else pytest.skip()
    sheets = [content for name, content in hooks.dovrel_package_entries(data) if name == "xl/worksheets/sheet1.xml"]
    assert len(sheets) == 2 and len(sheets[0]) == 977 and sheets[0] == sheets[1]


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        if not data:
            break
        at = rng.randrange(len(data))
        choice = rng.randrange(5)
        if choice == 0:
            data[at] = rng.randrange(256)
        elif choice == 1:
            # Directory fields, sizes and sector links live in little-endian words.
            data[at:at + 4] = rng.choice([b"\xff\xff\xff\xff", b"\x00\x00\x00\x00", b"\xfe\xff\xff\xff",
                                          b"\x01\x00\x00\x00", b"\x00\x00\x00\x08", rng.randbytes(4)])
        elif choice == 2:
            del data[at:at + rng.randint(1, 512)]
        elif choice == 3:
            data = data[:at]
        else:
            data[at:at] = data[at:at + rng.randint(1, 512)]
    return bytes(data)


def test_mutated_containers_give_a_result_or_an_error_quickly():
    rng = random.Random(52)
    containers = [data for _, data in office_files() if data.startswith((b"PK\x03\x04", OLE)) and len(data) < 2_000_000]
    for _ in range(1000):
        data = mutate(rng, rng.choice(containers))
        assert D.sniff(data) in (None, "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "epub",
                                 "pdf", "rtf", "html", "csv")
        if data.startswith(b"PK"):
            try:
                assert isinstance(hooks.dovrel_package_entries(data), list)
            except ValueError as e:
                assert str(e).startswith(("malformed document", "resource limit exceeded (")), str(e)
        else:
            try:
                assert isinstance(hooks.dovrel_cfb_streams(data), list)
            except ValueError as e:
                assert str(e) and not str(e).startswith("internal"), str(e)
