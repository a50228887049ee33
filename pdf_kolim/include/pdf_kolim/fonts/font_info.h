#pragma once
// The engine's record of one PDF font: how to cut strings into codes, the
// sources of each code's text, widths, vertical metrics and style. A
// record is filled once by the font loader and then shared read-only; only
// its code memo and its lazily built members change afterwards.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pdf_kolim/fonts/byte_code_map.h"
#include "pdf_kolim/fonts/cid_system_info.h"
#include "pdf_kolim/fonts/cmap_cache.h"
#include "pdf_kolim/fonts/code_memo.h"
#include "pdf_kolim/fonts/deferred_program.h"
#include "pdf_kolim/fonts/font_classification.h"
#include "pdf_kolim/fonts/single_char_table.h"
#include "pdf_kolim/fonts/sorted_map.h"
#include "pdf_kolim/fonts/truetype_cmap.h"
#include "pdf_kolim/object.h"
#include "pdf_kolim/text_span.h"
#include "platform/once_cell.h"
#include "platform/poison_mutex.h"
#include "platform/shared_bytes.h"

namespace pdf_kolim {

class PdfDocument;

namespace fonts {
class ProgramGlyphNames;
}  // namespace fonts

namespace font_encoding {
// A named encoding, interpreted by its name: a base encoding, a predefined
// CMap name, "SymbolicBuiltIn", or any other name.
struct Standard {
  std::string name = "StandardEncoding";
  friend bool operator==(const Standard&, const Standard&) = default;
};
// One-byte codes to single characters (a base encoding with /Differences,
// or a program's built-in encoding).
struct Custom {
  ByteCodeMap<char32_t> map;
  friend bool operator==(const Custom&, const Custom&) = default;
};
// Two-byte codes that are CIDs.
struct Identity {
  friend bool operator==(const Identity&, const Identity&) = default;
};
}  // namespace font_encoding
using FontEncoding = std::variant<font_encoding::Standard, font_encoding::Custom, font_encoding::Identity>;

namespace cid_to_gid {
struct None {
  friend bool operator==(const None&, const None&) = default;
};
struct Identity {
  friend bool operator==(const Identity&, const Identity&) = default;
};
// GIDs indexed by CID (the /CIDToGIDMap stream as big-endian 16-bit values).
struct Explicit {
  std::vector<std::uint16_t> gids;
  friend bool operator==(const Explicit&, const Explicit&) = default;
};
}  // namespace cid_to_gid
using CIDToGIDMap = std::variant<cid_to_gid::None, cid_to_gid::Identity, cid_to_gid::Explicit>;

// Vertical metrics of one CID (/W2) or the default (/DW2).
struct VerticalMetrics {
  float w1y = -1000.0f;
  float v_x = 500.0f;
  float v_y = 880.0f;
  friend bool operator==(const VerticalMetrics&, const VerticalMetrics&) = default;
};

// Memo of decoded codes: code to text, or none when the font has nothing.
using CharCache = CodeMemo;
// Views into the record's program or into constant tables.
using GlyphNames = std::vector<std::optional<std::string_view>>;
// A base name containing "symbol", else "zapf" or "dingbat" (any case).
enum class SymbolName : std::uint8_t { None, Symbol, Dingbats };

struct FontInfo {
  FontEncoding encoding;
  std::string base_font = "Unknown";
  // Shown for the font in place of its resource name; absent or empty: none.
  std::optional<std::string> display_name;
  std::string subtype = "Unknown";
  std::optional<LazyCMap> to_unicode;
  std::optional<CIDSystemInfo> cid_system_info;
  // "CIDFontType0" or "CIDFontType2" of a Type0 font's descendant.
  std::optional<std::string> cid_font_type;
  // Simple fonts: /Widths in glyph-space units.
  std::optional<std::vector<float>> widths;
  CIDToGIDMap cid_to_gid_map;
  std::optional<std::int32_t> font_weight;
  std::optional<std::uint32_t> flags;
  std::optional<float> stem_v;
  std::optional<std::uint32_t> first_char;
  std::optional<std::uint32_t> last_char;
  // Codes whose text is more than one character.
  std::unordered_map<std::uint8_t, std::string> multi_char_map;
  // Shared by copies of the record; filled by the text extraction.
  std::shared_ptr<CharCache> char_cache = std::make_shared<CharCache>();
  std::unordered_map<std::uint8_t, std::string> differences_names;
  // The program decoded at load; a descendant CIDFont's program is instead
  // kept in `deferred_program` and decoded on first use. Read through
  // program().
  std::optional<platform::SharedBytes> font_program;
  std::shared_ptr<const DeferredProgram> deferred_program;
  platform::OnceCell<DecodedProgram> decoded_program;
  // Set at load from a CIDFontType2 descendant, else built on first use.
  platform::OnceCell<std::optional<TrueTypeCmap>> truetype_cmap;
  platform::OnceCell<std::optional<GlyphNames>> glyph_names_by_gid;
  // The program's glyph-name tables opened for single lookups, on first use.
  platform::OnceCell<std::shared_ptr<const fonts::ProgramGlyphNames>> glyph_name_reader;
  std::optional<std::unordered_map<std::uint16_t, float>> cid_widths;
  // Simple fonts: glyph ids of the codes the CFF program's encoding names;
  // boxed, as most fonts have none. Null: no code named.
  std::shared_ptr<const ByteCodeMap<std::uint16_t>> cff_code_to_gid;
  // Type0: the CID-keyed CFF charset of the program, read on first use.
  platform::OnceCell<SortedMap<std::uint16_t, std::uint16_t>> cff_cid_gids;
  std::unordered_map<std::uint16_t, VerticalMetrics> vertical_metrics;
  VerticalMetrics default_vertical_metrics;
  float ascent = 0.0f;   // em
  float descent = 0.0f;  // em
  float font_matrix_scale = 0.001f;
  float default_width = 0.0f;
  float cid_default_width = 1000.0f;
  // Lazily built tables of simple fonts. The width table is boxed so a
  // record that never asks for widths does not carry its kilobyte.
  SingleCharTable single_chars;
  platform::OnceCell<std::shared_ptr<const std::array<float, 256>>> simple_width_table;
  // Lazily computed classifications (see font_classification.h).
  platform::OnceCell<std::optional<StandardFontClass>> standard_font_class;
  platform::OnceCell<std::uint16_t> cached_weight_class;
  platform::OnceCell<bool> cached_italic_by_name;
  // What the upper-cased name says of fixed pitch: 0 nothing, 1 a
  // glyphless font, 2 a monospace keyword (memo of the run classification).
  platform::OnceCell<std::uint8_t> cached_pitch_by_name;
  platform::OnceCell<SymbolName> cached_symbol_name;
  bool has_truetype_program = false;
  bool has_explicit_dw = false;
  // 0 Japan1, 1 GB1, 2 CNS1, 3 Korea1, 255 none.
  std::uint8_t cjk_collection = 255;
  bool vertical = false;

  // Compared inline: string equality calls memcmp for every five-letter
  // subtype ("Type1", "Type3"), on each code of such a font.
  bool is_type0() const { return subtype.size() == 5 && std::memcmp(subtype.data(), "Type0", 5) == 0; }
  // /Flags' Symbolic bit, or without /Flags a symbol-like name.
  bool is_symbolic() const;
  // The symbol font the base name names, found once.
  SymbolName symbol_name() const;
  // 100 to 900, computed once.
  std::uint16_t weight_class() const;

  // The embedded program: `font_program`, else the deferred one decoded
  // once.
  const std::optional<platform::SharedBytes>& program() const;
  // A Type0 font's CID-to-GID map from its CID-keyed CFF charset; empty
  // without one.
  const SortedMap<std::uint16_t, std::uint16_t>& cff_cid_to_gid() const;
  // The embedded TrueType cmap: set at load, else extracted on first use
  // (see lazy_program_data.h).
  const std::optional<TrueTypeCmap>& embedded_truetype_cmap() const;
  // Installs another font's TrueType cmap (and forgets memoised codes).
  // Only for a record nobody else holds yet: shared records are copied first.
  void set_truetype_cmap(TrueTypeCmap cmap);
  // Names of the embedded program's glyphs by glyph id, built on first use.
  const std::optional<GlyphNames>& embedded_glyph_names() const;
  // The name of glyph `gid`; none when the table, the index or the name is
  // missing. The view lives as long as the record.
  std::optional<std::string_view> glyph_name_for_gid(std::uint16_t gid) const;

  // The text of one code by the ToUnicode, encoding and program chain:
  // none when the font says nothing, U+FFFD when the code is known to be
  // unmappable. Callers go through font_char_map, which memoises it.
  std::optional<std::string> char_to_unicode(std::uint32_t code) const;
  // The same, written into `out`, which comes in empty.
  void char_to_unicode_into(std::uint32_t code, std::optional<std::string>& out) const;
  // Where this font's text comes from as a whole.
  TextProvenance text_provenance() const;

  // Advance width of a code in glyph-space units (1/1000 em for all but
  // Type 3): /W or /DW of a Type0 font, /Widths, the standard-14 metrics,
  // else `default_width`.
  float glyph_width(std::uint16_t code) const;
  // Standard-14 metrics for a code /Widths does not cover; none for other fonts.
  std::optional<float> standard_glyph_width(std::uint16_t code) const;
  // The width of a space, the unit of the spacing heuristics.
  float space_width() const;
  // Width of a one-byte code through the 256-entry table, built once.
  float simple_width(std::uint8_t code) const { return simple_widths()[code]; }
  // The 256-entry width table of a simple font, built once.
  const std::array<float, 256>& simple_widths() const;
  // Whether /Widths with /FirstChar covers `code`. In the header: the
  // character-origin loop asks it for every code.
  bool widths_cover(std::uint16_t code) const {
    if (!widths || !first_char) return false;
    const std::int64_t index = std::int64_t{code} - std::int64_t{*first_char};
    return index >= 0 && static_cast<std::uint64_t>(index) < widths->size();
  }
};

using SharedFontInfo = std::shared_ptr<const FontInfo>;

// /Flags' Symbolic bit (value 4), or without /Flags a name containing
// "symbol", "zapf" or "dingbat" (lower-cased).
bool is_symbolic_font(std::optional<std::uint32_t> flags, std::string_view base_font);

// An Integer or Real, following one indirect reference; anything else none.
std::optional<float> read_number(const Object& object, PdfDocument& doc);
// The Integer and Real elements as f32, in order; the rest skipped.
std::vector<float> collect_numbers(std::span<const Object> objects);

}  // namespace pdf_kolim
