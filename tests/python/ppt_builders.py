"""Builders of PowerPoint 97 record streams for tests: records, text atoms
and a persist-directory layout of slides with notes."""
import struct

from container_builders import compound_file


def record(ver_inst, rtype, body=b""):
    return struct.pack("<HHI", ver_inst, rtype, len(body)) + body


def container(rtype, children, instance=0):
    return record(0xF | (instance << 4), rtype, children)


def text(text_type, value):
    return record(0, 3999, bytes([text_type, 0, 0, 0])) + record(0, 4000, value.encode("utf-16-le"))


def slide_atom(persist, slide_id):
    return record(0, 1011, struct.pack("<IIII", persist, 0, 0, slide_id))


def streams(slides):
    """(`PowerPoint Document`, `Current User`) for (title, body, notes) slides."""
    slide_list = b"".join(slide_atom(2 + 2 * n, 256 + n) for n in range(len(slides)))
    notes_list = b"".join(slide_atom(3 + 2 * n, 256 + n) for n, s in enumerate(slides) if s[2])
    doc = container(1000, container(4080, slide_list) + (container(4080, notes_list, 2) if notes_list else b""))
    stream, persist = doc, [(1, 0)]
    for n, (title, body, notes) in enumerate(slides):
        persist.append((2 + 2 * n, len(stream)))
        stream += container(1006, (text(0, title) if title else b"") + (text(1, body) if body else b""))
        if notes:
            persist.append((3 + 2 * n, len(stream)))
            stream += container(1008, record(0, 1009, struct.pack("<I", 256 + n)) + text(2, notes))
    directory_at = len(stream)
    stream += record(0, 6002, b"".join(struct.pack("<II", (1 << 20) | i, o) for i, o in persist))
    edit_at = len(stream)
    stream += record(0, 4085, struct.pack("<IIIIIII", 0, 0, 0, directory_at, 1, 0, 0))
    return stream, struct.pack("<IIIII", 0, 0, 0, 0xE391C05F, edit_at)


def ppt(slides, current_user=True, extra=None):
    document, user = streams(slides)
    files = {"PowerPoint Document": document}
    if current_user:
        files["Current User"] = user
    files.update(extra or {})
    return compound_file(files)
