"""The multi-format converter's XML part reader on the real office packages:
every part ElementTree reads gives the same names, attributes and text in
our tree; the entity-bomb parts parse with their DTD entities left literal;
mutated parts give a tree or an error, quickly."""
import io
import os
import random
import xml.etree.ElementTree as ET
import zipfile

import pytest

from conftest import FIXTURES

hooks = pytest.importorskip("_krel_testhooks")

OFFICE = FIXTURES / "office"
OOXML_EXTENSIONS = (".docx", ".docm", ".xlsx", ".xlsm", ".xlsb", ".pptx", ".pptm")
STRICT = "http://purl.oclc.org/ooxml/"


def ooxml_parts():
    """(package name, part name, bytes) of every .xml/.rels part of the OOXML
    fixtures that open as ZIP archives, and the number of such packages."""
    if not OFFICE.is_dir():
        pytest.skip("fixtures not present")
    parts, packages = [], 0
    for name in sorted(os.listdir(OFFICE)):
        if not name.lower().endswith(OOXML_EXTENSIONS):
            continue
        try:
            archive = zipfile.ZipFile(OFFICE / name)
        except zipfile.BadZipFile:
            continue
        packages += 1
        with archive:
            for part in archive.namelist():
                if part.endswith((".xml", ".rels")):
                    parts.append((name, part, archive.read(part)))
    return parts, packages


def transitional(ns):
    if ns and ns.startswith(STRICT) and "/" in ns[len(STRICT):]:
        area, rest = ns[len(STRICT):].split("/", 1)
        return f"http://schemas.openxmlformats.org/{area}/2006/{rest}"
    return ns


def split_name(name):
    if name.startswith("{"):
        ns, local = name[1:].split("}", 1)
        return transitional(ns), local
    return None, name


def line_ends(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


def attribute_value(value):
    return line_ends(value).replace("\t", " ").replace("\n", " ")


def normalised(events):
    """Our events with line ends as LF, attribute white space as spaces, and
    empty texts dropped."""
    out = []
    for event in events:
        if event[0] == "text":
            if event[1]:
                out.append(("text", line_ends(event[1])))
        elif event[0] == "start":
            _, ns, local, attrs = event
            out.append(("start", ns, local, [(a, b, attribute_value(v)) for a, b, v in attrs]))
        else:
            out.append(event)
    return out


MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"


def element_tree_root(data):
    """ElementTree's tree, with the prefixes that mc:Choice's Requires names
    turned into their namespace URIs in the element's scope, as ours does."""
    scopes = [{}]
    parser = ET.iterparse(io.BytesIO(data), events=("start", "end", "start-ns", "end-ns"))
    pending = {}
    for event, item in parser:
        if event == "start-ns":
            pending[item[0]] = item[1]
        elif event == "start":
            scopes.append({**scopes[-1], **pending})
            pending = {}
            if item.tag == "{%s}Choice" % MC and "Requires" in item.attrib:
                bound = scopes[-1]
                item.attrib["Requires"] = " ".join(bound.get(p, p) for p in item.attrib["Requires"].split())
        elif event == "end":
            scopes.pop()
    return parser.root


def element_tree_events(data):
    root = element_tree_root(data)
    out = []
    stack = [("element", root)]
    while stack:
        kind, item = stack.pop()
        if kind == "text":
            if item:
                out.append(("text", line_ends(item)))
        elif kind == "end":
            out.append(("end",))
        else:
            ns, local = split_name(item.tag)
            attrs = [(*split_name(k), attribute_value(v)) for k, v in item.attrib.items()]
            out.append(("start", ns, local, attrs))
            later = [("text", item.text)]
            for child in item:
                later += [("element", child), ("text", child.tail)]
            later.append(("end", None))
            stack.extend(reversed(later))
    return out


def root_events(events):
    """The events of the document element: top-level text is left out, as
    ElementTree has no place for it."""
    depth, out = 0, []
    for event in events:
        if event[0] == "text" and depth == 0:
            continue
        out.append(event)
        depth += {"start": 1, "end": -1}.get(event[0], 0)
    return out


def test_real_parts_match_element_tree():
    parts, packages = ooxml_parts()
    assert packages == 91
    assert len(parts) == 1705
    compared, refused = 0, []
    for package, part, data in parts:
        try:
            expected = element_tree_events(data)
        except ET.ParseError:
            refused.append((package, part))
            continue
        ours = root_events(normalised(hooks.dovrel_parse_xml(data)))
        assert ours == expected, f"{package}:{part}"
        compared += 1
    assert compared == 1703
    # The two entity bombs.
    assert sorted(refused) == [("spreadsheet_54764.xlsx", "docProps/core.xml"),
                               ("spreadsheet_54764.xlsx", "xl/sharedStrings.xml")]


def element_texts(events, local):
    """The text inside every element with this local name."""
    texts, depth, current = [], 0, None
    for event in events:
        if event[0] == "start":
            depth += 1
            if event[2] == local and current is None:
                current, start_depth = [], depth
        elif event[0] == "end":
            if current is not None and depth == start_depth:
                texts.append("".join(current))
                current = None
            depth -= 1
        elif current is not None:
            current.append(event[1])
    return texts


def test_entity_bombs_parse_with_entities_left_literal():
    path = OFFICE / "spreadsheet_54764.xlsx"
    if not path.is_file():
        pytest.skip("fixtures not present")
    with zipfile.ZipFile(path) as archive:
        strings = hooks.dovrel_parse_xml(archive.read("xl/sharedStrings.xml"))
        core = hooks.dovrel_parse_xml(archive.read("docProps/core.xml"))
    assert element_texts(strings, "t")[1] == "Test &lol9; Spreadsheet"
    assert element_texts(core, "description") == ["For testing &lol9; things like entities"]


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        if not data:
            break
        at = rng.randrange(len(data))
        choice = rng.randrange(6)
        if choice == 0:
            data[at] = rng.randrange(256)
        elif choice == 1:
            data.insert(at, rng.choice(b"<>&;/\"'=![]-?"))
        elif choice == 2:
            del data[at:at + rng.randint(1, 64)]
        elif choice == 3:
            span = data[at:at + rng.randint(1, 256)]
            data[at:at] = span * rng.randint(1, 16)
        elif choice == 4:
            data = data[:at]
        else:
            data[at:at] = rng.choice([b"<!DOCTYPE x [", b"<![CDATA[", b"<!--", b"&#xD800;", b"xmlns:a='u'",
                                      b"\xff\xfe", b"encoding='shift_jis'", b"<a>" * 300])
    return bytes(data)


def test_mutated_parts_give_a_tree_or_an_error_quickly():
    parts, _ = ooxml_parts()
    rng = random.Random(49)
    sample = [data for _, _, data in parts if len(data) < 2_000_000]
    for _ in range(1000):
        data = mutate(rng, rng.choice(sample))
        try:
            events = hooks.dovrel_parse_xml(data)
            assert isinstance(events, list)
        except ValueError as e:
            assert str(e).startswith(("malformed document: unparseable xml: ", "resource limit exceeded ("))
