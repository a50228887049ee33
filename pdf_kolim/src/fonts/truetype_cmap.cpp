/*
 * Turns the cmap table of a TrueType font into a glyph-to-character map plus a map of single-byte
 * symbol codes. parse_truetype_cmap finds the table through the sfnt directory and scores its
 * subtable records, and read_subtable picks the walker for the winner's format. The walkers visit
 * codes in the order the subtable stores them and write into one GlyphSlots, whose take() lists
 * the result by glyph. Symbol codes come from a second, separate pass over the table, and a
 * failure there does not fail the parse.
 */
#include "pdf_kolim/fonts/truetype_cmap.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "fonts/cmap_subtables.h"
#include "fonts/sfnt_directory.h"
#include "fonts/text_codes.h"
#include "pdf_kolim/fonts/encodings.h"
#include "pdf_kolim/fonts/limits.h"
#include "platform/log.h"

namespace pdf_kolim {
namespace {

using fonts::ByteCursor;
using fonts::kShortRead;

constexpr std::string_view kTarget = "pdf_kolim::fonts::truetype_cmap";

std::unexpected<std::string> read_failure(std::string_view what) {
  return std::unexpected(fmt::format("Failed to read {}: {}", what, kShortRead));
}

// Glyph -> character, one slot per glyph id; a later code replaces an
// earlier one, as the walk order demands. The slots and the bitmap of
// glyphs set live per thread; only the words of the bitmap in use are read
// and cleared, so small programs stay cheap and the result comes out
// sorted by glyph.
class GlyphSlots {
 public:
  // The buffers belong to the thread, not to the object, so only one GlyphSlots may live on a
  // thread at a time. It counts on finding the bitmap all zero, as the destructor of the one
  // before left it.
  GlyphSlots() : slots_(buffers().slots.data()), bits_(buffers().bits.data()) {}
  ~GlyphSlots() {
    // With no glyph set, lo_ is 1024 and hi_ is 0, so nothing is cleared.
    for (std::size_t w = lo_; w < hi_; ++w) bits_[w] = 0;
  }
  // A copy would share the buffers, and its destructor would clear the bits under the original.
  GlyphSlots(const GlyphSlots&) = delete;
  GlyphSlots& operator=(const GlyphSlots&) = delete;

  void set(std::uint16_t glyph, char32_t cp) {
    slots_[glyph] = cp;
    // Glyph 130 lands in word 130 >> 6 = 2 at bit 130 & 63 = 2.
    const std::size_t w = glyph >> 6;
    const std::uint64_t bit = std::uint64_t{1} << (glyph & 63);
    // Counted before the bit goes on, so a glyph set twice counts once; after the next line the
    // test would never hold.
    count_ += (bits_[w] & bit) == 0;
    bits_[w] |= bit;
    lo_ = std::min(lo_, w);
    hi_ = std::max(hi_, w + 1);
  }
  // Words in rising order and, within each, the lowest bit first give strictly ascending glyph
  // ids, the order from_sorted is handed.
  SortedMap<std::uint16_t, char32_t> take() const {
    std::vector<std::pair<std::uint16_t, char32_t>> out;
    out.reserve(count_);
    for (std::size_t w = lo_; w < hi_; ++w) {
      // bits & (bits - 1) drops the lowest set bit: 0b1100 yields bit 2, then 0b1000 yields bit 3,
      // then 0 ends the loop.
      for (std::uint64_t bits = bits_[w]; bits != 0; bits &= bits - 1) {
        const auto glyph = static_cast<std::uint16_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        out.emplace_back(glyph, slots_[glyph]);
      }
    }
    return SortedMap<std::uint16_t, char32_t>::from_sorted(std::move(out));
  }

 private:
  struct Buffers {
    std::array<char32_t, 65536> slots;
    std::array<std::uint64_t, 1024> bits{};
  };
  // On the heap: thread-local storage is carved out of each thread's stack,
  // and workers started with a small stack cannot spare 264 KiB. Only the
  // bitmap is cleared: a slot is written before it is read, so the pages of
  // slots no program reaches are never touched.
  static Buffers& buffers() {
    // Plain `new Buffers` leaves the slots uninitialised; std::make_unique or `new Buffers()`
    // would zero them all and so touch every page.
    thread_local const std::unique_ptr<Buffers> b(new Buffers);
    return *b;
  }
  char32_t* slots_;
  std::uint64_t* bits_;
  std::size_t count_ = 0;
  // An empty range, so that the first glyph set replaces both ends through min and max.
  std::size_t lo_ = 1024, hi_ = 0;
};

// Counts code visits of one subtable against the limit; warns once.
class VisitBudget {
 public:
  // How many of the next `wanted` codes may be visited; warns once when
  // that is fewer.
  std::uint64_t take(std::uint64_t wanted) {
    // Cannot wrap: visits_ grows only by what was granted, which is never more than what was left.
    const std::uint64_t left = limits::kMaxCmapCodeVisits - visits_;
    const std::uint64_t granted = std::min(wanted, left);
    visits_ += granted;
    if (granted < wanted && !warned_) {
      warned_ = true;
      LOG_WARN(kTarget,
               "TrueType cmap: subtable walk stopped after {} code visits (kMaxCmapCodeVisits); later codes are "
               "ignored",
               limits::kMaxCmapCodeVisits);
    }
    return granted;
  }
  // Turns true when a request is cut short, not when the limit is met exactly; in that case the
  // next request for at least one code gets 0 and sets it.
  bool exhausted() const { return warned_; }

 private:
  std::uint64_t visits_ = 0;
  bool warned_ = false;
};

// Mac OS Roman, with straight quotes for the curly ones.
char32_t format0_char(std::uint32_t code) {
  if (code < 0x80) return code;
  if (code == 0xD2 || code == 0xD3) return U'"';
  if (code == 0xD4 || code == 0xD5) return U'\'';
  return base_encoding_char("MacRomanEncoding", static_cast<std::uint8_t>(code)).value_or(code);
}

void walk_format0(const fonts::CmapFormat0& t, GlyphSlots& out) {
  for (std::uint32_t code = 0; code < 256; ++code) {
    // Glyph 0 stands for a missing glyph, so codes that lead to it are left out.
    if (const std::uint16_t g = t.glyph(code)) out.set(g, format0_char(code));
  }
}

// Each segment maps a range of codes, either by adding a delta to the code or by reading a glyph
// id from the shared glyph array and adding the delta to that.
void walk_format4(const fonts::CmapFormat4& t, GlyphSlots& out) {
  VisitBudget budget;
  for (std::size_t i = 0; i < t.seg_count && !budget.exhausted(); ++i) {
    // Code 0xFFFF is never mapped.
    const std::uint32_t start = t.start_code(i), last = std::min<std::uint32_t>(t.end_code(i), 0xFFFE);
    // Drops a segment that ends before it starts, for which the unsigned subtraction below could
    // wrap, and the usual closing segment, whose start 0xFFFF lies above the capped end 0xFFFE.
    if (start > last) continue;
    // `stop` is exclusive: 0x41 to 0x5A asks for 26 visits and, if all are granted, stops at 0x5B.
    const std::uint32_t stop = start + static_cast<std::uint32_t>(budget.take(last - start + 1));
    const std::uint16_t delta = t.id_delta(i);
    if (t.id_range_offset(i) == 0) {
      for (std::uint32_t c = start; c < stop; ++c) {
        // The sum is meant modulo 65536: code 0x41 with delta 0xFFC3 gives 0x10004, cut to glyph
        // 4.
        const auto g = static_cast<std::uint16_t>(c + delta);
        if (g != 0 && !(c >= 0xD800 && c <= 0xDFFF)) out.set(g, c);
      }
    } else {
      // The glyph array position of code c is base + c (see segment_glyph).
      const std::int64_t base = std::int64_t{t.id_range_offset(i) / 2} + std::int64_t(i) -
                                std::int64_t{t.seg_count} - std::int64_t{start};
      const auto* array = reinterpret_cast<const unsigned char*>(t.data.data() + t.glyph_array);
      for (std::uint32_t c = start; c < stop; ++c) {
        // With 2 segments, i = 0, a range offset of 4 and start 0x41, base is 2 + 0 - 2 - 65 =
        // -65, so code 0x41 reads word 0 and 0x42 reads word 1.
        const std::int64_t index = base + c;
        // The bytes below are read through a raw pointer, so this test is what keeps the read
        // inside the glyph array. It skips the code rather than ending the loop, since a negative
        // index can still rise into range.
        if (index < 0 || static_cast<std::uint64_t>(index) >= t.glyph_array_words) continue;
        const auto stored = static_cast<std::uint16_t>((array[2 * index] << 8) | array[2 * index + 1]);
        const auto g = static_cast<std::uint16_t>(stored + delta);
        // A stored 0 means no glyph and is tested apart from g, because adding the delta would
        // turn it into some other glyph id.
        if (stored != 0 && g != 0 && !(c >= 0xD800 && c <= 0xDFFF)) out.set(g, c);
      }
    }
  }
}

void walk_format6(const fonts::CmapFormat6& t, GlyphSlots& out) {
  for (std::uint32_t j = 0; j < t.entry_count; ++j) {
    // Entry j belongs to code first_code + j: with first_code 0x20, entry 3 is code 0x23.
    const std::uint32_t code = std::uint32_t{t.first_code} + j;
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    out.set(t.entry(j), code);
  }
}

std::expected<void, std::string> walk_format12(const fonts::CmapGroups& t, GlyphSlots& out) {
  VisitBudget budget;
  for (std::uint32_t k = 0; k < t.num_groups && !budget.exhausted(); ++k) {
    auto g = t.group(k);
    // Slots written by earlier groups are of no use then: the caller returns the error without
    // calling take().
    if (!g) return std::unexpected(fonts::cmap_field_message(g.error()));
    // Codes past U+10FFFF give nothing, so they are not visited.
    const std::uint32_t last = std::min<std::uint32_t>(g->end_char, 0x10FFFF);
    // Also skips a group that ends before it starts, for which the subtraction below would wrap.
    if (g->start_char > last) continue;
    const std::uint64_t stop = g->start_char + budget.take(std::uint64_t{last} - g->start_char + 1);
    for (std::uint64_t c = g->start_char; c < stop; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      // Glyph ids run along with the codes: a group from 0x1F600 with start glyph 500 gives code
      // 0x1F603 glyph 503.
      out.set(static_cast<std::uint16_t>(g->start_glyph + (c - g->start_char)), static_cast<char32_t>(c));
    }
  }
  return {};
}

std::expected<void, std::string> read_subtable(std::string_view font, std::uint64_t at, GlyphSlots& out) {
  // `at` is the sum of two 32-bit offsets, kept in 64 bits so that it cannot wrap, and is checked
  // before it is narrowed to size_t.
  if (at > font.size()) return read_failure("cmap format");
  ByteCursor cur(font, static_cast<std::size_t>(at));
  auto format = cur.u16();
  if (!format) return read_failure("cmap format");
  const std::size_t pos = cur.pos();
  auto fail = [](const fonts::CmapFieldError& e) { return std::unexpected(fonts::cmap_field_message(e)); };
  switch (*format) {
    case 0: {
      auto t = fonts::read_cmap_format0(font, pos);
      if (!t) return fail(t.error());
      walk_format0(*t, out);
      return {};
    }
    case 4: {
      auto t = fonts::read_cmap_format4(font, pos);
      if (!t) return fail(t.error());
      walk_format4(*t, out);
      return {};
    }
    case 6: {
      auto t = fonts::read_cmap_format6(font, pos);
      if (!t) return fail(t.error());
      walk_format6(*t, out);
      return {};
    }
    case 12: {
      auto t = fonts::read_cmap_groups(font, pos, false);
      if (!t) return fail(t.error());
      return walk_format12(*t, out);
    }
    // An unsupported format fails the whole parse; the next best subtable is not tried.
    default:
      return std::unexpected(fmt::format("Unsupported cmap format: {}", *format));
  }
}

// Single-byte codes of a symbol (3,0) or Macintosh (1,0) subtable, found
// through the face's own cmap; any failure leaves the map empty.
SortedMap<std::uint32_t, std::uint16_t> symbol_codes(std::string_view font) {
  std::vector<std::pair<std::uint32_t, std::uint16_t>> out;
  auto face = fonts::SfntFace::open(font);
  if (!face) return {};
  auto cmap = face->table(fonts::tag("cmap"));
  if (!cmap) return {};
  auto count = fonts::read_u16(*cmap, 2);
  if (!fonts::read_u16(*cmap, 0) || !count) return {};
  std::optional<fonts::CmapLookup> best;
  int best_score = 0;
  for (std::uint16_t i = 0; i < *count; ++i) {
    // The 4-byte table header is followed by records of 8 bytes, so record 2 starts at byte 20.
    const std::size_t rec = 4 + std::size_t{i} * 8;
    auto platform = fonts::read_u16(*cmap, rec);
    auto encoding = fonts::read_u16(*cmap, rec + 2);
    auto offset = fonts::read_u32(*cmap, rec + 4);
    // A record that cannot be read ends the search, but the best subtable found before it is still
    // used.
    if (!platform || !encoding || !offset) break;
    auto lookup = fonts::CmapLookup::open(*cmap, *offset);
    if (!lookup) break;
    // Other subtables score 0 and can never exceed the initial best_score of 0; among equal scores
    // the first record stays.
    const int score = *platform == 3 && *encoding == 0 ? 2 : *platform == 1 && *encoding == 0 ? 1 : 0;
    if (score > best_score) {
      best_score = score;
      best = std::move(lookup);
    }
  }
  if (!best) return {};
  const std::array<std::uint16_t, 256> glyphs = best->single_byte_glyphs();
  for (std::uint32_t n = 0; n < 256; ++n) {
    if (glyphs[n] != 0) out.emplace_back(n, glyphs[n]);
  }
  return SortedMap<std::uint32_t, std::uint16_t>::from_sorted(std::move(out));
}

// Ranks full-range Windows Unicode (3,10) above the Windows BMP subtable (3,1), and that above
// Unicode platform (0,3).
int subtable_score(std::uint16_t platform, std::uint16_t encoding) {
  if (platform == 3 && encoding == 10) return 30;
  if (platform == 3 && encoding == 1) return 20;
  if (platform == 0 && encoding == 3) return 10;
  // Still above the initial best_score of -1 in parse_truetype_cmap, so a font with none of the
  // above uses its first record.
  return 0;
}

}  // namespace

std::expected<TrueTypeCmap, std::string> parse_truetype_cmap(std::string_view font) {
  auto dir = fonts::SfntDirectory::read(font, fonts::is_single_font_version);
  if (!dir) {
    if (dir.error().rejected_version)
      return std::unexpected(fmt::format("Invalid sfnt version: 0x{:08X}", *dir.error().rejected_version));
    return read_failure(fonts::sfnt_field_name(dir.error().field));
  }
  std::optional<std::uint32_t> cmap_offset;
  // Stops at the first cmap record, so a directory entry after it is not read and cannot fail the
  // parse.
  for (std::uint16_t i = 0; i < dir->num_tables() && !cmap_offset; ++i) {
    auto record = dir->record(i);
    if (!record) return read_failure(fonts::sfnt_field_name(record.error()));
    if (record->tag == fonts::tag("cmap")) cmap_offset = record->offset;
  }
  if (!cmap_offset) return std::unexpected("cmap table not found in font");

  ByteCursor cur(font, *cmap_offset);
  auto version = cur.u16();
  if (!version) return read_failure("cmap version");
  if (*version != 0) return std::unexpected(fmt::format("Unsupported cmap table version: {}", *version));
  auto count = cur.u16();
  if (!count) return read_failure("cmap subtable count");
  // Past this test the loop below reads at least one record, and its first score always beats -1,
  // so best_offset is set.
  if (*count == 0) return std::unexpected("No suitable cmap subtable found");

  int best_score = -1;
  std::uint16_t best_platform = 0, best_encoding = 0;
  std::uint32_t best_offset = 0;
  for (std::uint16_t i = 0; i < *count; ++i) {
    auto platform = cur.u16();
    if (!platform) return read_failure("platform ID");
    auto encoding = cur.u16();
    if (!encoding) return read_failure("encoding ID");
    auto offset = cur.u32();
    if (!offset) return read_failure("subtable offset");
    const int score = subtable_score(*platform, *encoding);
    if (score > best_score) {
      best_score = score;
      best_platform = *platform;
      best_encoding = *encoding;
      best_offset = *offset;
    }
  }
  LOG_DEBUG(kTarget, "TrueType cmap: selected platform={} encoding={} offset={}", best_platform, best_encoding,
            best_offset);

  GlyphSlots slots;
  // Subtable offsets count from the start of the cmap table, while read_subtable expects a
  // position in the whole font.
  if (auto read = read_subtable(font, std::uint64_t{*cmap_offset} + best_offset, slots); !read)
    return std::unexpected(std::move(read.error()));
  TrueTypeCmap result;
  result.glyph_to_unicode = slots.take();
  result.symbol_code_to_glyph = symbol_codes(font);
  return result;
}

}  // namespace pdf_kolim
