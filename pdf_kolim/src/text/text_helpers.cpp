/*
 * Small text utilities for sizing, classifying and comparing strings of UTF-8. One digit test,
 * covering several scripts, serves both the boilerplate check and the shape key. The shape key and
 * the header and footer normalizer each reduce a text so that lines differing only in their
 * numbers or spacing can come out equal, but they treat digits and case differently.
 */
#include "pdf_kolim/text_helpers.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <optional>

#include "platform/saturate.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
// Each entry is the zero of a run of ten digits. U+0665 is past '9', falls in the run from 0x0660
// and gives 5; a character in a gap between runs gives nothing.
std::optional<int> decimal_digit_value(char32_t c) {
  // The ranges ascend: one below c's is the last that can hold it, so
  // ASCII is settled by the first two.
  for (char32_t zero : {char32_t{'0'}, char32_t{0x0660}, char32_t{0x06F0}, char32_t{0x0966}, char32_t{0xFF10}}) {
    if (c < zero) return std::nullopt;
    if (c <= zero + 9) return static_cast<int>(c - zero);
  }
  return std::nullopt;
}

namespace {

bool is_decimal_digit(char32_t c) { return decimal_digit_value(c).has_value(); }

}  // namespace

// The limit is 64 characters plus 0.0175 for each unit of area: 200 by 50 gives 64 + 175 = 239. A
// NaN or negative side counts as zero, which leaves the base of 64.
std::string clamp_text_for_area(std::string text, float width, float height) {
  auto usable = [](float v) { return std::isnan(v) || v < 0 ? 0.0f : v; };
  const float area_share = usable(width) * usable(height) * 0.0175f;
  // Huge sides can make the product larger than any integer, even infinite, so the conversion
  // saturates and the addition below is checked for wrap-around.
  const auto extra = platform::saturating_cast<std::uint64_t>(area_share);
  constexpr std::uint64_t kBase = 64;
  const std::uint64_t limit =
      extra > std::numeric_limits<std::uint64_t>::max() - kBase ? std::numeric_limits<std::uint64_t>::max() : kBase + extra;
  if (limit >= text.size()) return text;  // never more characters than bytes
  std::size_t pos = 0;
  // Steps by code point, not by byte, so that the cut never falls inside a multi-byte character.
  for (std::uint64_t n = 0; n < limit && pos < text.size(); ++n) platform::utf8::next_code_point(text, pos);
  text.resize(pos);
  return text;
}

bool is_publication_boilerplate(std::string_view text) {
  bool digit = false;
  for (std::size_t pos = 0; pos < text.size() && !digit;) digit = is_decimal_digit(platform::utf8::next_code_point(text, pos));
  if (!digit) return false;
  std::string lowered(text);
  // Only ASCII letters change, so the bytes of multi-byte characters stay intact; the markers
  // below must be lower case to match.
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string_view l = lowered;
  for (std::string_view marker : {"doi.org", "doi:", "/doi/", "volume", "vol.", "article", "issue"})
    if (l.find(marker) != std::string_view::npos) return true;
  if (l.find("www.") == std::string_view::npos) return false;
  for (std::string_view domain : {".org", ".com", ".net"})
    if (l.find(domain) != std::string_view::npos) return true;
  return false;
}

namespace {

// What a character is to a shape key.
enum class ShapeKind : unsigned char { kDigit, kSpace, kOther };

ShapeKind shape_kind(char32_t c) {
  if (is_decimal_digit(c)) return ShapeKind::kDigit;
  return platform::unicode::is_white_space(c) ? ShapeKind::kSpace : ShapeKind::kOther;
}

// shape_kind of each ASCII byte, taken from it once, so that a key reads a
// byte's kind by one load.
const std::array<ShapeKind, 0x80>& ascii_shape_kinds() {
  static const std::array<ShapeKind, 0x80> kinds = [] {
    std::array<ShapeKind, 0x80> out{};
    for (char32_t b = 0; b < 0x80; ++b) out[b] = shape_kind(b);
    return out;
  }();
  return kinds;
}

}  // namespace

// Each run of digits becomes one '#', each run of white space one blank, and the rest is copied
// with its case: " Page 12 of 30 " gives "Page # of #". Digits parted by another character stay
// separate runs, so "1.5" gives "#.#".
std::string text_shape_key(std::string_view text) {
  const auto& ascii_kinds = ascii_shape_kinds();
  std::string out;
  out.reserve(text.size());
  bool in_digits = false, in_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // ASCII bytes are their own code points; no decoder call for them.
    const auto byte = static_cast<unsigned char>(text[pos]);
    ShapeKind kind;
    if (byte < 0x80) {
      kind = ascii_kinds[byte];
      ++pos;
      // A run of other ASCII bytes (a word's) is copied whole.
      if (kind == ShapeKind::kOther)
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80 &&
               ascii_kinds[static_cast<unsigned char>(text[pos])] == ShapeKind::kOther)
          ++pos;
    } else {
      kind = shape_kind(platform::utf8::next_code_point(text, pos));
    }
    if (kind == ShapeKind::kDigit) {
      if (!in_digits) out.push_back('#');
      in_digits = true;
      in_space = false;
    } else if (kind == ShapeKind::kSpace) {
      // Leading white space writes nothing because `out` is still empty; a trailing blank is taken
      // off after the loop.
      if (!in_space && !out.empty()) out.push_back(' ');
      in_space = true;
      in_digits = false;
    } else {
      out.append(text.substr(start, pos - start));
      in_digits = in_space = false;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void append_text_piece(std::string& out, std::string_view piece) { out.append(piece); }

// Drops ASCII digits only, trims and collapses white space, then lowercases: "Page 12 of 30" gives
// "page of".
std::string normalize_header_footer_text(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  bool pending_space = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = platform::utf8::next_code_point(text, pos);
    // Skipping a digit leaves `pending_space` alone, so the blanks on both sides of a removed
    // number merge into one.
    if (c >= '0' && c <= '9') continue;
    if (platform::unicode::is_white_space(c)) {
      // The blank is held back until a kept character follows, so none is written at the start or
      // the end.
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    joined.append(text.substr(start, pos - start));
  }
  return platform::unicode::to_lowercase(joined);
}

}  // namespace pdf_kolim
