"""The PDF fixtures as the peer benchmarks open them with PyMuPDF."""
import importlib.util
import os
import time

from fresh_processes import best_call, process_count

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


def fitz_peer_per_page(files, rounds):
    """fitz_seconds_per_page in fresh processes (the best), printed as the
    peer line; (None, 0) and a note without PyMuPDF."""
    if importlib.util.find_spec("fitz") is None:
        print("PyMuPDF missing (apt-get install python3-fitz); printing our figures only")
        return None, 0
    peer, pages = best_call("fixture_docs", "fitz_seconds_per_page", files, rounds)
    print(f"peer: fitz get_text() {peer * 1e6:.1f} us per page (mean over {pages} pages of {len(files)} files, "
          f"best of {process_count()} processes)")
    return peer, pages


def fitz_read_pages(path, *text_args):
    """Opens `path` with PyMuPDF and calls get_text(*text_args) on every page;
    a file it cannot read counts as read."""
    import fitz
    try:
        doc = fitz.open(path)
        if doc.needs_pass:
            doc.authenticate("")
        for page in doc:
            page.get_text(*text_args)
        doc.close()
    except Exception:
        pass
