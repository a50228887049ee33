"""Builders of workbooks for tests and benchmarks: BIFF8 / BIFF5 workbook
streams inside compound files, XLSB packages from binary records, and XLSX
packages from worksheet XML."""
import struct

from container_builders import OFFICE_DOCUMENT, compound_file, content_types, package, relationships

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


# ---- BIFF -------------------------------------------------------------------

def biff(rtype, data=b""):
    return struct.pack("<HH", rtype, len(data)) + data


def bof(substream=0x0005, version=0x0600):
    return biff(0x0809, struct.pack("<HHHHII", version, substream, 0, 0, 0, 0))


def eof():
    return biff(0x000A)


def biff8_string(text, short_count=False):
    """A BIFF8 unicode string, compressed when every character fits a byte."""
    try:
        body, flags = text.encode("latin-1"), 0
    except UnicodeEncodeError:
        body, flags = text.encode("utf-16-le"), 1
    count = struct.pack("<B" if short_count else "<H", len(text))
    return count + bytes([flags]) + body


def sst(strings):
    return biff(0x00FC, struct.pack("<II", len(strings), len(strings)) + b"".join(biff8_string(s) for s in strings))


def boundsheet(name, offset, hidden=0):
    return biff(0x0085, struct.pack("<IBB", offset, hidden, 0) + biff8_string(name, short_count=True))


def number(row, col, value, xf=0):
    return biff(0x0203, struct.pack("<HHHd", row, col, xf, value))


def rk(row, col, value, xf=0):
    return biff(0x027E, struct.pack("<HHHI", row, col, xf, value))


def labelsst(row, col, index, xf=0):
    return biff(0x00FD, struct.pack("<HHHI", row, col, xf, index))


def xls_workbook(sheets, globals_records=b"", strings=(), xfs=1):
    """A compound file whose workbook stream holds `sheets` ([(name, records)]),
    the SST of `strings` and `xfs` general XF records."""
    head = bof(0x0005) + globals_records + b"".join(biff(0x00E0, struct.pack("<HH", 0, 0) + bytes(16)) for _ in range(xfs))
    if strings:
        head += sst(list(strings))
    sizes = [len(boundsheet(name, 0)) for name, _ in sheets]
    offset = len(head) + sum(sizes) + len(eof())
    listing, bodies = b"", b""
    for name, records in sheets:
        listing += boundsheet(name, offset + len(bodies))
        bodies += bof(0x0010) + records + eof()
    stream = head + listing + eof() + bodies
    return compound_file({"Workbook": stream})


# ---- XLSB -------------------------------------------------------------------

def xlsb_record(rtype, payload=b""):
    out = bytearray()
    if rtype < 0x80:
        out.append(rtype)
    else:
        out += bytes([(rtype & 0x7F) | 0x80, rtype >> 7])
    size = len(payload)
    while True:
        byte = size & 0x7F
        size >>= 7
        out.append(byte | (0x80 if size else 0))
        if not size:
            break
    return bytes(out) + payload


def wide(text):
    units = text.encode("utf-16-le")
    return struct.pack("<I", len(units) // 2) + units


def xlsb_row(row):
    return xlsb_record(0, struct.pack("<I", row) + bytes(8))


def xlsb_cell(rtype, col, body, xf=0):
    return xlsb_record(rtype, struct.pack("<II", col, xf) + body)


def xlsb_workbook(sheets, strings=(), styles=None):
    """An XLSB package of `sheets` ([(name, record bytes)]); `styles` is the
    styles part's record bytes."""
    wb = b"".join(xlsb_record(156, struct.pack("<II", 0, i + 1) + wide(f"rId{i + 1}") + wide(name))
                  for i, (name, _) in enumerate(sheets))
    rels = [(f"rId{i + 1}", REL + "/worksheet", f"worksheets/sheet{i + 1}.bin") for i in range(len(sheets))]
    types = [("/xl/workbook.bin", "application/vnd.ms-excel.sheet.binary.macroEnabled.main")]
    types += [(f"/xl/worksheets/sheet{i + 1}.bin", "application/vnd.ms-excel.worksheet") for i in range(len(sheets))]
    if strings:
        types.append(("/xl/sharedStrings.bin", "application/vnd.ms-excel.sharedStrings"))
    entries = [("[Content_Types].xml", content_types((("rels", "application/vnd.openxmlformats-package.relationships+xml"),), types)),
               ("_rels/.rels", relationships(("rId1", OFFICE_DOCUMENT, "xl/workbook.bin"))), ("xl/workbook.bin", wb)]
    entries += [(f"xl/worksheets/sheet{i + 1}.bin", records) for i, (_, records) in enumerate(sheets)]
    if strings:
        entries.append(("xl/sharedStrings.bin", b"".join(xlsb_record(19, b"\0" + wide(s)) for s in strings)))
        rels.append(("rIdS", REL + "/sharedStrings", "sharedStrings.bin"))
    if styles is not None:
        entries.append(("xl/styles.bin", styles))
        rels.append(("rIdT", REL + "/styles", "styles.bin"))
    entries.append(("xl/_rels/workbook.bin.rels", relationships(*rels)))
    return package(entries)


# ---- XLSX -------------------------------------------------------------------

def xlsx_workbook(sheets, shared_strings=None, styles=None, extra=()):
    """An XLSX package of `sheets` ([(name, sheetData inner xml or a full
    worksheet part, target)]); targets may repeat."""
    listing = "".join(f'<sheet name="{name}" sheetId="{i + 1}" r:id="rId{i + 1}"/>' for i, (name, _, _) in enumerate(sheets))
    rels = [(f"rId{i + 1}", REL + "/worksheet", target) for i, (_, _, target) in enumerate(sheets)]
    entries = [("_rels/.rels", relationships(("rId1", OFFICE_DOCUMENT, "xl/workbook.xml"))),
               ("xl/workbook.xml", f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>{listing}</sheets></workbook>')]
    seen = set()
    for _, body, target in sheets:
        if body is None or target in seen:
            continue
        seen.add(target)
        part = body if body.startswith("<worksheet") else f'<worksheet xmlns="{MAIN}"><sheetData>{body}</sheetData></worksheet>'
        entries.append(("xl/" + target, part))
    if shared_strings is not None:
        items = "".join(f"<si><t>{s}</t></si>" for s in shared_strings)
        entries.append(("xl/sharedStrings.xml", f'<sst xmlns="{MAIN}">{items}</sst>'))
        rels.append(("rIdS", REL + "/sharedStrings", "sharedStrings.xml"))
    if styles is not None:
        entries.append(("xl/styles.xml", styles))
        rels.append(("rIdT", REL + "/styles", "styles.xml"))
    entries.append(("xl/_rels/workbook.xml.rels", relationships(*rels)))
    entries.extend(extra)
    return package(entries)
