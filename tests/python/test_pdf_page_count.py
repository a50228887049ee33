"""pdf_page_count end to end: generated files, the real fixtures, passwords,
and damaged copies."""
import json
import os
import random
import re

import pytest

import _krel_documents as D
from pdf_builders import classic

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "fixtures", "pdf")
PASSWORD_FIXTURE = "005-libreoffice-writer-password_libreoffice-writer-password.pdf"
WRONG_PASSWORD = "Invalid PDF: the password did not unlock this PDF (authenticate() returned false)"
ENCRYPTED = "PDF is encrypted and requires a password. Call authenticate(password) before extracting content."


def three_pages(count=b"3"):
    return [
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count " + count + b" /MediaBox [0 0 612 792] >>"),
        (3, b"<< /Type /Page /Parent 2 0 R >>"),
        (4, b"<< /Type /Page /Parent 2 0 R /Rotate 90 >>"),
        (5, b"<< /Type /Page /Parent 2 0 R >>"),
    ]


def object_streams():
    """Pages in an object stream, located by an uncompressed cross-reference stream."""
    inner = [
        (2, b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R >>"),
        (4, b"<< /Type /Page /Parent 2 0 R >>"),
        (5, b"<< /Type /Page /Parent 2 0 R >>"),
    ]
    header, body = b"", b""
    for number, obj in inner:
        header += b"%d %d " % (number, len(body))
        body += obj + b"\n"
    data = header + body
    out = b"%PDF-1.7\n"
    offsets = {1: len(out)}
    out += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    offsets[6] = len(out)
    out += b"6 0 obj\n<< /Type /ObjStm /N 4 /First %d /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (
        len(header), len(data), data)
    offsets[7] = len(out)
    rows = [b"\x00\x00\x00\x00\x00\xff\xff", b"\x01" + offsets[1].to_bytes(4, "big") + b"\x00\x00"]
    rows += [b"\x02" + (6).to_bytes(4, "big") + i.to_bytes(2, "big") for i in range(4)]
    rows += [b"\x01" + offsets[6].to_bytes(4, "big") + b"\x00\x00", b"\x01" + offsets[7].to_bytes(4, "big") + b"\x00\x00"]
    table = b"".join(rows)
    out += b"7 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (
        len(table), table)
    out += b"startxref\n%d\n%%%%EOF\n" % offsets[7]
    return out


@pytest.mark.parametrize("name, data", [
    ("intact", classic(three_pages())),
    ("broken_startxref", classic(three_pages(), startxref=999999)),
    ("orphan_pages", classic([(3, b"<< /Type /Page >>"), (4, b"<< /Type /Page >>"), (5, b"<< /Type /Page >>")],
                             with_table=False)),
    ("count_zero", classic(three_pages(b"0"))),
    ("object_streams", object_streams()),
])
def test_generated_files_count_three_pages(name, data):
    assert D.pdf_page_count(data=data) == 3


def fixture_counts():
    path = os.path.join(FIXTURES, "files.json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        entries = json.load(f)["data"]
    return [(e["path"].replace("/", "_"), e["pages"]) for e in entries
            if os.path.exists(os.path.join(FIXTURES, e["path"].replace("/", "_")))]


@pytest.mark.parametrize("name, pages", fixture_counts())
def test_fixture_page_counts_match_the_list(name, pages):
    password = "openpassword" if name == PASSWORD_FIXTURE else None
    count = D.pdf_page_count(path=os.path.join(FIXTURES, name), password=password)
    if name.startswith("017-"):
        # Its /Pages node and one page lie in bytes overwritten with zeros;
        # the three pages left are found by scanning.
        assert count == 3
    else:
        assert count == pages


def test_password_fixture():
    path = os.path.join(FIXTURES, PASSWORD_FIXTURE)
    if not os.path.exists(path):
        pytest.skip("fixtures not present")
    with pytest.raises(ValueError) as e:
        D.pdf_page_count(path=path)
    assert e.value.args == (ENCRYPTED,)
    with pytest.raises(ValueError) as e:
        D.pdf_page_count(path=path, password="not the password")
    assert e.value.args == (WRONG_PASSWORD,)
    assert D.pdf_page_count(path=path, password="openpassword") == 1


def mutate(data, rng):
    kind = rng.randrange(3)
    if kind == 0:
        return data[:rng.randrange(len(data))]
    if kind == 1:
        out = bytearray(data)
        for _ in range(rng.randrange(1, 20)):
            out[rng.randrange(len(out))] ^= 1 << rng.randrange(8)
        return bytes(out)
    # Shift the offsets of a cross-reference table (or anything that looks
    # like one) by a few bytes.
    delta = rng.choice([-7, -3, -1, 1, 2, 5, 11])

    def shift(m):
        return b"%010d" % max(0, int(m.group(1)) + delta) + m.group(2)

    return re.sub(rb"(\d{10})( \d{5} n)", shift, data)


def test_damaged_copies_count_or_refuse():
    names = sorted(n for n in os.listdir(FIXTURES) if n.endswith(".pdf")) if os.path.isdir(FIXTURES) else []
    sources = []
    for n in names:
        with open(os.path.join(FIXTURES, n), "rb") as f:
            data = f.read()
        if len(data) <= 500_000:
            sources.append(data)
    if not sources:
        pytest.skip("fixtures not present")
    rng = random.Random(7)
    for i in range(1000):
        data = mutate(sources[i % len(sources)], rng)
        try:
            count = D.pdf_page_count(data=data)
            assert isinstance(count, int) and count >= 0
        except ValueError:
            pass


PAD = bytes.fromhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def encrypted_r2(user, owner):
    """A revision 2 (RC4 40-bit) file with one page."""
    import hashlib
    padded = lambda p: (p + PAD)[:32]
    file_id = b"0123456789abcdef"
    p = -4
    o = rc4(hashlib.md5(padded(owner)).digest()[:5], padded(user))
    key = hashlib.md5(padded(user) + o + p.to_bytes(4, "little", signed=True) + file_id).digest()[:5]
    u = rc4(key, PAD)
    encrypt = b"<< /Filter /Standard /V 1 /R 2 /Length 40 /O <%s> /U <%s> /P %d >>" % (o.hex().encode(),
                                                                                       u.hex().encode(), p)
    objects = [(1, b"<< /Type /Catalog /Pages 2 0 R >>"), (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
               (3, b"<< /Type /Page /Parent 2 0 R >>"), (4, encrypt)]
    return classic(objects, trailer=b"/Root 1 0 R /Encrypt 4 0 R /ID [<%s> <%s>]" % (file_id.hex().encode(),
                                                                                     file_id.hex().encode()))


def test_generated_encrypted_file():
    locked = encrypted_r2(b"user", b"owner")
    with pytest.raises(ValueError) as e:
        D.pdf_page_count(data=locked)
    assert e.value.args == (ENCRYPTED,)
    with pytest.raises(ValueError) as e:
        D.pdf_page_count(data=locked, password="wrong")
    assert e.value.args == (WRONG_PASSWORD,)
    assert D.pdf_page_count(data=locked, password="user") == 1
    # The owner password opens it too; an empty user password needs none.
    assert D.pdf_page_count(data=locked, password="owner") == 1
    assert D.pdf_page_count(data=encrypted_r2(b"", b"owner")) == 1


def one_page_tree(pages=b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page=b"<< /Type /Page /Parent 2 0 R >>"):
    return [(1, b"<< /Type /Catalog /Pages 2 0 R >>"), (2, pages), (3, page)]


def bend_entry(data, number, offset):
    """The classic table row of object `number` pointed at `offset`."""
    rows = data.index(b"\n", data.index(b"\n", data.index(b"xref\n")) + 1) + 1
    at = rows + 20 * number
    return data[:at] + b"%010d 00000 n \n" % offset + data[at + 20:]


def root_entry_past_the_end():
    data = classic(one_page_tree())
    return bend_entry(data, 2, len(data) + 4096)


PEER_READABLE_DAMAGE = [
    ("root entry past the end", root_entry_past_the_end()),
    ("NUL for the /Kids bracket, unclosed page array",
     classic(one_page_tree(b"<< /Type /Pages /Kids \x003 0 R] /Count 1 >>",
                           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792 >>"))),
    ("/Encrypt is a damaged object", classic(one_page_tree() + [(4, b"<< /Filter /Standard /V 2 [ >>")],
                                             trailer=b"/Root 1 0 R /Encrypt 4 0 R")),
    ("/Encrypt is an integer", classic(one_page_tree(), trailer=b"/Root 1 0 R /Encrypt 7")),
]


@pytest.mark.parametrize("name, data", PEER_READABLE_DAMAGE, ids=[name for name, _ in PEER_READABLE_DAMAGE])
def test_damage_that_peers_read_through(name, data):
    assert D.pdf_page_count(data=data) == 1


def test_unreadable_page_tree_root_is_an_error_not_zero_pages():
    data = classic([(1, b"<< /Type /Catalog /Pages 2 0 R >>"), (3, b"<< /Kind /NotAPage >>")])
    data = bend_entry(data, 2, len(data) + 4096)
    with pytest.raises(ValueError, match="Page tree root 2 0 R could not be loaded"):
        D.pdf_page_count(data=data)


def encrypted_embedded_files_only(user, owner):
    """Revision 4: only embedded files are encrypted (/StmF and /StrF
    Identity, /EFF naming an AES crypt filter)."""
    import hashlib
    padded = lambda p: (p + PAD)[:32]
    file_id = b"0123456789abcdef"
    p = -4
    h = hashlib.md5(padded(owner)).digest()
    for _ in range(50):
        h = hashlib.md5(h).digest()
    o = padded(user)
    for i in range(20):
        o = rc4(bytes(b ^ i for b in h), o)
    key = hashlib.md5(padded(user) + o + p.to_bytes(4, "little", signed=True) + file_id).digest()
    for _ in range(50):
        key = hashlib.md5(key).digest()
    u = hashlib.md5(PAD + file_id).digest()
    for i in range(20):
        u = rc4(bytes(b ^ i for b in key), u)
    encrypt = (b"<< /Filter /Standard /V 4 /R 4 /Length 128 /O <%s> /U <%s> /P %d /StmF /Identity /StrF /Identity"
               b" /EFF /StdCF /CF << /StdCF << /CFM /AESV2 /AuthEvent /EFOpen /Length 16 >> >> >>"
               % (o.hex().encode(), (u + bytes(16)).hex().encode(), p))
    return classic(one_page_tree() + [(4, encrypt)],
                   trailer=b"/Root 1 0 R /Encrypt 4 0 R /ID [<%s> <%s>]" % (file_id.hex().encode(),
                                                                           file_id.hex().encode()))


def test_only_embedded_files_encrypted_needs_no_password():
    data = encrypted_embedded_files_only(b"attachments", b"owner")
    assert D.pdf_page_count(data=data) == 1
    # The attachment password is still a right password.
    assert D.pdf_page_count(data=data, password="attachments") == 1
    with pytest.raises(ValueError) as e:
        D.pdf_page_count(data=data, password="wrong")
    assert e.value.args == (WRONG_PASSWORD,)
