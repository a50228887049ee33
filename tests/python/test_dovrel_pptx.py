"""PPTX presentations on the default lane: generated decks for each
behaviour, the real files of the fixtures, and mutated parts."""
import io
import json
import random
import time
import zipfile

import pytest

import _krel_documents as kd
from conftest import child_report, FIXTURES
from pptx_builders import REL, big_deck, deck, paragraph, shape, title

OFFICE = FIXTURES / "office"
ALLOWED = ("malformed document", "missing required part", "document is encrypted", "resource limit exceeded")


def test_title_and_shape():
    data = deck([title("Hello") + shape(paragraph("World"))])
    assert kd.to_markdown(data=data) == ("pptx", "## Hello\n\nWorld\n")
    assert kd.to_text(data=data) == ("pptx", "Hello\n\nWorld\n")


@pytest.mark.parametrize("data, message", [
    (lambda: deck([shape(paragraph("x"))], slide_list=False),
     "malformed document (ppt/presentation.xml): presentation has no slide list"),
    (lambda: deck([""], raw_slides={1: "<p:sld"}), "malformed document: no slide in the presentation could be read"),
])
def test_refusals(data, message):
    with pytest.raises(ValueError) as e:
        kd.to_markdown(data=data(), format="pptx")
    assert str(e.value) == message


def test_link_to_another_slide():
    link = paragraph("next", run_props='<a:rPr><a:hlinkClick r:id="rIdS"/></a:rPr>')
    data = deck([shape(link), title("Two")], slide_rels={1: [("rIdS", REL + "slide", "slide2.xml")]})
    assert "](#slide-2)" in kd.to_markdown(data=data)[1]


def test_date_footer_and_number_placeholders_are_dropped():
    shapes = "".join(shape(paragraph(t), f'<p:ph type="{k}"/>') for k, t in
                     (("dt", "Friday"), ("ftr", "Company"), ("sldNum", "42")))
    md = kd.to_markdown(data=deck([title("T") + shapes]))[1]
    assert md == "## T\n"


def test_notes_follow_the_slide_as_a_quote():
    data = deck([title("T")], notes={1: shape(paragraph("Remember"), '<p:ph type="body" idx="1"/>')})
    assert kd.to_markdown(data=data)[1] == "## T\n\n> Remember\n"


def test_repeated_slide_converts_once(caplog):
    data = deck([shape(paragraph("Only once"))], order=[1] * 100_000)
    begin = time.monotonic()
    md = kd.to_markdown(data=data)[1]
    assert md == "Only once\n"
    assert time.monotonic() - begin < 5


def _fixture(name):
    path = OFFICE / name
    if not path.exists():
        pytest.skip("fixture missing")
    return path


def test_real_signed_hello():
    assert kd.to_markdown(path=_fixture("xmldsign_hello-world-signed.pptx")) == ("pptx", "## Hello\n\nWorld\n")


def test_real_layouts():
    lines = kd.to_markdown(path=_fixture("slideshow_layouts.pptx"))[1].splitlines()
    heads = [lines.index(h) for h in ("## Centered Title", "## Title Only", "## Headers & Footers")]
    assert heads == sorted(heads)
    text = "\n".join(lines)
    assert "Friday, October 21, 2011" not in text and "Apache Software Foundation" not in text


def test_real_chart_and_stress():
    assert "## My Scatter Chart" in kd.to_markdown(path=_fixture("slideshow_scatter-chart.pptx"))[1].splitlines()
    text = kd.to_text(path=_fixture("integration_stress013.pptx"))[1]
    assert "Benchmark Format and Suite" in text and "Rapid improvement in hard problems!" in text


CHILD = r"""
import json, sys, time
import _krel_documents as kd
allowed = tuple(json.loads(sys.argv[2]))
slow = []
paths = sorted(__import__("pathlib").Path(sys.argv[1]).glob("*.ppt*"))
for path in paths:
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
print(json.dumps({"slow": slow, "peak": peak, "count": len(paths)}))
"""


def test_every_real_presentation_converts_or_fails_cleanly():
    if not OFFICE.exists():
        pytest.skip("fixtures missing")
    result = child_report(CHILD, OFFICE, json.dumps(ALLOWED))
    assert result["slow"] == []
    assert result["peak"] < 1 << 30


def test_mutated_parts_give_a_result_or_a_clean_error():
    rng = random.Random(58)
    base = big_deck(3)
    with zipfile.ZipFile(io.BytesIO(base)) as z:
        parts = {name: z.read(name) for name in z.namelist()}
    targets = ["ppt/presentation.xml", "ppt/slides/slide1.xml", "ppt/slides/slide2.xml"]
    for round_ in range(1000):
        mutated = dict(parts)
        name = rng.choice(targets)
        b = bytearray(mutated[name])
        for _ in range(rng.randint(1, 8)):
            b[rng.randrange(len(b))] = rng.randrange(256)
        mutated[name] = bytes(b)
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            for k, v in mutated.items():
                z.writestr(k, v)
        data = buf.getvalue()
        begin = time.monotonic()
        try:
            kd.to_markdown(data=data, format="pptx")
            kd.to_text(data=data, format="pptx")
        except ValueError as e:
            assert str(e).startswith(ALLOWED), (round_, str(e))
        assert time.monotonic() - begin < 5
