#include "document/spans/script_text.h"

#include <algorithm>
#include <array>

#include "document/spans/short_text.h"
#include "document/spans/span_text.h"
#include "platform/short_copy.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

bool is_cjk(char32_t c) { return is_cjk_span_char(c); }

bool is_rtl_letter(char32_t c) {
  return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

constexpr std::array<std::uint16_t, 214> kKangxiFolds = {
#include "document/spans/kangxi_folds.inc"
};

// Folds of U+2E81..U+2ECE by offset from U+2E81; 0 means no fold.
constexpr std::array<std::uint16_t, 78> kSupplementFolds = {
    0x5382, 0x4E5B, 0,      0x4E01, 0x4E85, 0x4EBA, 0x4EBA, 0x4EBA,  // 2E81-2E88
    0x5200, 0x529B, 0x52F9, 0x5165, 0x516B, 0x5182, 0x5196, 0x51AB,  // 2E89-2E90
    0x5200, 0x5200, 0x529B, 0x53E3, 0x56D7, 0x571F, 0x5915, 0x5927,  // 2E91-2E98
    0x5973, 0,      0x5B50, 0x5C0F, 0x5C38, 0x5C71, 0x5DDB, 0x5DE5,  // 2E99-2EA0
    0x5DF1, 0x5DFE, 0x5E72, 0x5E7A, 0x5E7F, 0x5F13, 0x5FC3, 0x5FC3,  // 2EA1-2EA8
    0x5FC3, 0x6208, 0x6236, 0x793A, 0x793A, 0x7CF8, 0x7CF8, 0x7F8A,  // 2EA9-2EB0
    0x8001, 0x8089, 0x8278, 0x8278, 0x8278, 0x864D, 0x866B, 0x884C,  // 2EB1-2EB8
    0x8863, 0x8863, 0x898B, 0x8A00, 0x8C37, 0x8C9D, 0x8D70, 0x8DB3,  // 2EB9-2EC0
    0x91D1, 0x9577, 0x9580, 0x961C, 0x96B9, 0x96E8, 0x975E, 0x9B5A,  // 2EC1-2EC8
    0x9CE5, 0x9EA5, 0x9EC3, 0x9F52, 0x9F8D, 0x9F9C,                  // 2EC9-2ECE
};

// Nominal letters of U+FE80..U+FEFC by offset.
constexpr std::array<std::uint16_t, 125> kArabicLetterForms = [] {
  std::array<std::uint16_t, 125> t{};
  struct Range { char32_t first, last; std::uint16_t letter; };
  constexpr Range ranges[] = {
      {0xFE80, 0xFE80, 0x0621}, {0xFE81, 0xFE82, 0x0622}, {0xFE83, 0xFE84, 0x0623}, {0xFE85, 0xFE86, 0x0624},
      {0xFE87, 0xFE88, 0x0625}, {0xFE89, 0xFE8C, 0x0626}, {0xFE8D, 0xFE8E, 0x0627}, {0xFE8F, 0xFE92, 0x0628},
      {0xFE93, 0xFE94, 0x0629}, {0xFE95, 0xFE98, 0x062A}, {0xFE99, 0xFE9C, 0x062B}, {0xFE9D, 0xFEA0, 0x062C},
      {0xFEA1, 0xFEA4, 0x062D}, {0xFEA5, 0xFEA8, 0x062E}, {0xFEA9, 0xFEAA, 0x062F}, {0xFEAB, 0xFEAC, 0x0630},
      {0xFEAD, 0xFEAE, 0x0631}, {0xFEAF, 0xFEB0, 0x0632}, {0xFEB1, 0xFEB4, 0x0633}, {0xFEB5, 0xFEB8, 0x0634},
      {0xFEB9, 0xFEBC, 0x0635}, {0xFEBD, 0xFEC0, 0x0636}, {0xFEC1, 0xFEC4, 0x0637}, {0xFEC5, 0xFEC8, 0x0638},
      {0xFEC9, 0xFECC, 0x0639}, {0xFECD, 0xFED0, 0x063A}, {0xFED1, 0xFED4, 0x0641}, {0xFED5, 0xFED8, 0x0642},
      {0xFED9, 0xFEDC, 0x0643}, {0xFEDD, 0xFEE0, 0x0644}, {0xFEE1, 0xFEE4, 0x0645}, {0xFEE5, 0xFEE8, 0x0646},
      {0xFEE9, 0xFEEC, 0x0647}, {0xFEED, 0xFEEE, 0x0648}, {0xFEEF, 0xFEF0, 0x0649}, {0xFEF1, 0xFEF4, 0x064A},
      {0xFEF5, 0xFEFC, 0x0644},
  };
  for (const Range& r : ranges)
    for (char32_t c = r.first; c <= r.last; ++c) t[c - 0xFE80] = r.letter;
  return t;
}();

std::optional<char32_t> arabic_fold(char32_t c) {
  switch (c) {
    case 0xFE70: case 0xFE71: return 0x064B;
    case 0xFE72: return 0x064C;
    case 0xFE74: return 0x064D;
    case 0xFE76: case 0xFE77: return 0x064E;
    case 0xFE78: case 0xFE79: return 0x064F;
    case 0xFE7A: case 0xFE7B: return 0x0650;
    case 0xFE7C: case 0xFE7D: return 0x0651;
    case 0xFE7E: case 0xFE7F: return 0x0652;
    default: break;
  }
  if (c >= 0xFE80 && c <= 0xFEFC) return kArabicLetterForms[c - 0xFE80];
  return std::nullopt;
}

// The folds give code points from U+0080 to U+FFFF outside the surrogates,
// two or three bytes in UTF-8: a replaced character never grows, so the
// text is folded in place in a copy of itself.
constexpr bool short_folds(std::span<const std::uint16_t> table) {
  for (const std::uint16_t c : table)
    if (c != 0 && (c < 0x80 || (c >= 0xD800 && c <= 0xDFFF))) return false;
  return true;
}
static_assert(short_folds(kKangxiFolds) && short_folds(kSupplementFolds) && short_folds(kArabicLetterForms));

// Every character a fold replaces is three bytes long and starts with
// `lead`, first met at `at` of the `n` bytes at `buf`. Span texts are
// short: the bytes after it are stepped over one by one, moved down only
// once a fold has shortened the text. Returns the folded length.
template <typename Fold>
[[gnu::always_inline]] inline std::size_t replace_three_byte_chars(char* buf, std::size_t n, std::size_t at, char lead,
                                                                   Fold fold) {
  std::size_t r = at, w = at;
  while (r < n) {
    if (buf[r] == lead && r + 3 <= n) {
      const auto b1 = static_cast<unsigned char>(buf[r + 1]);
      const auto b2 = static_cast<unsigned char>(buf[r + 2]);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        const char32_t c = (static_cast<char32_t>(static_cast<unsigned char>(lead) & 0x0F) << 12) |
                           (static_cast<char32_t>(b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (const auto folded = fold(c)) {
          w = static_cast<std::size_t>(platform::utf8::write_code_point(buf + w, *folded) - buf);
        } else {
          buf[w] = buf[r];
          buf[w + 1] = static_cast<char>(b1);
          buf[w + 2] = static_cast<char>(b2);
          w += 3;
        }
        r += 3;
        continue;
      }
    }
    buf[w++] = buf[r++];
  }
  return w;
}

// A short text with the lead byte: folded in a buffer on the stack, so
// that only the result is made a string (in place, never allocated).
template <typename Fold>
[[gnu::noinline]] std::string fold_short_text(std::string_view text, std::size_t at, char lead, Fold fold) {
  char buf[spans::kShortTextMax];
  const std::size_t n = std::min(text.size(), spans::kInPlaceStringMax);
  platform::copy_short_bytes(buf, text.data(), n);
  const std::size_t folded = replace_three_byte_chars(buf, n, std::min(at, n), lead, fold);
  return spans::short_text_string(std::string_view(buf, folded));
}

// Any other text: copied, and folded from its first lead byte on.
template <typename Fold>
[[gnu::noinline]] std::string copy_and_replace(std::string_view text, char lead, Fold fold) {
  std::string out(text);
  if (spans::is_ascii_text(text)) return out;
  const std::size_t at = text.find(lead);
  if (at != std::string_view::npos) out.resize(replace_three_byte_chars(out.data(), out.size(), at, lead, fold));
  return out;
}

// A short text, most span texts, is searched a word at a time: one without
// the lead byte (an ASCII one settles it early: the lead bytes are not
// ASCII) is copied without a library call, one with it folded on the
// stack. Inlined into each fold, so that the common case makes no call but
// the jump to the copy.
template <typename Fold>
[[gnu::always_inline]] inline std::string map_three_byte_chars(std::string_view text, char lead, Fold fold) {
  if (text.size() <= spans::kInPlaceStringMax) {
    const spans::ShortWords words = spans::load_short_text(text);
    if (words.ascii() || !words.has_byte(static_cast<unsigned char>(lead)))
      return spans::short_text_string(text);
    return fold_short_text(text, words.find_from(static_cast<unsigned char>(lead), text.size()), lead, fold);
  }
  return copy_and_replace(text, lead, fold);
}

}  // namespace

bool is_rtl_sentence_mark(char32_t c) {
  switch (c) {
    case '!': case ',': case '.': case ':': case ';': case '?':
    case 0x05BE: case 0x05C3: case 0x060C: case 0x061B: case 0x061F: case 0x06D4:
      return true;
    default:
      return false;
  }
}

bool is_cjk_span_char(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F);
}

std::vector<const TextSpan*> collect_cjk_spans(std::span<const TextSpan> spans) {
  std::vector<const TextSpan*> out;
  for (const TextSpan& span : spans) {
    const std::string_view text = span.text;
    for (std::size_t pos = 0; pos < text.size();) {
      // ASCII is never CJK: stepped over without decoding.
      if (static_cast<unsigned char>(text[pos]) < 0x80) {
        ++pos;
        continue;
      }
      if (is_cjk(platform::utf8::next_code_point(text, pos))) {
        if (out.empty()) out.reserve(4);
        out.push_back(&span);
        break;
      }
    }
  }
  return out;
}

std::vector<float> positive_span_widths(std::span<const TextSpan* const> spans) {
  std::vector<float> out;
  for (const TextSpan* span : spans)
    if (span->bbox.width > 0) out.push_back(span->bbox.width);
  return out;
}

std::string concat_span_texts(std::span<const TextSpan* const> spans) {
  std::size_t total = 0;
  for (const TextSpan* span : spans) total += span->text.size();
  std::string out;
  out.reserve(total);
  for (const TextSpan* span : spans) out += span->text;
  return out;
}

std::uint64_t count_rtl_letters(std::span<const OrderedSpan> spans, std::uint64_t start) {
  for (const OrderedSpan& ordered : spans) {
    const std::string_view text = ordered.span.text;
    for (std::size_t pos = 0; pos < text.size();)
      if (is_rtl_letter(platform::utf8::next_code_point(text, pos))) ++start;
  }
  return start;
}

std::optional<char32_t> fold_cjk_radical(char32_t c) {
  if (c >= 0x2F00 && c <= 0x2FD5) return kKangxiFolds[c - 0x2F00];
  if (c >= 0x2E81 && c <= 0x2ECE) {
    const std::uint16_t f = kSupplementFolds[c - 0x2E81];
    if (f != 0) return f;
  }
  return std::nullopt;
}

// U+2E81..U+2FD5 all start with the byte E2.
std::string fold_cjk_radicals(std::string_view text) {
  return map_three_byte_chars(text, '\xE2', [](char32_t c) { return fold_cjk_radical(c); });
}

// U+FE70..U+FEFC all start with the byte EF.
std::string fold_arabic_presentation_forms(std::string_view text) {
  return map_three_byte_chars(text, '\xEF', [](char32_t c) { return arabic_fold(c); });
}

}  // namespace pdf_kolim
