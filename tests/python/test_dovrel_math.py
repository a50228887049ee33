"""Equations to TeX, on real and produced documents: the Office Math of a
real presentation, and the Office Math and MathML that pandoc writes for
forty formulas, all give TeX that KaTeX parses; so do the converters'
tables, save the four commands KaTeX lacks."""
import sys
import zipfile

import pytest

from conftest import FIXTURES, ROOT

sys.path.insert(0, str(ROOT / "tests" / "fixtures"))
import math_formulas  # noqa: E402

hooks = pytest.importorskip("_krel_testhooks")

OMML_NS = "http://schemas.openxmlformats.org/officeDocument/2006/math"
# Valid amsmath / mathdots TeX that KaTeX 0.16 does not know.
KEPT_COMMANDS = ("\\iddots", "\\iiiint", "\\dddot", "\\ddddot")


@pytest.fixture(scope="module")
def tools():
    missing = math_formulas.missing_tools()
    if missing:
        pytest.skip(f"not installed (Debian packages {', '.join(missing)})")


def test_presentation_equations():
    path = FIXTURES / "office" / "integration_stress013.pptx"
    if not path.exists():
        pytest.skip("fixtures not present")
    with zipfile.ZipFile(path) as archive:
        for slide in (5, 9, 10):
            # Italic U+1D465 folds to x, U+2212 to "-".
            paragraphs = hooks.dovrel_omml_to_math(archive.read(f"ppt/slides/slide{slide}.xml"))
            assert paragraphs == [["\\sqrt{x+1}-\\sqrt{x}"]], slide


def test_pandoc_office_math(tools, tmp_path):
    docx = tmp_path / "formulas.docx"
    math_formulas.write_docx(docx)
    paragraphs = hooks.dovrel_omml_to_math(math_formulas.document_xml(docx))
    assert len(paragraphs) == len(math_formulas.FORMULAS)
    texts = []
    for formula, equations in zip(math_formulas.FORMULAS, paragraphs):
        assert len(equations) == 1 and equations[0], formula
        texts.append(equations[0])
    assert texts[1] == "\\sum_{i\\mathrm{=}1}^{n}{x_{i}^{2}}"
    failures = math_formulas.katex_failures(texts)
    assert failures == [], [(math_formulas.FORMULAS[i], texts[i], m) for i, m in failures]


def test_pandoc_mathml(tools, tmp_path):
    page = tmp_path / "formulas.html"
    math_formulas.write_mathml_html(page)
    elements = math_formulas.math_elements(page)
    assert len(elements) == len(math_formulas.FORMULAS)
    texts = [t for e in elements for t in hooks.dovrel_mathml_to_tex(e.encode())]
    assert len(texts) == len(elements)
    for formula, text in zip(math_formulas.FORMULAS, texts):
        assert text, formula
    assert texts[0] == "\\frac{a+b}{c}"
    failures = math_formulas.katex_failures(texts)
    assert failures == [], [(math_formulas.FORMULAS[i], texts[i], m) for i, m in failures]
    # With the annotation kept, the author's TeX comes back unchanged.
    annotated = math_formulas.math_elements(page, drop_annotations=False)
    assert hooks.dovrel_mathml_to_tex(annotated[1].encode()) == [math_formulas.FORMULAS[1]]


def _entity(cp):
    return "&#x%X;" % cp


def test_table_entries_parse_under_katex(tools):
    """Every symbol, fence and accent, written through the converters as a
    document would bring it, gives TeX KaTeX parses; only the commands it
    lacks fail."""
    tables = hooks.dovrel_math_tables()
    mathml = []
    for cp, _ in tables["symbols"]:
        mathml.append(f"<math><mi>a</mi><mo>{_entity(cp)}</mo><mi>b</mi></math>")
    for cp, _ in tables["delimiters"]:
        mathml.append(f"<math><mfenced open='{_entity(cp)}' close='{_entity(cp)}'><mi>x</mi></mfenced></math>")
    for cp, _, _ in tables["mathml_accents"]:
        mathml.append(f"<math><mover><mi>x</mi><mo>{_entity(cp)}</mo></mover></math>")
        mathml.append(f"<math><munder><mi>x</mi><mo>{_entity(cp)}</mo></munder></math>")
    for font in ("bold", "bold-italic", "script", "fraktur", "double-struck", "sans-serif", "monospace"):
        mathml.append(f"<math><mi mathvariant='{font}'>x</mi></math>")
    for name in tables["operator_names"]:
        mathml.append(f"<math><munder><mi>{name}</mi><mi>x</mi></munder><mi>y</mi></math>")
    texts = hooks.dovrel_mathml_to_tex(("<r>" + "".join(mathml) + "</r>").encode())
    assert len(texts) == len(mathml)

    paragraphs = "".join(
        f"<m:oMathPara><m:oMath><m:acc><m:accPr><m:chr m:val='{_entity(cp)}'/></m:accPr>"
        f"<m:e><m:r><m:t>x</m:t></m:r></m:e></m:acc></m:oMath></m:oMathPara>"
        for cp, _ in tables["omml_accents"])
    omml = hooks.dovrel_omml_to_math(f"<r xmlns:m='{OMML_NS}'>{paragraphs}</r>".encode())
    texts += [equations[0] for equations in omml]
    assert len(omml) == len(tables["omml_accents"])

    failed = {texts[i] for i, _ in math_formulas.katex_failures(texts)}
    assert all(any(c in t for c in KEPT_COMMANDS) for t in failed), failed
    assert all(any(c in t for t in failed) for c in KEPT_COMMANDS)


# The TeX the converters give for the hand-built cases of their unit tests.
CASE_TEXTS = [
    "\\alpha x", "\\alpha2", "\\alpha\\beta", "{x+1}", "{\\,}",
    "\\char`^", "\\ ", "\\text{50\\%}",
    "\\mathbf{AB}", "\\mathbb{R}", "\\mathbf{\\alpha}", "\\operatorname{pr}",
    "\\mathrm{\\alpha\\beta}", "\\mathbf{x}", "\\mathrm{\\mathbf{xy}}",
    "{a\\atop b}", "\\frac{a}{b}", "{a}/{b}", "\\sqrt[3]{x}", "\\sum_{i=1}^{n}",
    "\\overset{\\char`^}{x}", "\\left(a;b,c,d\\right)", "\\cancel{x}", "\\!", "x^2",
    "{}_{c}^{d}{X}_{a}^{b}", "\\begin{matrix} a & b \\\\ c & d \\end{matrix}",
    "{x+1}^{2}", "{}^{2}", "\\left.a\\middle|b\\right)", "\\left(a,b\\right)", "\\left(a\\middle|b\\right)",
    "\\sum\\nolimits_{i=1}^{n}{x}", "\\int\\limits_{0}^{1}{x}", "\\sqrt{x}", "\\text{a b}",
    "\\sin{x}", "\\operatorname{foo}{x}",
    "\\begin{aligned} a & =b \\\\ c & =d \\end{aligned}", "\\begin{gathered} a=b \\\\ c=d \\end{gathered}",
]


def test_case_texts_parse_under_katex(tools):
    failures = math_formulas.katex_failures(CASE_TEXTS)
    assert failures == [], [(CASE_TEXTS[i], m) for i, m in failures]
