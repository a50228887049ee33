/*
 * Maps glyph names to Unicode through a generated hash table, a short sorted list of extra names,
 * and the hexadecimal "uni" and "u" forms. lookup_glyph_name gives a single code point and tries
 * the wider set of rules, ending with map_glyph_to_unicode. That function gives UTF-8 text and
 * adds the rule for suffixes after a dot. The tables are constant, so lookups share no changing
 * state.
 */
#include "pdf_kolim/fonts/glyph_names.h"

#include <algorithm>
#include <cstdint>

#include "fonts/text_codes.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::string_view kTarget = "pdf_kolim::fonts::font_dict";

struct GlyphListEntry {
  std::string_view name;
  char32_t cp;
};

#include "fonts/generated/glyph_list.inc"

// Masking stands in for a modulo, which works only if the slot count is a power of two; the
// assertion below checks this. A used slot holds the upper 16 bits of the name's hash and, in its
// lower 16 bits, an index into kGlyphList.
constexpr std::size_t kSlotMask = std::size(kGlyphSlots) - 1;
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
static_assert((std::size(kGlyphSlots) & kSlotMask) == 0);

// Eight bytes at a time (the last word zero-padded), multiply and shift: a
// few cycles per name. The generator places names with the same function.
std::uint32_t glyph_hash(std::string_view name) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  // The last word is padded with zeros, so starting from the length keeps apart names that differ
  // only in trailing zero bytes.
  std::uint64_t h = name.size() * kMul;
  const char* p = name.data();
  std::size_t left = name.size();
  while (left > 0) {
    const std::size_t n = left < 8 ? left : 8;
    std::uint64_t word = 0;
    if (n == 8) {
      // Compilers turn this fixed little-endian assembly into one load.
      for (std::size_t i = 0; i < 8; ++i) word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    } else {
      for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    p += n;
    left -= n;
    h = (h ^ word) * kMul;
    // Multiplication carries only toward higher bits; the shift brings them back down, where the
    // slot number is taken.
    h ^= h >> 29;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Names of symbol fonts (mostly TeX math) that the glyph list lacks.
struct ExtraName {
  std::string_view name;
  char32_t cp;
};
constexpr ExtraName kExtraNames[] = {
    {"bigstar", 0x2605},           {"blacktriangle", 0x25B2},     {"blacktriangledown", 0x25BC},
    {"blacktriangleleft", 0x25C0}, {"blacktriangleright", 0x25B6}, {"bullet1", 0x2219},
    {"dblarrowdwn", 0x21CA},       {"dblarrowup", 0x21C8},        {"exists", 0x2203},
    {"flat", 0x266D},              {"infty", 0x221E},             {"langle", 0x27E8},
    {"lceil", 0x2308},             {"lfloor", 0x230A},            {"maltese", 0x2720},
    {"natural", 0x266E},           {"neg", 0x00AC},               {"partial", 0x2202},
    {"prime", 0x2032},             {"rangle", 0x27E9},            {"rceil", 0x2309},
    {"rfloor", 0x230B},            {"sharp", 0x266F},             {"square", 0x25A1},
    {"squaredot", 0x22A1},         {"star", 0x22C6},              {"triangle", 0x25B3},
    {"triangledown", 0x25BD},      {"triangleleft", 0x25C1},      {"triangleright", 0x25B7},
};
static_assert(std::size(kExtraNames) == 30);
// extra_name_lookup does a binary search, so a new name must go in at its sorted place. It must
// also start with 'a' to 'z', because the letter mask below shifts by that letter.
static_assert(std::ranges::is_sorted(kExtraNames, {}, &ExtraName::name));

// First letters of the extra names, as a bit set over 'a'..'z'.
constexpr std::uint32_t kExtraFirstLetters = [] {
  std::uint32_t mask = 0;
  // Bit 0 stands for 'a', so "bigstar" sets bit 1.
  for (const ExtraName& e : kExtraNames) mask |= 1u << (e.name[0] - 'a');
  return mask;
}();

std::optional<char32_t> extra_name_lookup(std::string_view name) {
  // The range test keeps the shift within 0 to 25. The mask then spares the search for letters
  // that start no extra name, such as 'a'.
  if (name.empty() || name[0] < 'a' || name[0] > 'z' || !(kExtraFirstLetters >> (name[0] - 'a') & 1)) {
    return std::nullopt;
  }
  const auto* it = std::ranges::lower_bound(kExtraNames, name, {}, &ExtraName::name);
  if (it != std::end(kExtraNames) && it->name == name) return it->cp;
  return std::nullopt;
}

// Hex digits (an optional leading "+") as a scalar value.
std::optional<char32_t> hex_scalar(std::string_view digits) {
  auto v = fonts::parse_hex_u32(digits);
  if (!v || !fonts::is_scalar_value(*v)) return std::nullopt;
  return static_cast<char32_t>(*v);
}

bool all_hex(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return fonts::hex_digit_value(c) >= 0; });
}

// Readable text characters only: no C0 or C1 control.
std::optional<std::string> text_char(std::string_view digits) {
  // hex_scalar accepts a leading "+", so this test is what refuses "u+0041" in
  // map_glyph_to_unicode.
  if (!all_hex(digits)) return std::nullopt;
  auto cp = hex_scalar(digits);
  if (!cp || *cp < 0x20 || (*cp >= 0x7F && *cp <= 0x9F)) return std::nullopt;
  std::string out;
  platform::utf8::append_code_point(out, *cp);
  return out;
}

}  // namespace

std::optional<char32_t> glyph_list_lookup(std::string_view name) {
  const std::uint32_t hash = glyph_hash(name);
  const std::uint32_t tag = hash & 0xFFFF0000u;
  // Linear probing: start at the low bits of the hash and step to the next slot, wrapping at the
  // end. An empty slot proves the name absent, so the table must keep at least one or an unknown
  // name would loop forever. Comparing tags first avoids reading the name of an entry whose upper
  // hash bits differ.
  for (std::size_t slot = hash & kSlotMask;; slot = (slot + 1) & kSlotMask) {
    const std::uint32_t entry = kGlyphSlots[slot];
    if (entry == kEmptySlot) return std::nullopt;
    if ((entry & 0xFFFF0000u) != tag) continue;
    const GlyphListEntry& e = kGlyphList[entry & 0xFFFF];
    if (e.name == name) return e.cp;
  }
}

std::optional<char32_t> lookup_glyph_name(std::string_view name) {
  // The uniXXXX and uXXXX[XX] forms go first: no name of either table has
  // such a form (the table generator checks), so the answer is the same.
  if (name.size() == 7 && name.starts_with("uni")) {
    if (auto cp = hex_scalar(name.substr(3))) return cp;
  }
  // There is no upper length limit here; hex_scalar decides. "u1F600" gives U+1F600, while an
  // ordinary word such as "umlaut" fails as hex and goes on to the tables.
  if (name.size() >= 5 && name.starts_with('u')) {
    if (auto cp = hex_scalar(name.substr(1))) return cp;
  }
  if (auto cp = glyph_list_lookup(name)) return cp;
  if (auto cp = extra_name_lookup(name)) return cp;
  // A compound name that is not listed as a whole counts as its first part, so "f_i" gives the
  // code point of "f". A leading underscore is excluded because the part before it would be empty.
  if (const auto underscore = name.find('_'); underscore != std::string_view::npos && underscore > 0) {
    if (auto cp = glyph_list_lookup(name.substr(0, underscore))) return cp;
  }
  // Adds the dot rule, by which "A.small" gives "A". The text is accepted only if its first code
  // point is all of it, since one char32_t can hold no more.
  if (auto text = map_glyph_to_unicode(name)) {
    std::size_t pos = 0;
    const char32_t cp = platform::utf8::next_code_point(*text, pos);
    if (pos == text->size()) return cp;
  }
  LOG_DEBUG(kTarget, "Unknown glyph name not in Adobe Glyph List: '{}'", name);
  return std::nullopt;
}

// Differs from lookup_glyph_name in two ways: the glyph list goes before the hex forms, and those
// pass through text_char, so "uni0007" gives no text here although lookup_glyph_name returns
// U+0007.
std::optional<std::string> map_glyph_to_unicode(std::string_view name) {
  auto one = [](char32_t cp) {
    std::string out;
    platform::utf8::append_code_point(out, cp);
    return out;
  };
  if (auto cp = glyph_list_lookup(name)) return one(*cp);
  // Requiring dot > 0 keeps ".notdef" from being looked up as an empty name.
  if (const auto dot = name.find('.'); dot != std::string_view::npos && dot > 0) {
    if (auto cp = glyph_list_lookup(name.substr(0, dot))) return one(*cp);
  }
  if (name.size() == 7 && name.starts_with("uni")) {
    if (auto text = text_char(name.substr(3))) return text;
  }
  // Five to seven characters leave four to six hex digits after the "u".
  if (name.size() >= 5 && name.size() <= 7 && name.starts_with('u')) return text_char(name.substr(1));
  return std::nullopt;
}

}  // namespace pdf_kolim
