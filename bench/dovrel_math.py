#!/usr/bin/env python3
"""Equations to TeX beside pandoc, in one run, on 2,000 equations (the forty
test formulas repeated, written by pandoc):

- Office Math: a DOCX whose word/document.xml we parse and whose every
  m:oMathPara goes through omml_element_to_math, beside
  `pandoc -f docx -t latex` on the same file;
- MathML: an HTML page of the same formulas as MathML (pandoc's TeX
  annotations removed, so both sides read the presentation markup), each
  "math" element through mathml_element_to_tex after parsing the page,
  beside `pandoc -f html -t latex` on the same page.

Our side runs in this process on the bytes already in memory (the DOCX's
unzipping is not counted); pandoc's side is its whole command. Prints both
times and their ratio (above 1: we are faster).

Run: PYTHONPATH=build/python /usr/bin/python3 bench/dovrel_math.py
Rounds: BENCH_ROUNDS (default 5; the best round of each side counts).
Equations: BENCH_EQUATIONS (default 2000, a multiple of 40).
"""
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures"))
import math_formulas  # noqa: E402


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def main():
    try:
        import _krel_testhooks as hooks
    except ImportError as e:
        sys.exit(f"missing: {e} (build the tree and set PYTHONPATH=build/python)")
    missing = math_formulas.missing_tools()
    if missing:
        sys.exit(f"missing Debian packages: {' '.join(missing)}")
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    equations = int(os.environ.get("BENCH_EQUATIONS", "2000"))
    repeat = max(1, equations // len(math_formulas.FORMULAS))
    count = repeat * len(math_formulas.FORMULAS)

    with tempfile.TemporaryDirectory() as tmp:
        docx = os.path.join(tmp, "equations.docx")
        math_formulas.write_docx(docx, repeat)
        part = math_formulas.document_xml(docx)
        page = os.path.join(tmp, "equations.html")
        math_formulas.write_mathml_html(page, repeat)
        with open(page, encoding="utf-8") as f:
            html = re.sub(r"<annotation\b.*?</annotation>", "", f.read(), flags=re.S)
        stripped = os.path.join(tmp, "stripped.html")
        with open(stripped, "w", encoding="utf-8") as f:
            f.write(html)
        body = ("<body>" + html + "</body>").encode()

        paragraphs = hooks.dovrel_omml_to_math(part)
        formulas = hooks.dovrel_mathml_to_tex(body)
        assert len(paragraphs) == count and all(p and p[0] for p in paragraphs), "Office Math conversion"
        assert len(formulas) == count and all(formulas), "MathML conversion"

        def pandoc(*args):
            subprocess.run(["pandoc", *args], check=True, stdout=subprocess.DEVNULL)

        # Rounds alternate between the sides, so a busy machine slows both alike.
        cases = [
            ("Office Math (DOCX)", lambda: hooks.dovrel_omml_to_math(part),
             lambda: pandoc("-f", "docx", "-t", "latex", docx)),
            ("MathML (HTML)", lambda: hooks.dovrel_mathml_to_tex(body),
             lambda: pandoc("-f", "html", "-t", "latex", stripped)),
        ]
        for name, ours, peer in cases:
            t_ours, t_peer = float("inf"), float("inf")
            for _ in range(rounds):
                t_ours = min(t_ours, timed(ours))
                t_peer = min(t_peer, timed(peer))
            print(f"{name}, {count} equations: ours {t_ours * 1e3:.1f} ms, pandoc {t_peer * 1e3:.0f} ms, "
                  f"ratio {t_peer / t_ours:.1f}x")


if __name__ == "__main__":
    main()
