"""Word 97 documents for tests and benchmarks: a FIB with the fields the
reader uses, a piece table (Clx), formatting pages (FKP), a style sheet,
list tables and note tables, wrapped by the compound-file writer."""

import struct

from container_builders import compound_file


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def sprm(opcode, operand):
    return u16(opcode) + operand


def fkp(runs, para):
    """One 512-byte page; runs are (start, end, grpprl[, istd])."""
    page = bytearray(512)
    crun = len(runs)
    for j, run in enumerate(runs):
        page[4 * j : 4 * j + 4] = u32(run[0])
    if runs:
        page[4 * crun : 4 * crun + 4] = u32(runs[-1][1])
    size = 13 if para else 1
    free_end = 511
    for j, run in enumerate(runs):
        if para:
            data = u16(run[3] if len(run) > 3 else 0) + run[2]
            blob = (bytes([(len(data) + 1) // 2]) if len(data) % 2 else bytes([0, len(data) // 2])) + data
        else:
            blob = bytes([len(run[2])]) + run[2]
        at = (free_end - len(blob)) & ~1
        page[at : at + len(blob)] = blob
        free_end = at
        page[4 * (crun + 1) + j * size] = at // 2
    page[511] = crun
    return bytes(page)


def style_sheet(styles, base_size=10):
    """styles: (sti, sgc, istd_base, name, papx_sprms, chpx) or None for an empty slot."""
    out = u16(6) + u16(len(styles)) + u16(base_size) + u16(0)
    for s in styles:
        if s is None:
            out += u16(0)
            continue
        sti, sgc, base, name, papx, chpx = s
        std = bytearray(10)
        std[0:2] = u16(sti)
        std[2:4] = u16(sgc | (base << 4))
        std[4:6] = u16(2 if sgc == 1 else 1)
        name16 = name.encode("utf-16-le")
        std += u16(len(name16) // 2) + name16 + u16(0)
        upxs = [u16(0) + papx, chpx] if sgc == 1 else [chpx]
        for upx in upxs:
            if len(std) % 2:
                std += b"\0"
            std += u16(len(upx)) + upx
        out += u16(len(std)) + bytes(std)
    return out


def lvl(start=1, nfc=0, flags=0, nums=(), text=""):
    head = bytearray(28)
    head[0:4] = u32(start)
    head[4] = nfc
    head[5] = flags
    for i, n in enumerate(nums[:9]):
        head[6 + i] = n
    units = text.encode("utf-16-le")
    return bytes(head) + u16(len(units) // 2) + units


class DocBuilder:
    def __init__(self, lid=0x0409, flags=0):
        self.word = bytearray(1024)
        self.word[0:2] = u16(0xA5EC)
        # nFib of Word 97 and the FIB's section counts, as Word writes them.
        self.word[2:4] = u16(0xC1)
        self.word[32:34] = u16(14)
        self.word[62:64] = u16(22)
        self.word[152:154] = u16(93)
        self.word[6:8] = u16(lid)
        self.word[10:12] = u16(flags)
        self.pieces = []  # (cp_start, cp_end, fc, compressed, prm)
        self.prcs = []
        self.parts = []  # (fib offset, bytes, lcb or None)
        self.char_runs = []
        self.para_runs = []
        self.counts = {}
        self.data = b""
        self.cp = 0
        self.clx = True

    def text8(self, data, prm=0):
        fc = len(self.word)
        self.word += data
        self.pieces.append((self.cp, self.cp + len(data), fc, True, prm))
        self.cp += len(data)
        return fc

    def text16(self, text, prm=0):
        if len(self.word) % 2:
            self.word += b"\0"
        fc = len(self.word)
        data = text.encode("utf-16-le")
        self.word += data
        self.pieces.append((self.cp, self.cp + len(data) // 2, fc, False, prm))
        self.cp += len(data) // 2
        return fc

    def table_part(self, fib_offset, data, lcb=None):
        self.parts.append((fib_offset, data, lcb))
        return self

    def clx_bytes(self):
        out = b"".join(b"\x01" + u16(len(g)) + g for g in self.prcs)
        plc = b"".join(u32(p[0]) for p in self.pieces) + u32(self.pieces[-1][1] if self.pieces else 0)
        for cp_start, cp_end, fc, compressed, prm in self.pieces:
            plc += u16(0) + u32(((fc << 1) | 0x40000000) if compressed else fc) + u16(prm)
        return out + b"\x02" + u32(len(plc)) + plc

    def streams(self):
        word = bytearray(self.word)
        table = bytearray(16)

        def place(offset, data, lcb):
            word[offset : offset + 4] = u32(len(table))
            word[offset + 4 : offset + 8] = u32(len(data) if lcb is None else lcb)
            table.extend(data)

        for offset, data, lcb in self.parts:
            place(offset, data, lcb)
        # One page per bin table; more runs than a page holds go to further pages.
        for offset, runs, para in ((250, self.char_runs, False), (258, self.para_runs, True)):
            if not runs:
                continue
            per_page = 20 if para else 60
            pages = [runs[i : i + per_page] for i in range(0, len(runs), per_page)]
            fcs, pns = [], []
            for page in pages:
                while len(word) % 512:
                    word.append(0)
                pns.append(len(word) // 512)
                fcs.append(page[0][0])
                word.extend(fkp(page, para))
            fcs.append(runs[-1][1])
            place(offset, b"".join(u32(v) for v in fcs + pns), None)
        if self.clx:
            place(418, self.clx_bytes(), None)
        if self.pieces:
            word[24:28] = u32(min(p[2] for p in self.pieces))
            word[28:32] = u32(max(p[2] + (p[1] - p[0]) * (1 if p[3] else 2) for p in self.pieces))
        word[76:80] = u32(self.counts.get(0, self.cp))
        for i in range(1, 6):
            word[76 + 4 * i : 80 + 4 * i] = u32(self.counts.get(i, 0))
        return bytes(word), bytes(table), self.data

    def build(self, version=3):
        word, table, data = self.streams()
        one = bool(word[11] & 0x02)
        streams = {"WordDocument": word, ("1Table" if one else "0Table"): table}
        if data:
            streams["Data"] = data
        return compound_file(streams, version=version)


def large_document(target_bytes):
    """A document of about `target_bytes` of text: headings, bold runs,
    list paragraphs and plain paragraphs in 8-bit pieces."""
    b = DocBuilder()
    styles = [(0, 1, 0xFFF, "Normal", b"", b""), (1, 1, 0, "heading 1", b"", b"")]
    b.table_part(162, style_sheet(styles))
    para = b"The quick brown fox jumps over the lazy dog, again and again; " * 6 + b"\r"
    chunk = b"Section heading\r" + para * 8
    while b.cp < target_bytes:
        fc = b.text8(chunk)
        b.para_runs.append((fc, fc + 16, b"", 1))
        at = fc + 16
        for _ in range(8):
            b.para_runs.append((at, at + len(para), b"", 0))
            at += len(para)
    return b


def sample_document():
    """A small document with a heading, a hyperlink field, a list, a table and
    character styles: the base of the mutation tests and the fuzz seeds."""
    b = DocBuilder()
    fc = b.text8(b"Title\r\x13 HYPERLINK \"http://a.b\" \x14link\x15 text\rone\rtwo\ra\x07b\x07\x07end\r")
    b.prcs.append(sprm(0x0835, b"\x01"))
    b.table_part(162, style_sheet([(0, 1, 0xFFF, "Normal", b"", b""), (1, 1, 0, "heading 1", b"", b""),
                                   (0xFFE, 2, 0xFFF, "Strong", b"", sprm(0x0835, b"\x01"))]))
    head = u16(1) + u32(7) + bytes(22) + b"\x00\x00"
    b.table_part(738, head + b"".join(lvl(1, i % 5, 0, (1,), "\0.") for i in range(9)), len(head))
    b.table_part(746, u32(1) + u32(7) + bytes(8) + b"\x01" + bytes(3) + u32(4) + b"\x31" + bytes(3) + lvl(2, 1))
    in_list = sprm(0x460B, u16(1))
    cell = sprm(0x2416, b"\x01")
    b.para_runs = [(fc, fc + 6, b"", 1), (fc + 6, fc + 45, b""), (fc + 45, fc + 53, in_list), (fc + 53, fc + 57, cell),
                   (fc + 57, fc + 59, cell), (fc + 59, fc + 60, cell + sprm(0x2417, b"\x01")),
                   (fc + 60, fc + 64, b"")]
    b.char_runs = [(fc, fc + 6, sprm(0x0835, b"\x81")), (fc + 6, fc + 64, sprm(0x4A30, u16(2)))]
    return b
