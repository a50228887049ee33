"""The PDF fixtures as the peer benchmarks open them with PyMuPDF."""
import os
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "shared", "fixtures", "pdf")
PASSWORD = "openpassword"  # 005-libreoffice-writer-password


def fixture_files():
    return sorted(os.path.join(FIXTURES, n) for n in os.listdir(FIXTURES) if n.endswith(".pdf"))


def open_with_fitz(files):
    """Every file opened (and unlocked) with PyMuPDF; ImportError without it."""
    import fitz
    docs = []
    for path in files:
        doc = fitz.open(path)
        if doc.needs_pass:
            doc.authenticate(PASSWORD)
        docs.append(doc)
    return docs


def fitz_seconds_per_page(files, rounds):
    """PyMuPDF's best mean get_text() time per page over the files, and the
    page count; ImportError without it."""
    docs = open_with_fitz(files)
    pages = sum(doc.page_count for doc in docs)
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        for doc in docs:
            for page in doc:
                page.get_text()
        best = min(best, time.perf_counter() - start)
    return best / pages, pages
