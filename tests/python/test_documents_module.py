import os
import subprocess
import sys
import warnings

import pytest

from conftest import BUILD_PYTHON


def test_module_attributes_and_order():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        import _krel_documents as D
    assert D.__version__ == "0.15.0"
    assert D.__all__ == [
        "__version__", "NeedsOcrError", "PdfClassification", "pdf_classify", "pdf_extract",
        "pdf_link_uris", "pdf_page_count", "to_markdown", "to_text", "sniff",
    ]
    assert D.to_markdown.__module__ == "_krel_documents"
    assert D.to_markdown.__text_signature__ == (
        "(path=None, data=None, format=None, backend=None, pages=None, password=None, max_bytes=None)")
    assert D.sniff.__text_signature__ == "(data)"


def test_importing_raises_no_deprecation_warning():
    code = "import warnings; warnings.simplefilter('error'); import _krel_documents, _krel"
    subprocess.run([sys.executable, "-c", code], check=True, env={**os.environ, "PYTHONPATH": str(BUILD_PYTHON)})


def test_needs_ocr_error_class():
    import _krel_documents as D
    assert issubclass(D.NeedsOcrError, ValueError)
    assert D.NeedsOcrError.__module__ == "_krel_documents"
    e = D.NeedsOcrError("x")
    with pytest.raises(AttributeError):
        e.pages
    with pytest.raises(AttributeError):
        e.page_count


def test_pdf_classification_cannot_be_built_from_python():
    import _krel_documents as D
    with pytest.raises(TypeError):
        D.PdfClassification()
    assert D.PdfClassification.__name__ == "PdfClassification"
    assert {"page_count", "page_kinds", "pages_needing_ocr", "has_text", "image_only"} <= set(dir(D.PdfClassification))


def _interpreters():
    """Other CPython interpreters of versions 3.10 to 3.13 found on this machine."""
    found = {}
    roots = [os.path.expanduser("~/.pyenv/versions"), "/usr/local/bin", "/usr/bin"]
    for minor in (10, 11, 12, 13):
        candidates = [f"/usr/bin/python3.{minor}", f"/usr/local/bin/python3.{minor}"]
        vdir = roots[0]
        if os.path.isdir(vdir):
            for name in sorted(os.listdir(vdir)):
                if name.startswith(f"3.{minor}."):
                    candidates.append(os.path.join(vdir, name, "bin", f"python3.{minor}"))
        for c in candidates:
            if os.access(c, os.X_OK):
                found[minor] = c
                break
    return found


@pytest.mark.parametrize("minor", [10, 11, 12, 13])
def test_stable_abi_imports_under_each_interpreter(minor):
    interp = _interpreters().get(minor)
    if interp is None:
        pytest.skip(f"no Python 3.{minor} on this machine")
    code = (
        "import warnings; warnings.simplefilter('error');"
        "import _krel_documents as D, _krel;"
        "assert D.sniff(b'a,b\\n1,2\\n') == 'csv'"
    )
    env = {"PATH": os.environ.get("PATH", ""), "PYTHONPATH": str(BUILD_PYTHON)}
    subprocess.run([interp, "-I", "-c", f"import sys; sys.path.insert(0, {str(BUILD_PYTHON)!r}); {code}"],
                   check=True, env=env)
