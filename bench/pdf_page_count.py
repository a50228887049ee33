#!/usr/bin/env python3
"""pdf_page_count against python3-fitz's page count, in one process, over
every PDF fixture and a generated file of 65,000 objects packed in object
streams. Both sides open each file from its path and count its pages; the
totals of each set and their ratio are printed (peer time / our time:
above 1 we are faster, below 1 slower).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/pdf_page_count.py
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts).
python3-fitz (a Debian package) is installed when missing and the caller
is root; it is a peer of the benchmark only, never a dependency.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

import _krel_documents as D

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "shared", "fixtures", "pdf")
PASSWORDS = {"005-libreoffice-writer-password_libreoffice-writer-password.pdf": "openpassword"}
OBJECTS = 65_000
PAGES = 5_000
PER_STREAM = 200


def load_fitz():
    try:
        import fitz
        return fitz
    except ImportError:
        pass
    if os.geteuid() == 0 and shutil.which("apt-get"):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", "python3-fitz"], env=env,
                       check=False, stdout=subprocess.DEVNULL)
        try:
            import fitz
            return fitz
        except ImportError:
            pass
    sys.exit("python3-fitz not available (apt-get install python3-fitz)")


def object_stream_file(path):
    """Catalog 1, page-tree root 2, PAGES pages and the rest small font-like
    dictionaries: OBJECTS objects in Flate object streams of PER_STREAM,
    found through a Flate cross-reference stream."""
    bodies = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    first_page = 3
    kids = b" ".join(b"%d 0 R" % n for n in range(first_page, first_page + PAGES))
    bodies[2] = b"<< /Type /Pages /Count %d /Kids [%s] /MediaBox [0 0 612 792] >>" % (PAGES, kids)
    for n in range(first_page, first_page + PAGES):
        bodies[n] = b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 %d 0 R >> >> >>" % (
            first_page + PAGES + (n % 1000))
    for n in range(first_page + PAGES, OBJECTS + 1):
        bodies[n] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica%d /Encoding /WinAnsiEncoding >>" % n
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    rows = {0: (0, 0, 65535)}
    numbers = sorted(bodies)
    stream_number = OBJECTS + 1
    for start in range(0, len(numbers), PER_STREAM):
        chunk = numbers[start:start + PER_STREAM]
        header, data = b"", b""
        for index, n in enumerate(chunk):
            header += b"%d %d " % (n, len(data))
            data += bodies[n] + b"\n"
            rows[n] = (2, stream_number, index)
        packed = zlib.compress(header + data)
        rows[stream_number] = (1, len(out), 0)
        out += b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (
            stream_number, len(chunk), len(header), len(packed))
        out += packed + b"\nendstream\nendobj\n"
        stream_number += 1
    xref_number = stream_number
    rows[xref_number] = (1, len(out), 0)
    size = xref_number + 1
    records = b"".join(bytes([t]) + a.to_bytes(4, "big") + b.to_bytes(2, "big")
                       for t, a, b in (rows.get(n, (0, 0, 0)) for n in range(size)))
    packed = zlib.compress(records)
    out += b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length %d >>\nstream\n" % (
        xref_number, size, len(packed))
    out += packed + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % rows[xref_number][1]
    with open(path, "wb") as f:
        f.write(out)


def ours(files):
    counts = {}
    start = time.perf_counter()
    for f in files:
        name = os.path.basename(f)
        try:
            counts[name] = D.pdf_page_count(path=f, password=PASSWORDS.get(name))
        except ValueError as e:
            counts[name] = "error: " + str(e)[:60]
    return time.perf_counter() - start, counts


def peer(fitz, files):
    counts = {}
    start = time.perf_counter()
    for f in files:
        name = os.path.basename(f)
        try:
            doc = fitz.open(f)
            if name in PASSWORDS:
                doc.authenticate(PASSWORDS[name])
            counts[name] = doc.page_count
            doc.close()
        except Exception as e:  # the peer's own failures are counted, not fatal
            counts[name] = "error: " + str(e)[:60]
    return time.perf_counter() - start, counts


def compare(label, fitz, files, rounds):
    best_ours = min(ours(files)[0] for _ in range(rounds))
    best_peer = min(peer(fitz, files)[0] for _ in range(rounds))
    _, a = ours(files)
    _, b = peer(fitz, files)
    n = len(files)
    print(f"{label} ({n} files): pdf_page_count {best_ours * 1e3:.1f} ms, fitz page_count {best_peer * 1e3:.1f} ms, "
          f"ratio {best_peer / best_ours:.2f}x")
    differ = {k: (a[k], b[k]) for k in a if a[k] != b[k]}
    if differ:
        print("  counts that differ (ours, fitz):", differ)
    return best_ours, best_peer


def main():
    fitz = load_fitz()
    fitz.TOOLS.mupdf_display_errors(False)
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    fixtures = sorted(os.path.join(FIXTURES, n) for n in os.listdir(FIXTURES) if n.endswith(".pdf"))
    with tempfile.TemporaryDirectory() as scratch:
        generated = os.path.join(scratch, f"object_streams_{OBJECTS}.pdf")
        object_stream_file(generated)
        total_ours, total_peer = 0.0, 0.0
        for label, files in (("fixtures", fixtures), (f"{OBJECTS:,} objects in object streams", [generated])):
            o, p = compare(label, fitz, files, rounds)
            total_ours += o
            total_peer += p
        print(f"total: pdf_page_count {total_ours * 1e3:.1f} ms, fitz {total_peer * 1e3:.1f} ms, "
              f"ratio {total_peer / total_ours:.2f}x (target: at least 1.00x)")


if __name__ == "__main__":
    main()
