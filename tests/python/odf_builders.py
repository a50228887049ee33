"""OpenDocument files for the tests and the benchmark: ODT through pandoc,
ODS and ODP through python3-odf, and hand-written packages."""
import io
import shutil
import subprocess
import tempfile
import zipfile

OFFICE_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
             'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
             'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
             'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
             'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"')

MIMETYPES = {
    "odt": "application/vnd.oasis.opendocument.text",
    "ods": "application/vnd.oasis.opendocument.spreadsheet",
    "odp": "application/vnd.oasis.opendocument.presentation",
}

SAMPLE_MARKDOWN = """# Quarterly Report

Revenue grew **strongly** in *every* region[^1].

## Details

- First item
- Second item

1. Alpha
2. Beta

| Region | Sales |
|--------|------:|
| North  | 120   |
| South  | 95    |

See [the site](https://example.com/q).

[^1]: Figures are unaudited.
"""


def odf_package(body, kind="odt", automatic_styles="", styles=None, manifest=None):
    """A package whose content.xml holds `body` inside office:body."""
    content = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {OFFICE_NS}>'
               f'<office:automatic-styles>{automatic_styles}</office:automatic-styles>'
               f'<office:body>{body}</office:body></office:document-content>')
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), MIMETYPES[kind])
        if manifest is not None:
            z.writestr("META-INF/manifest.xml", manifest)
        if styles is not None:
            z.writestr("styles.xml", f'<office:document-styles {OFFICE_NS}><office:styles>{styles}'
                                     '</office:styles></office:document-styles>')
        if content is not None:
            z.writestr("content.xml", content)
    return buf.getvalue()


def have_pandoc():
    return shutil.which("pandoc") is not None


def pandoc_odt(markdown, extra_args=()):
    with tempfile.TemporaryDirectory() as tmp:
        src, out = f"{tmp}/in.md", f"{tmp}/out.odt"
        with open(src, "w", encoding="utf-8") as f:
            f.write(markdown)
        subprocess.run(["pandoc", src, "-o", out, *extra_args], check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def ods_file(sheets):
    """sheets: [(name, [[value, ...], ...])]; ints and floats become typed
    float cells, strings string cells."""
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableCell, TableRow
    from odf.text import P
    doc = OpenDocumentSpreadsheet()
    for name, rows in sheets:
        table = Table(name=name)
        for values in rows:
            row = TableRow()
            for v in values:
                if isinstance(v, (int, float)):
                    cell = TableCell(valuetype="float", value=v)
                    cell.addElement(P(text=str(v)))
                else:
                    cell = TableCell(valuetype="string")
                    cell.addElement(P(text=v))
                row.addElement(cell)
            table.addElement(row)
        doc.spreadsheet.addElement(table)
    buf = io.BytesIO()
    doc.write(buf)
    return buf.getvalue()


def odp_file(pages):
    """pages: [dict(title=..., body=[...], footer=..., notes=...)]."""
    from odf.draw import Frame, Page, TextBox
    from odf.opendocument import OpenDocumentPresentation
    from odf.presentation import Notes
    from odf.style import MasterPage, PageLayout, PageLayoutProperties
    from odf.namespaces import PRESENTATIONNS
    from odf.text import P
    doc = OpenDocumentPresentation()
    layout = PageLayout(name="PL")
    layout.addElement(PageLayoutProperties(pagewidth="28cm", pageheight="21cm"))
    doc.automaticstyles.addElement(layout)
    master = MasterPage(name="Default", pagelayoutname=layout)
    doc.masterstyles.addElement(master)

    def frame(text, cls=None):
        args = dict(width="20cm", height="3cm", x="1cm", y="1cm")
        f = Frame(**args)
        if cls:
            f.setAttrNS(PRESENTATIONNS, "class", cls)
        box = TextBox()
        box.addElement(P(text=text))
        f.addElement(box)
        return f

    for spec in pages:
        page = Page(masterpagename=master)
        if "title" in spec:
            page.addElement(frame(spec["title"], "title"))
        for text in spec.get("body", []):
            page.addElement(frame(text))
        if "footer" in spec:
            page.addElement(frame(spec["footer"], "footer"))
        if "notes" in spec:
            notes = Notes()
            notes.addElement(frame(spec["notes"], "notes"))
            page.addElement(notes)
        doc.presentation.addElement(page)
    buf = io.BytesIO()
    doc.write(buf)
    return buf.getvalue()


def sales_rows(n):
    rows = [["Region", "Units"]]
    for i in range(n):
        rows.append([f"Region {i}", i * 3 + 0.5])
    return rows
