"""Builders of PPTX decks for tests and benchmarks: slides from shape-tree
XML, with optional notes, layouts and slide-list orders."""
from container_builders import package, relationships

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
NS = (' xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'
      ' xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
      ' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')


def paragraph(text, props="", run_props=""):
    return f"<a:p>{props}<a:r>{run_props}<a:t>{text}</a:t></a:r></a:p>"


def shape(paragraphs, ph=""):
    """A p:sp whose placeholder element is `ph` (empty for a plain shape)."""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr>{ph}</p:nvPr></p:nvSpPr>'
            f"<p:txBody><a:bodyPr/>{paragraphs}</p:txBody></p:sp>")


def title(text):
    return shape(paragraph(text), '<p:ph type="title"/>')


def _tree(root, shapes):
    return f"<p:{root}{NS}><p:cSld><p:spTree>{shapes}</p:spTree></p:cSld></p:{root}>"


def deck(slides, order=None, slide_list=True, notes=None, slide_rels=None, raw_slides=None):
    """A deck of the slides' shape XML; `order` lists 1-based slide numbers
    for the slide list, `notes` maps a slide number to notes shapes,
    `slide_rels` to extra (id, type, target) relationships, `raw_slides` to
    whole slide parts."""
    notes, slide_rels, raw_slides = notes or {}, slide_rels or {}, raw_slides or {}
    order = order or range(1, len(slides) + 1)
    ids = "".join(f'<p:sldId id="{255 + n}" r:id="rId{n}"/>' for n in order) if slide_list else ""
    entries = [
        ("_rels/.rels", relationships(("rId1", REL + "officeDocument", "ppt/presentation.xml"))),
        ("ppt/presentation.xml", f"<p:presentation{NS}><p:sldIdLst>{ids}</p:sldIdLst></p:presentation>"),
        ("ppt/_rels/presentation.xml.rels",
         relationships(*[(f"rId{n}", REL + "slide", f"slides/slide{n}.xml") for n in range(1, len(slides) + 1)])),
    ]
    for n, shapes in enumerate(slides, 1):
        rels = list(slide_rels.get(n, ()))
        if n in notes:
            rels.append(("rIdN", REL + "notesSlide", f"../notesSlides/notesSlide{n}.xml"))
            entries.append((f"ppt/notesSlides/notesSlide{n}.xml", _tree("notes", notes[n])))
        entries.append((f"ppt/slides/slide{n}.xml", raw_slides.get(n, _tree("sld", shapes))))
        entries.append((f"ppt/slides/_rels/slide{n}.xml.rels", relationships(*rels)))
    return package(entries)


def big_deck(slides=500):
    """A deck of `slides` slides, each a title, a bullet list and notes."""
    bullets = "".join(paragraph(f"Point {k} about the topic", '<a:pPr><a:buChar char="-"/></a:pPr>') for k in range(6))
    return deck([title(f"Slide {n}") + shape(bullets) for n in range(1, slides + 1)],
                notes={n: shape(paragraph(f"Notes of slide {n}"), '<p:ph type="body" idx="1"/>')
                       for n in range(1, slides + 1)})
