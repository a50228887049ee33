#!/usr/bin/env python3
"""ToUnicode CMap parsing and glyph-name lookup against python3-pdfminer in
the same run, on the same input:

- parse_cmap over every ToUnicode stream of the PDF fixtures and over a
  generated 65,536-entry CMap, beside pdfminer's CMapParser (MB/s);
- lookup_glyph_name over the 4,281 glyph-list names and their uniXXXX forms,
  beside pdfminer's encodingdb.name2unicode (calls per second).

Ours runs in the C++ helper build/bench/bench_pdf_font_tables (pure parse and
lookup time); pdfminer runs in this process. Ratios above 1: we are faster.

Run: /usr/bin/python3 bench/pdf_font_tables.py   (after building)
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts).
"""
import io
import logging
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURES = os.path.join(ROOT, "..", "shared", "fixtures", "pdf")
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_font_tables")

try:
    from pdfminer.cmapdb import CMapParser, FileUnicodeMap
    from pdfminer.encodingdb import name2unicode
    from pdfminer.glyphlist import glyphname2unicode
    from pdfminer.pdfdocument import PDFDocument
    from pdfminer.pdfparser import PDFParser
    from pdfminer.pdftypes import resolve1, PDFStream
except ImportError:
    sys.exit("pdfminer not found (apt-get install python3-pdfminer)")

logging.disable(logging.WARNING)


def fixture_to_unicode_streams():
    """Decoded bytes of every distinct ToUnicode stream of the fixtures."""
    streams = {}
    for name in sorted(os.listdir(FIXTURES)):
        if not name.endswith(".pdf"):
            continue
        try:
            with open(os.path.join(FIXTURES, name), "rb") as f:
                doc = PDFDocument(PDFParser(f))
                for xref in doc.xrefs:
                    for objid in xref.get_objids():
                        try:
                            obj = doc.getobj(objid)
                        except Exception:
                            continue
                        if isinstance(obj, dict) and "ToUnicode" in obj:
                            stream = resolve1(obj["ToUnicode"])
                            if isinstance(stream, PDFStream):
                                data = stream.get_data()
                                streams[data] = name
        except Exception:
            continue
    return list(streams)


def generated_cmap():
    """65,536 bfchar entries in blocks of 100, scattered destinations."""
    out = io.StringIO()
    out.write("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n")
    out.write("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n")
    for block in range(0, 65536, 100):
        n = min(100, 65536 - block)
        out.write(f"{n} beginbfchar\n")
        for code in range(block, block + n):
            dest = 0x20 + (code * 7919) % 0xD000
            out.write(f"<{code:04X}> <{dest:04X}>\n")
        out.write("endbfchar\n")
    out.write("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n")
    return out.getvalue().encode("ascii")


def pdfminer_parse(streams):
    for data in streams:
        cmap = FileUnicodeMap()
        CMapParser(cmap, io.BytesIO(data)).run()


def pdfminer_names(names):
    found = 0
    for name in names:
        try:
            name2unicode(name)
            found += 1
        except Exception:
            pass
    return found


def best(rounds, fn):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def run_helper(args):
    out = subprocess.run([HELPER] + args, capture_output=True, text=True, check=True).stdout
    return {k: float(v) for k, v in (line.split() for line in out.splitlines())}


def main():
    if not os.path.exists(HELPER):
        sys.exit(f"{HELPER} not built (cmake --build build)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    fixtures = fixture_to_unicode_streams()
    big = generated_cmap()
    names = sorted(glyphname2unicode)
    names += sorted({f"uni{ord(glyphname2unicode[n][0]):04X}" for n in glyphname2unicode})

    with tempfile.TemporaryDirectory() as tmp:
        fixture_files = []
        for i, data in enumerate(fixtures):
            path = os.path.join(tmp, f"tu{i}")
            with open(path, "wb") as f:
                f.write(data)
            fixture_files.append(path)
        big_file = os.path.join(tmp, "big")
        with open(big_file, "wb") as f:
            f.write(big)
        names_file = os.path.join(tmp, "names")
        with open(names_file, "w") as f:
            f.write("\n".join(names) + "\n")

        for label, files, data in (("fixture ToUnicode streams", fixture_files, fixtures),
                                   ("generated 65,536-entry CMap", [big_file], [big])):
            ours = run_helper(["cmap", str(rounds)] + files)
            mb = ours["bytes"] / 1e6
            peer = best(rounds, lambda: pdfminer_parse(data))
            ours_rate, peer_rate = mb / ours["seconds"], mb / peer
            print(f"parse_cmap, {label} ({len(files)} streams, {mb:.3f} MB): ours {ours_rate:.1f} MB/s, "
                  f"pdfminer CMapParser {peer_rate:.2f} MB/s, ratio {ours_rate / peer_rate:.0f}x")

        ours = run_helper(["glyphs", str(rounds), names_file])
        ours_rate = ours["calls"] / ours["seconds"]
        peer = best(rounds, lambda: pdfminer_names(names))
        peer_rate = len(names) / peer
        print(f"lookup_glyph_name, {len(names)} names (glyph list + uniXXXX): ours {ours_rate / 1e6:.1f} M calls/s, "
              f"pdfminer name2unicode {peer_rate / 1e6:.2f} M calls/s, ratio {ours_rate / peer_rate:.0f}x")


if __name__ == "__main__":
    main()
