"""The Markdown writer keeps document text literal: random single-line
texts, as plain runs and in bold, italic and struck runs, written as a
paragraph, a heading and table cells, come back from a reference GFM
parser (cmark-gfm) as exactly that text, with one emphasis element per
styled run and no other markup; so do paragraphs whose runs are broken
into lines by hard line breaks."""
import html.parser
import random
import re
import shutil
import subprocess

import pytest

hooks = pytest.importorskip("_krel_testhooks")

CMARK = shutil.which("cmark-gfm")
ALPHABET = (
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~" * 3
    + "0123456789"
    + "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    + " \t\u00e9\u00a0"
)
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
STYLE_TAGS = {"b": "strong", "i": "em", "s": "del"}
SAMPLES = 20000
BATCH = 1000


def random_runs(rng):
    """1 to 3 runs; a styled run starts and ends with a letter and is set
    off from its neighbours by spaces."""
    runs = []
    for k in range(rng.randint(1, 3)):
        style = rng.choice(["", "", "b", "i", "s"])
        body = "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0 if style else 1, 12)))
        if style:
            body = rng.choice(LETTERS) + body + rng.choice(LETTERS)
            if runs:
                runs.append((" ", ""))
        elif runs and runs[-1][1]:
            runs.append((" ", ""))
        runs.append((body, style))
    return runs


class Collector(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.cells = []  # texts of th / td in order
        self.text = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag in ("th", "td"):
            self.cells.append([])

    def handle_data(self, data):
        self.text.append(data)
        if self.cells:
            self.cells[-1].append(data)


def run_cmark(documents):
    sep = "\n\nSEPARATOR-{}\n\n"
    source = "".join(doc + sep.format(i) for i, doc in enumerate(documents))
    out = subprocess.run(
        [CMARK, "--extension", "table", "--extension", "strikethrough"],
        input=source.encode(), capture_output=True, check=True,
    ).stdout.decode()
    parts = []
    for i in range(len(documents)):
        marker = "<p>SEPARATOR-{}</p>\n".format(i)
        head, found, out = out.partition(marker)
        parts.append(head if found else None)
    return parts


def styled_elements(runs):
    """Styles of the elements expected: runs of one style set off by a lone
    space are written as one."""
    out = []
    for i, (_, style) in enumerate(runs):
        if not style:
            continue
        j = i - 1
        while j >= 0 and not runs[j][1] and not runs[j][0].strip():
            j -= 1
        if j >= 0 and j < i - 1 and runs[j][1] == style:
            continue
        out.append(style)
    return out


def check(place, runs, markdown, rendered):
    text = "".join(t for t, _ in runs).strip()
    styled = styled_elements(runs)
    if rendered is None:
        return "swallowed the rest of the input"
    if not text and place != "cell":
        return None if markdown == "" else "blank text written"
    c = Collector()
    c.feed(rendered)
    c.close()
    want_styles = sorted(STYLE_TAGS[s] for s in styled)
    structure = {"paragraph": ["p"], "heading": ["h2"],
                 "cell": ["table", "thead", "tr", "th", "th", "tbody", "tr", "td", "td"]}[place]
    if place == "cell":
        want_styles = sorted(want_styles * 2)
    got_styles = sorted(t for t in c.tags if t in STYLE_TAGS.values())
    others = [t for t in c.tags if t not in STYLE_TAGS.values()]
    if got_styles != want_styles:
        return f"styles {got_styles} != {want_styles}"
    if others != structure:
        return f"tags {others}"
    if place == "cell":
        cells = ["".join(x).strip() for x in c.cells]
        if cells != [text, "end", "start", text]:
            return f"cells {cells!r}"
    elif "".join(c.text).strip() != text:
        return f"text {''.join(c.text).strip()!r}"
    return None


@pytest.mark.skipif(CMARK is None, reason="cmark-gfm not installed (Debian package cmark-gfm)")
def test_random_texts_stay_literal():
    rng = random.Random(50)
    samples = [random_runs(rng) for _ in range(SAMPLES)]
    cases = [(place, runs) for runs in samples for place in ("paragraph", "heading", "cell")]
    failures = []
    for start in range(0, len(cases), BATCH):
        batch = cases[start:start + BATCH]
        documents = [hooks.dovrel_render_runs(place, runs) for place, runs in batch]
        for (place, runs), markdown, rendered in zip(batch, documents, run_cmark(documents)):
            problem = check(place, runs, markdown, rendered)
            if problem:
                failures.append((place, runs, markdown, problem))
    assert not failures, "\n".join(repr(f) for f in failures[:15]) + f"\n({len(failures)} failures)"


def test_render_runs_hook_shapes():
    assert hooks.dovrel_render_runs("paragraph", [("a*b", ""), (" ", ""), ("x", "b")]) == "a\\*b **x**\n"
    assert hooks.dovrel_render_runs("heading", [("Item #", "")]) == "## Item \\#\n"
    assert hooks.dovrel_render_runs("cell", [("2|3", "")]) == "| 2\\|3 | end |\n| --- | --- |\n| start | 2\\|3 |\n"


def random_broken_runs(rng):
    """Short runs, some of them line breaks (a run with flags "n")."""
    runs = []
    for _ in range(rng.randint(1, 6)):
        if runs and rng.random() < 0.4:
            runs.append(("", "n"))
            continue
        style = rng.choice(["", "", "b", "i", "s"])
        body = "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0 if style else 1, 8)))
        if style:
            body = rng.choice(LETTERS) + body + rng.choice(LETTERS)
            if runs and runs[-1][1] != "n":
                runs.append((" ", ""))
        elif runs and runs[-1][1] and runs[-1][1] != "n":
            runs.append((" ", ""))
        runs.append((body, style))
    return runs


def lines_of(text):
    """Text compared line by line: blanks around line ends and empty lines
    do not count (the writer trims them, as the parser does)."""
    text = re.sub(r"[ \t\u00a0]*\n[ \t\u00a0]*", "\n", text.replace("\u00a0", " "))
    return re.sub(r"\n+", "\n", text).strip()


@pytest.mark.skipif(CMARK is None, reason="cmark-gfm not installed (Debian package cmark-gfm)")
def test_lines_broken_by_hard_breaks_stay_literal():
    rng = random.Random(51)
    samples = [random_broken_runs(rng) for _ in range(SAMPLES // 4)]
    documents = [hooks.dovrel_render_runs("paragraph", runs) for runs in samples]
    failures = []
    for start in range(0, len(samples), BATCH):
        rendered = run_cmark(documents[start:start + BATCH])
        for runs, markdown, html_out in zip(samples[start:start + BATCH], documents[start:start + BATCH], rendered):
            want = lines_of("".join("\n" if flags == "n" else text for text, flags in runs))
            if html_out is None:
                failures.append((runs, markdown, "swallowed the rest of the input"))
                continue
            c = Collector()
            c.feed(html_out)
            c.close()
            tags = [t for t in c.tags if t not in ("strong", "em", "del", "br")]
            if not want:
                if markdown:
                    failures.append((runs, markdown, "blank text written"))
            elif lines_of("".join(c.text)) != want or tags != ["p"]:
                failures.append((runs, markdown, html_out))
    assert not failures, "\n".join(repr(f) for f in failures[:15]) + f"\n({len(failures)} failures)"
