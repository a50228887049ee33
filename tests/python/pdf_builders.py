"""Small PDF files built in tests."""


def classic(objects, trailer=b"/Root 1 0 R", startxref=None, with_table=True):
    """A classic file over (number, body) pairs."""
    out = b"%PDF-1.7\n"
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    if not with_table:
        return out + b"%%EOF\n"
    at = len(out)
    size = max(offsets) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer, at if startxref is None else startxref)
    return out
