/*
 * Assembles big-endian font data in memory, with Bytes as the writer underneath nearly all of it.
 * For sfnt fonts, cmap subtables go into cmap_table, and its result goes with the other tables
 * into sfnt, which lays out the directory; truetype_font does this for a complete small face. For
 * CFF, CffProgram::build joins DICT operands, operators and INDEX structures, computing offsets
 * before it writes them. Inputs are written as given, without checks for consistency, so callers
 * must keep counts, order and ranges right when they want a valid font.
 */
#pragma once
// Builds tiny font programs for tests: sfnt files from tables, cmap
// subtables, the tables a face needs, and CFF programs with a chosen Top
// DICT, String INDEX, charset, encoding and glyph count. Malformed variants
// are made by editing the bytes these return.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdf_kolim::testing {

class Bytes {
 public:
  // Keeps the low 8 bits and drops the rest. The wider writers rely on that: u16(0x1234) passes
  // 0x12 and then 0x1234, of which 0x34 is stored.
  Bytes& u8(std::uint32_t v) {
    s_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  Bytes& u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
  // Negative values are stored in two's complement: -200 becomes FF 38.
  Bytes& i16(std::int32_t v) { return u16(static_cast<std::uint32_t>(v) & 0xFFFF); }
  Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& raw(std::string_view b) {
    s_ += b;
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    s_.append(n, '\0');
    return *this;
  }
  std::size_t size() const { return s_.size(); }
  const std::string& str() const { return s_; }
  // The implicit conversion lets the table builders return a Bytes object where std::string is
  // declared, and lets Bytes results be passed on as table contents.
  operator std::string() const { return s_; }

 private:
  std::string s_;
};

// The tag needs at least four characters. The casts through uint8_t keep bytes from 0x80 up from
// being sign-extended over the higher ones.
inline std::uint32_t tag_value(std::string_view t) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Does no bounds check: pos + 4 must not exceed the size of the view.
inline std::uint32_t read_be32(std::string_view b, std::size_t pos) {
  return (std::uint32_t(std::uint8_t(b[pos])) << 24) | (std::uint32_t(std::uint8_t(b[pos + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[pos + 2])) << 8) | std::uint32_t(std::uint8_t(b[pos + 3]));
}
inline std::uint16_t read_be16(std::string_view b, std::size_t pos) {
  return static_cast<std::uint16_t>((std::uint8_t(b[pos]) << 8) | std::uint8_t(b[pos + 1]));
}

// ---------------------------------------------------------------- sfnt

struct SfntTable {
  std::string tag;
  std::string bytes;
};

// An sfnt file with the tables in the given order, each on a 4-byte
// boundary; checksums are left 0.
inline std::string sfnt(std::uint32_t version, const std::vector<SfntTable>& tables) {
  Bytes out;
  // The three zeros fill the directory's binary search fields.
  out.u32(version).u16(static_cast<std::uint32_t>(tables.size())).u16(0).u16(0).u16(0);
  // The header takes 12 bytes and each record 16, so with two tables the first one starts at 44.
  std::size_t offset = 12 + 16 * tables.size();
  for (const SfntTable& t : tables) {
    // The record holds the unpadded length, while the offset advances by the padded one: a 5-byte
    // table is recorded as 5 and occupies 8.
    out.raw(t.tag).u32(0).u32(static_cast<std::uint32_t>(offset)).u32(static_cast<std::uint32_t>(t.bytes.size()));
    offset += (t.bytes.size() + 3) & ~std::size_t{3};
  }
  // Order and padding must match the loop above, or the recorded offsets point to the wrong bytes.
  for (const SfntTable& t : tables) out.raw(t.bytes).zeros(((t.bytes.size() + 3) & ~std::size_t{3}) - t.bytes.size());
  return out;
}
inline constexpr std::uint32_t kTrueTypeVersion = 0x00010000;

// Finds a table's bytes in an sfnt file (first record with the tag).
inline std::optional<std::string_view> sfnt_table(std::string_view font, std::string_view tag) {
  const std::uint16_t n = read_be16(font, 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t rec = 12 + 16 * i;
    // The result is a view into `font`, so it must not outlive that data, and it excludes the
    // padding. An offset beyond the end makes substr throw, while a length that is too long is cut
    // to what is there.
    if (font.substr(rec, 4) == tag) return font.substr(read_be32(font, rec + 8), read_be32(font, rec + 12));
  }
  return std::nullopt;
}

inline std::string head_table(std::uint16_t upem, std::array<std::int16_t, 4> bbox = {0, 0, 1000, 1000}) {
  Bytes t;
  t.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(upem).zeros(16);
  for (std::int16_t v : bbox) t.i16(v);
  // The zero after the 2 selects the short loca format, which matches the 2-byte entries
  // truetype_font writes.
  t.u16(0).u16(8).i16(2).i16(0).i16(0);
  return t;
}

// long_metrics tells readers how many advance and bearing pairs hmtx holds, so it has to agree
// with the list given to hmtx_table.
inline std::string hhea_table(std::int16_t ascender, std::int16_t descender, std::uint16_t long_metrics) {
  Bytes t;
  t.u32(0x00010000).i16(ascender).i16(descender).i16(0).u16(1000).zeros(22).u16(long_metrics);
  return t;
}

// This short table version carries nothing but the glyph count.
inline std::string maxp_table(std::uint16_t glyphs) { return Bytes().u32(0x00005000).u16(glyphs); }

inline std::string hmtx_table(const std::vector<std::uint16_t>& advances) {
  Bytes t;
  for (std::uint16_t a : advances) t.u16(a).i16(0);
  return t;
}

struct NameRecord {
  std::uint16_t platform, encoding, name_id;
  std::string bytes;  // stored as given (UTF-16BE for Unicode records)
};
inline std::string name_table(const std::vector<NameRecord>& records) {
  Bytes t;
  // The third field is where the string storage starts: 6 header bytes plus 12 per record, so 30
  // for two records.
  t.u16(0).u16(static_cast<std::uint32_t>(records.size())).u16(static_cast<std::uint32_t>(6 + 12 * records.size()));
  std::string storage;
  for (const NameRecord& r : records) {
    t.u16(r.platform).u16(r.encoding).u16(r.platform == 3 ? 0x409 : 0).u16(r.name_id);
    // The string's offset is relative to the storage, so it is taken before the bytes are
    // appended. Strings of 2 and 3 bytes get offsets 0 and 2.
    t.u16(static_cast<std::uint32_t>(r.bytes.size())).u16(static_cast<std::uint32_t>(storage.size()));
    storage += r.bytes;
  }
  return t.raw(storage);
}
inline std::string utf16be(std::u16string_view s) {
  Bytes b;
  // Works on code units, so a character outside the BMP is written as its surrogate pair.
  for (char16_t c : s) b.u16(c);
  return b;
}

struct Os2Fields {
  std::uint16_t version = 4;
  std::uint16_t selection = 0x40;
  std::int16_t typo_ascender = 0, typo_descender = 0;
  std::uint16_t win_ascent = 0, win_descent = 0;
  std::int16_t x_height = 0, cap_height = 0;
  std::size_t length = 96;
};
inline std::string os2_table(const Os2Fields& f) {
  Bytes t;
  t.u16(f.version).zeros(60).u16(f.selection).u16(0x20).u16(0x7E).i16(f.typo_ascender).i16(f.typo_descender).i16(0);
  t.u16(f.win_ascent).u16(f.win_descent).zeros(8).i16(f.x_height).i16(f.cap_height).zeros(6);
  std::string s = t;
  // The fields above add up to 96 bytes, the default length. A smaller length cuts the table
  // short: 78 ends it right after win_descent. A larger one adds zeros.
  s.resize(f.length, '\0');
  return s;
}

// A post table header (format, italicAngle as 16.16, isFixedPitch).
inline std::string post_table(std::uint32_t format, std::int32_t italic_angle_16_16 = 0, bool fixed_pitch = false) {
  Bytes t;
  // The angle is in 1/65536 degree, so -12 degrees is passed as -786432.
  t.u32(format).u32(static_cast<std::uint32_t>(italic_angle_16_16)).i16(0).i16(0).u32(fixed_pitch ? 1 : 0).zeros(16);
  return t;
}
// A format 2 post table: per glyph an index (below 258: Macintosh order)
// and the extra names the indexes from 258 refer to.
inline std::string post_format2(const std::vector<std::uint16_t>& indexes, const std::vector<std::string>& names) {
  Bytes t;
  t.raw(post_table(0x00020000)).u16(static_cast<std::uint32_t>(indexes.size()));
  for (std::uint16_t i : indexes) t.u16(i);
  // Names are stored with a length byte in front, so a name may have at most 255 bytes. Index 258
  // refers to names[0], 259 to names[1].
  for (const std::string& n : names) t.u8(static_cast<std::uint32_t>(n.size())).raw(n);
  return t;
}

// ---------------------------------------------------------------- cmap

struct CmapEncoding {
  std::uint16_t platform, encoding;
  std::string subtable;
};
inline std::string cmap_table(const std::vector<CmapEncoding>& encodings, std::uint16_t version = 0) {
  Bytes t;
  t.u16(version).u16(static_cast<std::uint32_t>(encodings.size()));
  // Subtable offsets count from the start of the cmap table: with two encodings the first subtable
  // is at 20. Subtables follow each other without padding.
  std::size_t offset = 4 + 8 * encodings.size();
  for (const CmapEncoding& e : encodings) {
    t.u16(e.platform).u16(e.encoding).u32(static_cast<std::uint32_t>(offset));
    offset += e.subtable.size();
  }
  for (const CmapEncoding& e : encodings) t.raw(e.subtable);
  return t;
}

inline std::string cmap_format0(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& code_glyphs) {
  std::array<std::uint8_t, 256> glyphs{};
  // Codes not listed stay at glyph 0, and for a repeated code the last pair wins.
  for (auto [code, glyph] : code_glyphs) glyphs[code] = glyph;
  Bytes t;
  // The length 262 is 6 header bytes plus one byte for each of the 256 codes.
  t.u16(0).u16(262).u16(0);
  for (std::uint8_t g : glyphs) t.u8(g);
  return t;
}

// With range_offset 0 the glyph is code + delta modulo 65536: start 0x41 with delta -0x40 gives
// glyph 1. Otherwise range_offset is a byte distance from the segment's own range_offset slot. For
// segment i of n, glyph_array begins at 2 * (n - i), where n includes the closing segment.
struct Segment {
  std::uint16_t start, end;
  std::int16_t delta = 0;
  std::uint16_t range_offset = 0;
};
// A format 4 subtable; the closing 0xFFFF segment is added unless given.
inline std::string cmap_format4(std::vector<Segment> segments, const std::vector<std::uint16_t>& glyph_array = {}) {
  // Segments are not sorted here; the format expects them in ascending order of end code. The
  // closing segment's delta of 1 takes 0xFFFF to glyph 0.
  if (segments.empty() || segments.back().end != 0xFFFF) segments.push_back({0xFFFF, 0xFFFF, 1, 0});
  const auto n = static_cast<std::uint32_t>(segments.size());
  Bytes t;
  // The fixed part is 16 bytes, counting the pad word after the end codes, and each segment adds
  // 8. Two segments without a glyph array give 32.
  t.u16(4).u16(16 + 8 * n + 2 * static_cast<std::uint32_t>(glyph_array.size())).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
  for (const Segment& s : segments) t.u16(s.end);
  // The format places this zero word between the end codes and the start codes.
  t.u16(0);
  for (const Segment& s : segments) t.u16(s.start);
  for (const Segment& s : segments) t.i16(s.delta);
  for (const Segment& s : segments) t.u16(s.range_offset);
  for (std::uint16_t g : glyph_array) t.u16(g);
  return t;
}

// Maps first_code + i to glyphs[i], so the codes form one unbroken run; a gap needs an explicit 0.
inline std::string cmap_format6(std::uint16_t first_code, const std::vector<std::uint16_t>& glyphs) {
  Bytes t;
  t.u16(6).u16(10 + 2 * static_cast<std::uint32_t>(glyphs.size())).u16(0).u16(first_code);
  t.u16(static_cast<std::uint32_t>(glyphs.size()));
  for (std::uint16_t g : glyphs) t.u16(g);
  return t;
}

// Consecutive codes get consecutive glyphs, with both ends included: {10, 12, 5} maps 10, 11 and
// 12 to glyphs 5, 6 and 7.
struct Group {
  std::uint32_t start, end, glyph;
};
inline std::string cmap_format12(const std::vector<Group>& groups) {
  Bytes t;
  t.u16(12).u16(0).u32(16 + 12 * static_cast<std::uint32_t>(groups.size())).u32(0);
  t.u32(static_cast<std::uint32_t>(groups.size()));
  for (const Group& g : groups) t.u32(g.start).u32(g.end).u32(g.glyph);
  return t;
}

// A small TrueType face FreeType accepts: head, hhea, maxp, hmtx, an
// empty loca/glyf, any extra tables, and the given cmap last (so that a
// subtable ends near the end of the data).
inline std::string truetype_font(const std::string& cmap, std::uint16_t glyphs = 8, std::uint16_t upem = 1000,
                                 std::vector<SfntTable> extra = {}, std::int16_t ascender = 800) {
  std::vector<std::uint16_t> advances(glyphs, 500);
  // The zero-filled loca has one 2-byte entry more than there are glyphs, 18 bytes for 8 glyphs.
  // Equal neighbouring offsets make every glyph empty, so the glyf bytes are not used as outlines.
  std::vector<SfntTable> tables = {
      {"glyf", std::string(4, '\0')},
      {"head", head_table(upem)},
      {"hhea", hhea_table(ascender, -200, glyphs)},
      {"hmtx", hmtx_table(advances)},
      {"loca", std::string(2 * (std::size_t{glyphs} + 1), '\0')},
      {"maxp", maxp_table(glyphs)},
  };
  // An extra table does not replace one listed above. A repeated tag gives a second record, and
  // sfnt_table returns the first.
  for (auto& t : extra) tables.push_back(std::move(t));
  tables.push_back({"cmap", cmap});
  return sfnt(kTrueTypeVersion, tables);
}

// ---------------------------------------------------------------- CFF

// A DICT integer in its fixed five-byte form.
inline std::string dict_int(std::int32_t v) { return Bytes().u8(29).u32(static_cast<std::uint32_t>(v)); }
// A DICT real number from its text (digits, '.', 'E', 'E-', '-').
inline std::string dict_real(std::string_view text) {
  // Two nibbles go into a byte, and "E-" takes a single nibble. Characters outside the listed set
  // are skipped, including a lower-case e. "-2.5" becomes E 2 A 5 F F, written as 1E E2 A5 FF.
  std::vector<std::uint8_t> nibbles;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') nibbles.push_back(static_cast<std::uint8_t>(c - '0'));
    else if (c == '.') nibbles.push_back(0xA);
    else if (c == '-') nibbles.push_back(0xE);
    else if (c == 'E' && i + 1 < text.size() && text[i + 1] == '-') nibbles.push_back(0xC), ++i;
    else if (c == 'E') nibbles.push_back(0xB);
  }
  // F ends the number, and a second F fills the last byte when the count is odd.
  nibbles.push_back(0xF);
  if (nibbles.size() % 2) nibbles.push_back(0xF);
  Bytes b;
  b.u8(30);
  for (std::size_t i = 0; i < nibbles.size(); i += 2) b.u8((nibbles[i] << 4) | nibbles[i + 1]);
  return b;
}
// Two-byte operators are given as 1200 plus their second byte: 1207 is written as 12 7.
inline std::string dict_op(int op) { return op >= 1200 ? Bytes().u8(12).u8(op - 1200).str() : Bytes().u8(op).str(); }

inline std::string cff_index(const std::vector<std::string>& objects, std::uint8_t off_size = 4) {
  Bytes b;
  b.u16(static_cast<std::uint32_t>(objects.size()));
  // An empty INDEX is just its two count bytes, with no offset size or offsets.
  if (objects.empty()) return b;
  b.u8(off_size);
  // Offsets count from the byte before the object data, so the first is 1, and there is one more
  // offset than objects. "ab" and "c" give 1, 3, 4. off_size must be wide enough for the last one,
  // since put drops higher bytes.
  std::uint32_t offset = 1;
  auto put = [&](std::uint32_t v) {
    for (int k = off_size - 1; k >= 0; --k) b.u8(v >> (8 * k));
  };
  put(offset);
  for (const std::string& o : objects) put(offset += static_cast<std::uint32_t>(o.size()));
  for (const std::string& o : objects) b.raw(o);
  return b;
}

// Charset format 0 from the SIDs of glyphs 1, 2, ...
inline std::string charset_format0(const std::vector<std::uint16_t>& sids) {
  // Glyph 0 has no entry in a charset, so the list is one shorter than the glyph count.
  Bytes b;
  b.u8(0);
  for (std::uint16_t s : sids) b.u16(s);
  return b;
}

struct CffProgram {
  std::string name = "Test";
  std::string top_dict_prefix;  // operators placed before the offsets (ROS, FontMatrix, ...)
  std::vector<std::string> strings;
  std::optional<std::string> charset;  // raw bytes, format byte first
  // With 0 and no `charset`, the operator is left out of the Top DICT. The encoding pair below
  // works the same way.
  std::int32_t charset_id = 0;         // used when `charset` is none
  std::optional<std::string> encoding;
  std::int32_t encoding_id = 0;
  std::optional<std::uint16_t> glyphs;  // CharStrings count; none leaves out CharStrings

  std::string build() const {
    const bool charset_op = charset || charset_id != 0;
    const bool encoding_op = encoding || encoding_id != 0;
    // An operator with its operand takes 6 bytes: five from dict_int and one for the operator.
    // This fixed size breaks the circle in which the Top DICT holds offsets that depend on its own
    // length.
    const std::size_t top_size = top_dict_prefix.size() + 6 * (charset_op + encoding_op + glyphs.has_value());
    const std::string names = cff_index({name});
    const std::string strings_index = cff_index(strings);
    const std::string global_subrs = cff_index({});
    // Header, Name INDEX, a one-object Top DICT INDEX (offSize 4), String INDEX, global subrs.
    std::size_t pos = 4 + names.size() + (2 + 1 + 8 + top_size) + strings_index.size() + global_subrs.size();
    const std::size_t charset_at = pos;
    if (charset) pos += charset->size();
    const std::size_t encoding_at = pos;
    if (encoding) pos += encoding->size();
    // With the default name, no strings, no prefix and just `glyphs` set, this is 4 + 15 + 17 + 2
    // + 2 = 40.
    const std::size_t charstrings_at = pos;
    // The finished string must be exactly top_size bytes long, or the offsets stored in it are
    // wrong.
    std::string top = top_dict_prefix;
    if (charset_op) top += dict_int(charset ? static_cast<std::int32_t>(charset_at) : charset_id) + dict_op(15);
    if (encoding_op) top += dict_int(encoding ? static_cast<std::int32_t>(encoding_at) : encoding_id) + dict_op(16);
    if (glyphs) top += dict_int(static_cast<std::int32_t>(charstrings_at)) + dict_op(17);
    Bytes out;
    out.u8(1).u8(0).u8(4).u8(4).raw(names).raw(cff_index({top})).raw(strings_index).raw(global_subrs);
    // These blocks must be written in the order in which their positions were computed above.
    if (charset) out.raw(*charset);
    if (encoding) out.raw(*encoding);
    // Each glyph is a lone endchar operator, so it draws nothing. With one-byte offsets the last
    // offset is the glyph count plus 1, which fits for up to 254 glyphs.
    if (glyphs) out.raw(cff_index(std::vector<std::string>(*glyphs, std::string(1, '\x0E')), 1));
    return out;
  }
};

}  // namespace pdf_kolim::testing
