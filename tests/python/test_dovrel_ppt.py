"""PowerPoint 97 presentations (.ppt) on the default lane: generated files
for each behaviour, the real files of the fixtures, and mutated streams."""
import random
import struct
import time

import pytest

import _krel_documents as kd
from conftest import FIXTURES
from container_builders import compound_file
from ppt_builders import container, ppt, streams, text

OFFICE = FIXTURES / "office"
ALLOWED = ("malformed document", "missing required part", "document is encrypted", "resource limit exceeded")


def test_slides_titles_and_notes():
    data = ppt([("Title", "Body", "Notes"), ("Second", "", "")])
    assert kd.sniff(data=data) == "ppt"
    assert kd.to_markdown(data=data) == ("ppt", "## Title\n\nBody\n\n> Notes\n\n## Second\n")


@pytest.mark.parametrize("build, message", [
    (lambda: compound_file({"PowerPoint Document": b"", "Current User": bytes(12) + struct.pack("<I", 0xF3D1C4DF)}),
     "document is encrypted"),
    (lambda: compound_file({"PowerPoint Document": _nested_notes(100)}),
     "resource limit exceeded (max_record_depth): record nesting exceeds 64"),
])
def test_refusals(build, message):
    with pytest.raises(ValueError) as e:
        kd.to_markdown(data=build(), format="ppt")
    assert str(e.value) == message


def _nested_notes(depth):
    body = text(1, "deep")
    for _ in range(depth):
        body = container(1008, body)
    return body


def test_raw_order_without_current_user():
    data = compound_file({"PowerPoint Document": container(1006, text(1, "Recovered"))})
    assert kd.to_markdown(data=data, format="ppt") == ("ppt", "Recovered\n")


def _fixture(name):
    path = OFFICE / name
    if not path.exists():
        pytest.skip("fixture missing")
    return path


def _in_order(lines, wanted):
    at = [lines.index(w) for w in wanted]
    assert at == sorted(at)


def test_real_files():
    lines = kd.to_markdown(path=_fixture("slideshow_basic_test_ppt_file.ppt"))[1].splitlines()
    _in_order(lines, ["## This is a test title", "> These are the notes for page 1", "## This is the title on page 2"])
    assert "## POSITION CONTROL ADDITIONAL NOTES" in kd.to_markdown(path=_fixture("slideshow_bug58718_349008.ppt"))[1].splitlines()
    assert "RISPETTO DAO 100%" in kd.to_text(path=_fixture("slideshow_57272_corrupted_usereditatom.ppt"))[1]
    for name, message in (("slideshow_Password_Protected-np-hello.ppt", "document is encrypted"),
                          ("slideshow_pp40only.ppt", "missing required part: PowerPoint Document")):
        with pytest.raises(ValueError) as e:
            kd.to_markdown(path=_fixture(name))
        assert str(e.value) == message


def test_mutated_streams_give_a_result_or_a_clean_error():
    rng = random.Random(58)
    document, user = streams([("Title", "Body text", "Notes"), ("Two", "More", "")])
    for round_ in range(1000):
        d, u = bytearray(document), bytearray(user)
        for _ in range(rng.randint(1, 8)):
            if rng.random() < 0.8:
                d[rng.randrange(len(d))] = rng.randrange(256)
            else:
                u[rng.randrange(len(u))] = rng.randrange(256)
        data = compound_file({"PowerPoint Document": bytes(d), "Current User": bytes(u)})
        begin = time.monotonic()
        try:
            kd.to_markdown(data=data, format="ppt")
            kd.to_text(data=data, format="ppt")
        except ValueError as e:
            assert str(e).startswith(ALLOWED), (round_, str(e))
        assert time.monotonic() - begin < 5
