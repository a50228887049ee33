/*
 * Rebuilds an sfnt font with some of its tables replaced: a new cmap from a character map, or new
 * hmtx and hhea from glyph widths. The input is read into a list of tables that view the caller's
 * bytes, replacements own theirs, and the whole file is then written out with a fresh directory.
 * Input that cannot be parsed, or lacks a table a step needs, gives nullopt and no partial font.
 */
#include "pdf_kolim/fonts/font_injection.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "fonts/sfnt_directory.h"
#include "fonts/sfnt_writer.h"

namespace pdf_kolim {
namespace {

using fonts::append_u16;
using fonts::append_u32;
using fonts::tag;

struct Table {
  std::uint32_t tag;
  std::uint32_t checksum;
  std::string_view bytes;  // into the input, or into `owned`
  std::string owned;
  bool replaced = false;

  // Chosen at the call, not stored as a view into owned: sorting or growing the vector moves a
  // Table, and a short string's bytes can move with it.
  std::string_view data() const { return replaced ? std::string_view(owned) : bytes; }
  void replace(std::string table) {
    owned = std::move(table);
    replaced = true;
    checksum = sfnt_checksum(owned);
  }
};

struct Font {
  std::uint32_t version;
  std::vector<Table> tables;

  Table* first(std::uint32_t t) {
    for (Table& table : tables)
      if (table.tag == t) return &table;
    return nullptr;
  }
  // The first table tagged `t`, replaced, or a new one.
  void put(std::uint32_t t, std::string bytes) {
    Table* table = first(t);
    if (!table) {
      tables.push_back(Table{t, 0, {}, {}});
      table = &tables.back();
    }
    table->replace(std::move(bytes));
  }
};

bool is_injectable_version(std::uint32_t v) { return v == fonts::kSfntTrueType || v == fonts::kSfntOpenType; }

std::optional<Font> read_font(std::string_view data) {
  if (data.size() < 12) return std::nullopt;
  auto dir = fonts::SfntDirectory::read(data, is_injectable_version);
  if (!dir || !fonts::fits(data, 12, std::uint64_t{dir->num_tables()} * 16)) return std::nullopt;
  Font font{dir->version(), {}};
  // The spare slot lets put add one new table without moving the others.
  font.tables.reserve(dir->num_tables() + 1u);
  // Real fonts never overlap their tables; copies of overlapping ones
  // could multiply the output far beyond the input.
  std::uint64_t total = 0;
  for (std::uint16_t i = 0; i < dir->num_tables(); ++i) {
    auto record = dir->record(i);
    if (!record) return std::nullopt;
    auto bytes = dir->bytes(*record);
    if (!bytes) return std::nullopt;
    total += bytes->size();
    if (total > data.size()) return std::nullopt;
    font.tables.push_back(Table{record->tag, record->checksum, *bytes, {}});
  }
  return font;
}

std::uint32_t log2_floor(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(std::bit_width(n) - 1); }

std::optional<std::string> write_font(Font& font) {
  if (font.tables.size() > 0xFFFF) return std::nullopt;
  // Directory entries are sorted by tag so that readers can search them by halving; equal tags
  // keep their input order.
  std::stable_sort(font.tables.begin(), font.tables.end(),
                   [](const Table& a, const Table& b) { return a.tag < b.tag; });
  const auto n = static_cast<std::uint32_t>(font.tables.size());
  std::vector<std::size_t> offsets(n);
  std::size_t end = 12 + 16 * std::size_t{n};
  for (std::uint32_t i = 0; i < n; ++i) {
    offsets[i] = end;
    // Rounds up to a multiple of four: a 13-byte table takes 16, while the directory below records
    // 13.
    end += (font.tables[i].data().size() + 3) & ~std::size_t{3};
  }
  std::string out;
  out.reserve(end);
  append_u32(out, font.version);
  append_u16(out, n);
  // Search fields for 10 tables: the floored logarithm is 3, the range 16 << 3 = 128 and the shift
  // 160 - 128 = 32.
  const std::uint32_t search_range = 16u << log2_floor(n);
  append_u16(out, search_range);
  append_u16(out, log2_floor(n));
  append_u16(out, 16 * n - search_range);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Table& t = font.tables[i];
    append_u32(out, t.tag);
    append_u32(out, t.checksum);
    append_u32(out, static_cast<std::uint32_t>(offsets[i]));
    append_u32(out, static_cast<std::uint32_t>(t.data().size()));
  }
  std::optional<std::size_t> head;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string_view bytes = font.tables[i].data();
    if (!head && font.tables[i].tag == tag("head") && bytes.size() >= 12) head = offsets[i];
    out += bytes;
    out.append(((bytes.size() + 3) & ~std::size_t{3}) - bytes.size(), '\0');
  }
  if (head) {
    // The adjustment field is part of the bytes summed, so it is zeroed first; the stored
    // difference then makes the whole font sum to 0xB1B0AFBA.
    fonts::store_u32(out, *head + 8, 0);
    fonts::store_u32(out, *head + 8, 0xB1B0AFBAu - sfnt_checksum(out));
  }
  return out;
}

// One (3,1) format 4 subtable from (code, glyph) pairs sorted by code.
std::string format4_cmap(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& pairs) {
  // A run of consecutive codes with one glyph-minus-code difference. The pairs (65,10), (66,11)
  // and (68,13) share the difference -55, but the gap at 67 makes two runs, 65 to 66 and 68 alone.
  struct Segment {
    std::uint32_t start, end;
    std::int32_t delta;
  };
  std::vector<Segment> segments;
  for (auto [code, glyph] : pairs) {
    const std::int32_t delta = std::int32_t{glyph} - static_cast<std::int32_t>(code);
    if (!segments.empty() && code == segments.back().end + 1 && delta == segments.back().delta) {
      segments.back().end = code;
    } else {
      segments.push_back({code, code, delta});
    }
  }
  // Format 4 must end with a segment at 0xFFFF; delta 1 wraps that code to glyph 0. Calling back()
  // relies on the caller passing at least one pair.
  if (segments.back().end != 0xFFFF) segments.push_back({0xFFFF, 0xFFFF, 1});
  const auto count = static_cast<std::uint32_t>(segments.size());
  const std::uint32_t search_range = 2u << log2_floor(count);
  std::string t;
  append_u16(t, 0);   // version
  append_u16(t, 1);   // numTables
  append_u16(t, 3);   // platformID
  append_u16(t, 1);   // encodingID
  append_u32(t, 12);  // subtable offset
  append_u16(t, 4);
  // 16 fixed bytes and 8 per segment: the two runs of the example above and the closing segment
  // give 40.
  append_u16(t, 16 + 8 * count);
  append_u16(t, 0);  // language
  append_u16(t, 2 * count);
  append_u16(t, search_range);
  append_u16(t, log2_floor(count));
  append_u16(t, 2 * count - search_range);
  for (const Segment& s : segments) append_u16(t, s.end);
  append_u16(t, 0);  // reservedPad
  for (const Segment& s : segments) append_u16(t, s.start);
  // Kept modulo 65536, so -55 is stored as 0xFFC9, and 65 + 0xFFC9 wraps to glyph 10.
  for (const Segment& s : segments) append_u16(t, static_cast<std::uint32_t>(s.delta) & 0xFFFF);
  // A zero offset tells the reader to add the delta to the code, so no glyph array follows.
  for (std::uint32_t i = 0; i < count; ++i) append_u16(t, 0);  // idRangeOffset
  return t;
}

}  // namespace

std::uint32_t sfnt_checksum(std::string_view bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  // Whole words are read without the bounded reader's per-word test: the
  // loop bound keeps every read inside. A wrapped program sums all of its
  // bytes this way.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 4 <= bytes.size(); i += 4) {
    sum += (std::uint32_t{p[i]} << 24) | (std::uint32_t{p[i + 1]} << 16) | (std::uint32_t{p[i + 2]} << 8) | p[i + 3];
  }
  // A tail of one to three bytes counts as a word padded with zeros on the right: 00 00 00 01 02
  // sums to 0x02000001.
  if (i < bytes.size()) {
    std::uint32_t last = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      last = (last << 8) | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    sum += last;
  }
  return sum;
}

std::optional<std::string> inject_unicode_cmap(std::string_view data,
                                               const std::unordered_map<std::uint32_t, std::uint16_t>& char_to_glyph) {
  if (char_to_glyph.empty()) return std::nullopt;
  auto font = read_font(data);
  if (!font) return std::nullopt;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> pairs;
  pairs.reserve(char_to_glyph.size());
  for (auto [code, glyph] : char_to_glyph) {
    // Format 4 holds 16-bit codes, so characters beyond 0xFFFF are dropped.
    if (code <= 0xFFFF) pairs.emplace_back(code, glyph);
  }
  if (pairs.empty()) return std::nullopt;
  // format4_cmap needs ascending codes, and the map has no order.
  std::sort(pairs.begin(), pairs.end());
  font->put(tag("cmap"), format4_cmap(pairs));
  return write_font(*font);
}

std::optional<std::string> inject_glyph_widths(std::string_view data,
                                               const std::unordered_map<std::uint16_t, std::uint16_t>& glyph_widths) {
  auto font = read_font(data);
  if (!font) return std::nullopt;
  const Table* maxp = font->first(tag("maxp"));
  const Table* head = font->first(tag("head"));
  // These sizes cover the two-byte reads at 4 and 18 below, which are dereferenced without a test.
  if (!maxp || maxp->data().size() < 6 || !head || head->data().size() < 20) return std::nullopt;
  const std::uint16_t num_glyphs = *fonts::read_u16(maxp->data(), 4);
  const std::uint16_t upem = *fonts::read_u16(head->data(), 18);
  if (num_glyphs == 0 || upem == 0) return std::nullopt;

  std::string hmtx;
  hmtx.reserve(std::size_t{num_glyphs} * 4);
  for (std::uint32_t g = 0; g < num_glyphs; ++g) {
    auto it = glyph_widths.find(static_cast<std::uint16_t>(g));
    // Widths are in thousandths of an em: 500 at 2048 units per em gives 1024. Glyphs absent from
    // the map get 500; the scaled result is rounded down and capped at 65535.
    const std::uint64_t width = it == glyph_widths.end() ? 500 : it->second;
    append_u16(hmtx, static_cast<std::uint32_t>(std::min<std::uint64_t>(65535, width * upem / 1000)));
    append_u16(hmtx, 0);
  }
  Table* hhea = font->first(tag("hhea"));
  if (!hhea || hhea->data().size() <= 35) return std::nullopt;
  std::string new_hhea(hhea->data());
  // The count of full metrics must match hmtx, which has four bytes for each glyph.
  fonts::store_u16(new_hhea, 34, num_glyphs);
  hhea->replace(std::move(new_hhea));
  font->put(tag("hmtx"), std::move(hmtx));
  return write_font(*font);
}

}  // namespace pdf_kolim
