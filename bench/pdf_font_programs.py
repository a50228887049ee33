#!/usr/bin/env python3
"""CFF charsets and encodings against python3-fonttools in the same run, on
the same programs:

- the three bare CFF programs (FontFile3 /Type1C) of the 021 PDF/A fixture;
- a generated CFF program of 2,000 glyphs (fontTools' FontBuilder, a custom
  charset of glyph-list and uniXXXX names).

Ours: parse_cff_encoding plus read_cff_code_to_gid (WinAnsiEncoding with
/Differences [27 /ff /fi]) on each program, timed in the C++ helper
build/bench/bench_pdf_font_programs. Peer: fontTools' CFFFontSet reading
the same bytes (decompile, then its charset and Encoding), in this process.
Ratios above 1: we are faster. Target: 50 times.

The helper's "cmap" mode is the other half of the font-program benchmark
(parse_truetype_cmap beside FreeType); this script runs it too.

Run: /usr/bin/python3 bench/pdf_font_programs.py   (after building)
Rounds: BENCH_ROUNDS (default 9; the best round of each side counts, and the
best of three helper launches).
"""
import io
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURE = os.path.join(ROOT, "..", "shared", "fixtures", "pdf", "021-pdfa_crazyones-pdfa.pdf")
HELPER = os.path.join(ROOT, "build", "bench", "bench_pdf_font_programs")

try:
    from fontTools.agl import UV2AGL
    from fontTools.cffLib import CFFFontSet
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
except ImportError:
    sys.exit("fontTools not found (apt-get install python3-fonttools)")


def generated_cff(glyphs=2000):
    """A CFF program with `glyphs` glyphs named after consecutive code points."""
    names, seen, cp = [".notdef"], {".notdef"}, 0x20
    while len(names) < glyphs:
        name = UV2AGL.get(cp, f"uni{cp:04X}")
        if name not in seen:
            names.append(name)
            seen.add(name)
        cp += 1
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    charstrings = {}
    for name in names:
        charstrings[name] = T2CharStringPen(500, None).getCharString()
    fb.setupCFF("Generated2000", {}, charstrings, {})
    return fb.font["CFF "].compile(fb.font)


def fonttools_read(programs):
    for data in programs:
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None)
        top = cff[cff.fontNames[0]]
        top.charset
        top.Encoding


def best(rounds, repeat, fn):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(repeat):
            fn()
        times.append((time.perf_counter() - start) / repeat)
    return min(times)


def run_helper(args):
    out = subprocess.run([HELPER] + args, capture_output=True, text=True, check=True).stdout
    return out


def main():
    if not os.path.exists(HELPER):
        sys.exit(f"{HELPER} not built (cmake --build build)")
    rounds = int(os.environ.get("BENCH_ROUNDS", "9"))
    with tempfile.TemporaryDirectory() as tmp:
        fixture_dir = os.path.join(tmp, "021")
        run_helper(["extract", FIXTURE, fixture_dir])
        fixture_files = sorted(os.path.join(fixture_dir, f) for f in os.listdir(fixture_dir))
        generated = os.path.join(tmp, "generated.cff")
        with open(generated, "wb") as f:
            f.write(generated_cff())
        for label, files in (("021 programs (SFTI1440, SFTI1200, SFRM0900)", fixture_files),
                             ("generated 2,000-glyph CFF", [generated])):
            programs = [open(p, "rb").read() for p in files]
            # The helper runs in its own process: a few launches, so that one
            # landing on a busy core does not decide the figure.
            ours_s = min(float(dict(line.split() for line in run_helper(["cff", str(rounds)] + files).splitlines())
                               ["seconds"]) for _ in range(3))
            peer_s = best(rounds, 20, lambda: fonttools_read(programs))
            kb = sum(len(p) for p in programs) / 1024
            print(f"{label}, {kb:.1f} KiB: ours {ours_s * 1e6:.2f} us, fontTools CFFFontSet {peer_s * 1e6:.1f} us "
                  f"per pass, ratio {peer_s / ours_s:.0f}x")
    print()
    print("parse_truetype_cmap beside FreeType (open + charmap walk), microseconds per program:")
    print(run_helper(["cmap", str(rounds)]), end="")


if __name__ == "__main__":
    main()
