"""Word 97 documents (.doc) on the default lane: generated files for each
behaviour, the real files of the fixtures, and mutated streams."""
import json
import random
import time

import pytest

import _krel_documents as kd
from conftest import child_report, FIXTURES
from doc_builders import DocBuilder, lvl, sample_document, sprm, style_sheet, u16, u32

OFFICE = FIXTURES / "office"
ALLOWED = ("malformed document", "missing required part", "document is encrypted", "resource limit exceeded")


def doc(text=b"Hello\r", **kw):
    b = DocBuilder(**kw)
    b.text8(text)
    return b


def test_hello_and_sniff():
    data = doc().build()
    assert kd.to_markdown(data=data) == ("doc", "Hello\n")
    assert kd.sniff(data=data) == "doc"


def test_magic_only_stream_is_an_empty_document():
    from container_builders import compound_file

    assert kd.to_markdown(data=compound_file({"WordDocument": b"\xec\xa5"})) == ("doc", "")


@pytest.mark.parametrize(
    "build, message",
    [
        (lambda: doc(flags=0x0100).build(), "document is encrypted"),
        (lambda: _word6(), "malformed document (WordDocument): invalid FIB magic"),
        (lambda: _clx(b"\x03"), "malformed document: malformed Clx"),
    ],
)
def test_refusals(build, message):
    with pytest.raises(ValueError) as e:
        kd.to_markdown(data=build(), format="doc")
    assert str(e.value) == message


def _word6():
    from container_builders import compound_file

    return compound_file({"WordDocument": u16(0xA5DC) + bytes(600)})


def _clx(clx):
    b = doc()
    b.clx = False
    b.table_part(418, clx)
    return b.build()


def test_russian_code_page():
    assert kd.to_markdown(data=doc(b"\xcf\xf0\xe8\xe2\xe5\xf2\x0d", lid=0x0419).build()) == ("doc", "Привет\n")


def test_hyperlink_field():
    data = doc(b'\x13 HYPERLINK "https://example.com" \x14site\x15\r').build()
    assert "[site](https://example.com)" in kd.to_markdown(data=data)[1]


def test_deleted_text_is_dropped():
    b = DocBuilder()
    fc = b.text8(b"keep goneend\r")
    b.char_runs = [(fc, fc + 5, b""), (fc + 5, fc + 9, sprm(0x0800, b"\x01")), (fc + 9, fc + 13, b"")]
    assert kd.to_markdown(data=b.build()) == ("doc", "keep end\n")


def test_repeated_pieces_are_truncated_quickly():
    b = DocBuilder()
    fc = b.text8(b"a" * 1024)
    b.clx = False
    plc = b"".join(u32(i * 1024) for i in range(4097))
    plc += b"".join(u16(0) + u32((fc << 1) | 0x40000000) + u16(0) for _ in range(4096))
    b.table_part(418, b"\x02" + u32(len(plc)) + plc)
    b.counts[0] = 0xFFFFFFFF
    data = b.build()
    begin = time.monotonic()
    fmt, text = kd.to_markdown(data=data)
    assert time.monotonic() - begin < 1
    assert fmt == "doc" and text.startswith("aaaa")


def test_headings_lists_and_styles():
    b = DocBuilder()
    fc = b.text8(b"Title\rone\rtwo\rend\r")
    b.table_part(162, style_sheet([(0, 1, 0xFFF, "Normal", b"", b""), (1, 1, 0, "heading 1", b"", b"")]))
    head = u16(1) + u32(7) + bytes(22) + b"\x01\x00"
    b.table_part(738, head + lvl(1, 0, 0, (1,), "\0."), len(head))
    b.table_part(746, u32(1) + u32(7) + bytes(12))
    in_list = sprm(0x460B, u16(1))
    b.para_runs = [(fc, fc + 6, b"", 1), (fc + 6, fc + 10, in_list), (fc + 10, fc + 14, in_list), (fc + 14, fc + 18, b"")]
    assert kd.to_markdown(data=b.build()) == ("doc", "# Title\n\n1. one\n2. two\n\nend\n")


def _fixture(name):
    path = OFFICE / name
    if not path.exists():
        pytest.skip("fixture missing")
    return path


def test_real_hyperlink():
    assert "[Hyperlink text](http://testuri.org/)" in kd.to_markdown(path=_fixture("document_hyperlink.doc"))[1]


def test_real_lists():
    lines = kd.to_markdown(path=_fixture("document_Lists.doc"))[1].splitlines()
    assert "- Unordered list 1" in lines
    assert "1. Ordered list 1" in lines


def test_real_russian():
    assert "Министерство образования Республики Беларусь" in kd.to_text(path=_fixture("document_52420.doc"))[1]


def test_real_unicode_text():
    assert "“⺎” (U+2E8E)" in kd.to_text(path=_fixture("document_testRangeReplacement.doc"))[1]


def test_real_footnotes():
    path = _fixture("document_test-fields.doc")
    assert "[^1]" in kd.to_markdown(path=path)[1]
    assert "Footnote with field: Fridrich Strba" in kd.to_text(path=path)[1]


def test_real_word6_is_refused():
    with pytest.raises(ValueError) as e:
        kd.to_markdown(path=_fixture("document_Bug49933.doc"))
    assert str(e.value) == "malformed document (WordDocument): invalid FIB magic"


def test_real_embedded_objects():
    path = _fixture("document_word_with_embeded.doc")
    assert kd.sniff(data=path.read_bytes()) == "doc"
    assert kd.to_markdown(path=path)[0] == "doc"


CHILD = r"""
import json, sys, time
import _krel_documents as kd
allowed = tuple(json.loads(sys.argv[2]))
slow = []
for path in sorted(__import__("pathlib").Path(sys.argv[1]).glob("*.doc")):
    for call in (kd.to_markdown, kd.to_text):
        begin = time.monotonic()
        try:
            call(path=str(path))
        except ValueError as e:
            if not str(e).startswith(allowed):
                raise
        if time.monotonic() - begin > 2:
            slow.append(path.name)
peak = 0
for line in open("/proc/self/status"):
    if line.startswith("VmHWM:"):
        peak = int(line.split()[1]) * 1024
print(json.dumps({"slow": slow, "peak": peak}))
"""


def test_every_real_doc_converts_or_fails_cleanly():
    if not OFFICE.exists():
        pytest.skip("fixtures missing")
    result = child_report(CHILD, OFFICE, json.dumps(ALLOWED))
    assert result["slow"] == []
    assert result["peak"] < 1 << 30


def test_mutated_streams_give_a_result_or_a_clean_error():
    rng = random.Random(57)
    base = sample_document()
    word, table, data = base.streams()
    from container_builders import compound_file

    for round_ in range(1000):
        w, t = bytearray(word), bytearray(table)
        target = rng.choice(["fib", "table", "both"])
        for _ in range(rng.randint(1, 8)):
            if target in ("fib", "both"):
                at = rng.choice([rng.randrange(0, 760), rng.randrange(0, len(w))])
                w[at] = rng.randrange(256)
            if target in ("table", "both"):
                t[rng.randrange(len(t))] = rng.randrange(256)
        file = compound_file({"WordDocument": bytes(w), "0Table": bytes(t)})
        begin = time.monotonic()
        try:
            kd.to_markdown(data=file, format="doc")
            kd.to_text(data=file, format="doc")
        except ValueError as e:
            assert str(e).startswith(ALLOWED), (round_, str(e))
        assert time.monotonic() - begin < 5
