"""PDFs with text pages written from raw syntax: standard-14 fonts with
explicit /Widths, one content stream per page, optional annotations, form
fields and a structure tree."""
from pdf_builders import classic

# Advance widths of the printable ASCII range (32..126), thousandths of an em.
_WIDTHS = {
    "Helvetica": [
        278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
        556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
        1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
        667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
        333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
        556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
    ],
    "Helvetica-Bold": [
        278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
        556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
        975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
        667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
        333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
        611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,
    ],
}


def font_body(base):
    widths = b" ".join(b"%d" % w for w in _WIDTHS[base])
    return (b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding "
            b"/FirstChar 32 /LastChar 126 /Widths [%s] >>" % (base.encode(), widths))


def text(x, y, s, font=b"F1", size=12):
    """One line of text drawn at (x, y); `s` is PDF string syntax or a TJ array."""
    show = b"%s TJ" % s if s.startswith(b"[") else b"(%s) Tj" % s
    return b"BT /%s %d Tf %g %g Td %s ET\n" % (font, size, x, y, show)


class Page:
    def __init__(self, content=b"", annots=(), size=(612, 792)):
        self.content = content
        self.annots = list(annots)  # dictionary bodies; "{page}" is replaced by the page's reference
        self.size = size


def document(pages, fields=(), tagged=None):
    """The file's bytes. `fields`: (field body, page number) pairs, each body
    both the field and its widget. `tagged`: element bodies of a structure
    tree whose /Pg names the first page as "{page0}" and whose parent is
    "{root}"."""
    objects = []
    n_pages = len(pages)
    # 1 catalog, 2 page tree, 3 and 4 fonts, then two objects per page.
    first_page = 5
    page_numbers = [first_page + 2 * i for i in range(n_pages)]
    nxt = first_page + 2 * n_pages
    annot_refs = [[] for _ in pages]

    def subst(body, page_index=0):
        return (body.replace(b"{page}", b"%d 0 R" % page_numbers[page_index])
                .replace(b"{page0}", b"%d 0 R" % page_numbers[0]))

    extra = []
    for i, page in enumerate(pages):
        for body in page.annots:
            extra.append((nxt, subst(body, i)))
            annot_refs[i].append(nxt)
            nxt += 1
    field_refs = []
    for body, page_index in fields:
        extra.append((nxt, b"<< /Type /Annot /Subtype /Widget /P %d 0 R %s >>" % (page_numbers[page_index], body)))
        annot_refs[page_index].append(nxt)
        field_refs.append(nxt)
        nxt += 1
    catalog = b"<< /Type /Catalog /Pages 2 0 R"
    if field_refs:
        catalog += b" /AcroForm << /Fields [%s] >>" % b" ".join(b"%d 0 R" % r for r in field_refs)
    if tagged:
        root = nxt
        elems = list(range(root + 1, root + 1 + len(tagged)))
        extra.append((root, b"<< /Type /StructTreeRoot /K [%s] >>" % b" ".join(b"%d 0 R" % e for e in elems)))
        for number, body in zip(elems, tagged):
            extra.append((number, subst(body).replace(b"{root}", b"%d 0 R" % root)))
        nxt = root + 1 + len(tagged)
        catalog += b" /MarkInfo << /Marked true >> /StructTreeRoot %d 0 R" % root
    objects.append((1, catalog + b" >>"))
    objects.append((2, b"<< /Type /Pages /Kids [%s] /Count %d >>"
                    % (b" ".join(b"%d 0 R" % p for p in page_numbers), n_pages)))
    objects.append((3, font_body("Helvetica")))
    objects.append((4, font_body("Helvetica-Bold")))
    for i, page in enumerate(pages):
        number = page_numbers[i]
        annots = b" /Annots [%s]" % b" ".join(b"%d 0 R" % r for r in annot_refs[i]) if annot_refs[i] else b""
        objects.append((number, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << "
                        b"/F1 3 0 R /F2 4 0 R >> >> /Contents %d 0 R%s >>" % (*page.size, number + 1, annots)))
        objects.append((number + 1, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(page.content), page.content)))
    objects.extend(extra)
    objects.sort()
    return classic(objects)
