/*
 * Judges whether a text layer looks usable, and converts classification reasons and page kinds to
 * and from their names. assess_text_layer decodes the text to code points and runs its checks from
 * unreadable characters through word statistics to the share of letters and digits; the first that
 * fails gives the reason, and nullopt means no objection. is_mostly_cjk uses the same decoding and
 * script count, which also exempts such text from the short-word checks.
 */
#include "pdf_kolim/text_layer.h"

#include <array>
#include <vector>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {

namespace {
// Indexed by the enumerator's value in both directions, so the order must match
// ClassificationReason.
constexpr std::array<std::string_view, 12> kReasonNames = {
    "ok",
    "native_text_high_confidence",
    "no_text_layer_present",
    "text_layer_below_threshold",
    "glyph_mapping_missing",
    "encrypted_no_extract_permission",
    "image_table_reconstructed",
    "image_table_no_structure",
    "chart_not_transcribed",
    "ocr_requested_but_unavailable",
    "ocr_low_confidence_fallback",
    "empty",
};
constexpr std::array<std::string_view, 5> kPageKindNames = {"text", "scanned", "image_text", "mixed", "empty"};

// Lossy decoding keeps the character count of damaged text meaningful.
std::vector<char32_t> characters(std::string_view text) {
  // Declared outside the branch because `view` may point into it until decoding ends.
  std::string valid;
  std::string_view view = text;
  if (!platform::utf8::is_valid(text)) {
    valid = platform::utf8::decode_lossy(text);
    view = valid;
  }
  std::vector<char32_t> out;
  out.reserve(view.size());
  std::size_t pos = 0;
  while (pos < view.size()) out.push_back(platform::utf8::next_code_point(view, pos));
  return out;
}

// Covers unified ideographs and Extension A, hiragana, katakana and Hangul syllables; ideographs
// beyond U+FFFF are not counted.
bool is_cjk(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3040 && c <= 0x309F) ||
         (c >= 0x30A0 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7A3);
}

bool mostly_cjk(const std::vector<char32_t>& chars) {
  std::size_t total = 0;
  std::size_t cjk = 0;
  for (char32_t c : chars) {
    if (platform::unicode::is_white_space(c)) continue;
    ++total;
    if (is_cjk(c)) ++cjk;
  }
  // Strictly more than half: 5 of 10 is not enough, 6 is. Text with no visible characters gives
  // false without dividing by zero.
  return total > 0 && static_cast<float>(cjk) / static_cast<float>(total) > 0.5f;
}
}  // namespace

std::string_view classification_reason_name(ClassificationReason r) {
  auto i = static_cast<std::size_t>(r);
  return i < kReasonNames.size() ? kReasonNames[i] : "ok";
}
std::optional<ClassificationReason> classification_reason_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kReasonNames.size(); ++i)
    if (kReasonNames[i] == name) return static_cast<ClassificationReason>(i);
  return std::nullopt;
}
std::string_view page_kind_name(PageKind k) {
  auto i = static_cast<std::size_t>(k);
  return i < kPageKindNames.size() ? kPageKindNames[i] : "text";
}
std::optional<PageKind> page_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kPageKindNames.size(); ++i)
    if (kPageKindNames[i] == name) return static_cast<PageKind>(i);
  return std::nullopt;
}

bool is_mostly_cjk(std::string_view text) { return mostly_cjk(characters(text)); }

std::optional<ClassificationReason> assess_text_layer(std::string_view text) {
  const std::vector<char32_t> chars = characters(text);
  const std::size_t n = chars.size();
  if (n < 16) return std::nullopt;
  const float total = static_cast<float>(n);

  // Counts control characters other than U+0009..U+000D, private-use code points and U+FFFD, which
  // lossy decoding also puts in for damaged bytes. Of 20 characters, 4 such pass, as 0.2 is not
  // above the limit, and 5 fail.
  std::size_t garbage = 0;
  for (char32_t c : chars)
    if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD) ++garbage;
  if (static_cast<float>(garbage) / total > 0.2f) return ClassificationReason::GlyphMappingMissing;

  // Words: maximal runs of non-white-space characters, as [begin, end).
  std::vector<std::pair<std::size_t, std::size_t>> words;
  for (std::size_t i = 0; i < n;) {
    while (i < n && platform::unicode::is_white_space(chars[i])) ++i;
    std::size_t start = i;
    while (i < n && !platform::unicode::is_white_space(chars[i])) ++i;
    if (i > start) words.emplace_back(start, i);
  }
  if (words.size() > 7) {
    const float count = static_cast<float>(words.size());
    std::size_t short_words = 0;
    std::size_t letters = 0;
    std::size_t repeats = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
      std::size_t len = words[w].second - words[w].first;
      if (len < 3) ++short_words;
      letters += len;
      if (w > 0) {
        std::size_t plen = words[w - 1].second - words[w - 1].first;
        // Counts a word equal to the one before it, so four in a row make three repeats. Equal
        // lengths are tested first because std::equal reads as many characters from the second
        // range as from the first.
        if (plen == len && std::equal(chars.begin() + static_cast<std::ptrdiff_t>(words[w].first),
                                      chars.begin() + static_cast<std::ptrdiff_t>(words[w].second),
                                      chars.begin() + static_cast<std::ptrdiff_t>(words[w - 1].first)))
          ++repeats;
      }
    }
    const float s = static_cast<float>(short_words) / count;
    const bool cjk = mostly_cjk(chars);
    if (s > 0.8f && !cjk) return ClassificationReason::GlyphMappingMissing;
    if (static_cast<float>(repeats) / count > 0.3f) return ClassificationReason::TextLayerBelowThreshold;
    const float average = static_cast<float>(letters) / count;
    // Of 10 words, six of 1 character and four of 3 give a share of 0.6 and an average of 1.8,
    // which fails; with four of 5 characters the average is 2.6, which passes.
    if (!cjk && s > 0.55f && average < 2.5f) return ClassificationReason::TextLayerBelowThreshold;
  }

  std::size_t alnum = 0;
  for (char32_t c : chars)
    if (platform::unicode::is_alphanumeric(c)) ++alnum;
  // White space counts in `total`: 9 letters or digits in 50 characters fail, 10 pass.
  if (static_cast<float>(alnum) / total < 0.2f) return ClassificationReason::TextLayerBelowThreshold;
  return std::nullopt;
}

// Drops everything up to the last '+', as in the subset prefix of ABCDEF+Symbol, then needs an
// exact match, so "SymbolMT" gives false.
bool is_symbolic_font_name(std::string_view name) {
  auto plus = name.rfind('+');
  std::string_view base = plus == std::string_view::npos ? name : name.substr(plus + 1);
  return name == "Symbol" || name == "ZapfDingbats" || base == "Symbol" || base == "ZapfDingbats";
}

}  // namespace pdf_kolim
