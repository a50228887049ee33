"""Builders of container files for tests: ZIP packages (through zipfile,
with the OPC metadata parts) and compound files (a small writer of our own:
versions 3 and 4, streams below 4,096 bytes in the mini stream, storages
named by the streams' paths, balanced directory trees, a DIFAT chain once
the FAT outgrows the header)."""
import io
import struct
import zipfile

OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
RELATIONSHIPS_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
CONTENT_TYPES_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
OLE_SIGNATURE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"


def package(entries, compression=zipfile.ZIP_DEFLATED):
    """A ZIP archive of the (name, bytes or str) pairs, in order; a dict works too."""
    items = entries.items() if isinstance(entries, dict) else entries
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as archive:
        for name, data in items:
            archive.writestr(name, data)
    return buf.getvalue()


def relationships(*rels):
    """A relationship part from (id, type, target[, mode]) tuples."""
    body = "".join(
        f'<Relationship Id="{r[0]}" Type="{r[1]}" Target="{r[2]}"'
        + (f' TargetMode="{r[3]}"' if len(r) > 3 else "")
        + "/>"
        for r in rels
    )
    return f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{RELATIONSHIPS_NS}">{body}</Relationships>'


def content_types(defaults=(), overrides=()):
    """[Content_Types].xml from (extension, type) and (part name, type) pairs."""
    body = "".join(f'<Default Extension="{e}" ContentType="{t}"/>' for e, t in defaults)
    body += "".join(f'<Override PartName="{p}" ContentType="{t}"/>' for p, t in overrides)
    return f'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="{CONTENT_TYPES_NS}">{body}</Types>'


def opc_package(main_part, main_xml, extra=()):
    """A minimal OOXML package: its officeDocument relationship pointing at
    `main_part`, which holds `main_xml`, plus the extra (name, bytes) pairs."""
    return package([("_rels/.rels", relationships(("rId1", OFFICE_DOCUMENT, main_part))), (main_part, main_xml), *extra])


_END, _FREE, _FAT, _DIF, _NONE = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF
_CUTOFF, _MINI = 4096, 64


def _ceil(a, b):
    return -(-a // b)


def _order(name):
    units = name.encode("utf-16-le")
    upper = "".join(c.upper() if "a" <= c <= "z" else c for c in name).encode("utf-16-le")
    return (len(units), [int.from_bytes(upper[i : i + 2], "little") for i in range(0, len(upper), 2)])


def compound_file(streams, version=3, storages=()):
    """A compound file holding `streams` ({path: bytes}, paths "/"-separated);
    storages on the way are made, and `storages` adds empty ones."""
    ss = 4096 if version == 4 else 512
    per = ss // 4
    paths = []
    kinds = {}
    for path in [*storages, *streams]:
        parts = path.split("/")
        for k in range(1, len(parts) + 1):
            p = "/".join(parts[:k])
            if p not in kinds:
                paths.append(p)
            if k < len(parts) or path in storages:
                kinds[p] = "storage"
            else:
                kinds.setdefault(p, "stream")
    nodes = [""] + paths  # entry 0 is the root
    data = {p: bytes(streams.get(p, b"")) for p in paths if kinds[p] == "stream"}

    mini_start, regular_start, mini_sectors, stream_sectors = {}, {}, 0, 0
    for p in paths:
        size = len(data.get(p, b""))
        if kinds[p] != "stream" or size == 0:
            continue
        if size < _CUTOFF:
            mini_start[p] = mini_sectors
            mini_sectors += _ceil(size, _MINI)
        else:
            regular_start[p] = stream_sectors
            stream_sectors += _ceil(size, ss)
    m = _ceil(mini_sectors * _MINI, ss)
    mf = _ceil(mini_sectors * 4, ss)
    d = _ceil(len(nodes) * 128, ss)
    others = d + mf + m + stream_sectors
    fat, difat = 1, 0
    while True:
        f = _ceil(others + fat + difat, per)
        df = _ceil(f - 109, per - 1) if f > 109 else 0
        if (f, df) == (fat, difat):
            break
        fat, difat = f, df
    difat_first, dir_first = fat, fat + difat
    mf_first = dir_first + d
    ms_first = mf_first + mf
    st_first = ms_first + m
    total = st_first + stream_sectors

    table = [_FREE] * (fat * per)

    def chain(first, count):
        for k in range(count):
            table[first + k] = first + k + 1 if k + 1 < count else _END

    for k in range(fat):
        table[k] = _FAT
    for k in range(difat):
        table[difat_first + k] = _DIF
    chain(dir_first, d)
    chain(mf_first, mf)
    chain(ms_first, m)
    for p, start in regular_start.items():
        chain(st_first + start, _ceil(len(data[p]), ss))

    out = bytearray((total + 1) * ss)

    def at(sector):
        return (sector + 1) * ss

    struct.pack_into("<IIII", out, 0, *struct.unpack("<II", OLE_SIGNATURE), 0, 0)
    struct.pack_into("<HHHHH", out, 24, 0x3E, version, 0xFFFE, 12 if version == 4 else 9, 6)
    struct.pack_into(
        "<IIIIIIIII", out, 40, d if version == 4 else 0, fat, dir_first, 0, _CUTOFF,
        mf_first if mf else _END, mf, difat_first if difat else _END, difat)
    slots = list(range(fat)) + [_FREE] * max(0, 109 - fat)
    struct.pack_into("<109I", out, 76, *slots[:109])
    rest = slots[109:fat]
    for k in range(difat):
        piece = rest[k * (per - 1) : (k + 1) * (per - 1)]
        piece += [_FREE] * (per - 1 - len(piece))
        struct.pack_into(f"<{per}I", out, at(difat_first + k), *piece, difat_first + k + 1 if k + 1 < difat else _END)
    struct.pack_into(f"<{len(table)}I", out, at(0), *table)

    mini_table = [_FREE] * (mf * per)
    starts = {}
    for p, start in mini_start.items():
        count = _ceil(len(data[p]), _MINI)
        for k in range(count):
            mini_table[start + k] = start + k + 1 if k + 1 < count else _END
        offset = at(ms_first) + start * _MINI
        out[offset : offset + len(data[p])] = data[p]
        starts[p] = start
    if mf:
        struct.pack_into(f"<{len(mini_table)}I", out, at(mf_first), *mini_table)
    for p, start in regular_start.items():
        offset = at(st_first + start)
        out[offset : offset + len(data[p])] = data[p]
        starts[p] = st_first + start

    left, right, child = {}, {}, {}
    for parent in [""] + [p for p in paths if kinds[p] == "storage"]:
        prefix = parent + "/" if parent else ""
        kids = [i for i, p in enumerate(nodes) if i and p.startswith(prefix) and "/" not in p[len(prefix):]]
        kids.sort(key=lambda i: _order(nodes[i].rsplit("/", 1)[-1]))

        def balance(lo, hi):
            if lo >= hi:
                return _NONE
            mid = (lo + hi) // 2
            left[kids[mid]] = balance(lo, mid)
            right[kids[mid]] = balance(mid + 1, hi)
            return kids[mid]

        child[nodes.index(parent)] = balance(0, len(kids))

    for slot in range(d * ss // 128):
        base = at(dir_first) + slot * 128
        if slot >= len(nodes):
            struct.pack_into("<III", out, base + 68, _NONE, _NONE, _NONE)
            continue
        path = nodes[slot]
        name = "Root Entry" if slot == 0 else path.rsplit("/", 1)[-1]
        units = name.encode("utf-16-le")[:62]
        out[base : base + len(units)] = units
        kind = 5 if slot == 0 else (1 if kinds[path] == "storage" else 2)
        struct.pack_into("<HBB", out, base + 64, len(units) + 2, kind, 1)
        struct.pack_into("<III", out, base + 68, left.get(slot, _NONE), right.get(slot, _NONE), child.get(slot, _NONE))
        if slot == 0:
            start, size = (ms_first if m else _END), mini_sectors * _MINI
        elif kind == 2 and data[path]:
            start, size = starts[path], len(data[path])
        else:
            start, size = _END, 0
        struct.pack_into("<IQ", out, base + 116, start, size)
    return bytes(out)
