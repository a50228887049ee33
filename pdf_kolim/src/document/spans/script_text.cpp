#include "document/spans/script_text.h"

#include <algorithm>
#include <array>

#include "document/spans/short_text.h"
#include "document/spans/span_text.h"
#include "platform/read_ahead.h"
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

constexpr std::optional<char32_t> arabic_fold(char32_t c) {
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

constexpr std::optional<char32_t> radical_fold(char32_t c) {
  if (c >= 0x2F00 && c <= 0x2FD5) return kKangxiFolds[c - 0x2F00];
  if (c >= 0x2E81 && c <= 0x2ECE) {
    const std::uint16_t f = kSupplementFolds[c - 0x2E81];
    if (f != 0) return f;
  }
  return std::nullopt;
}

// The folds give code points from U+0080 to U+FFFF outside the surrogates,
// two or three bytes in UTF-8: a replaced character never grows, so the
// text is folded in place in a copy of itself. A radical folds to an
// ideograph of three bytes, a presentation form to a letter of two.
constexpr bool folds_within(std::span<const std::uint16_t> table, char32_t lo, char32_t hi) {
  for (const std::uint16_t c : table)
    if (c != 0 && (c < lo || c > hi || (c >= 0xD800 && c <= 0xDFFF))) return false;
  return true;
}
static_assert(folds_within(kKangxiFolds, 0x800, 0xFFFF) && folds_within(kSupplementFolds, 0x800, 0xFFFF));
static_assert(folds_within(kArabicLetterForms, 0x80, 0x7FF));

// The UTF-8 of the fold of every character from `first` to `last`, all
// three bytes long with the same lead byte, 0 where none applies; each
// fold gives `width` bytes. A character is folded by one lookup on its two
// trailing bytes, neither decoded nor encoded.
template <std::size_t N, std::size_t Width>
struct FoldedBytes {
  static constexpr std::size_t width = Width;
  char lead;
  std::uint32_t first_low;  // `first` without its lead bits
  std::array<std::uint32_t, N> bytes;

  template <typename Fold>
  constexpr FoldedBytes(char32_t first, Fold fold) : lead(static_cast<char>(0xE0 | (first >> 12))),
                                                     first_low(first & 0xFFF), bytes{} {
    for (std::size_t k = 0; k < N; ++k) {
      const auto f = fold(static_cast<char32_t>(first + k));
      if (!f) continue;
      const char32_t c = *f;
      bytes[k] = Width == 2 ? (0xC0 | (c >> 6)) | (0x80 | (c & 0x3F)) << 8
                            : (0xE0 | (c >> 12)) | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
    }
  }
  // The fold of the three bytes at `p` (p[0] is the lead byte), 0 for none.
  std::uint32_t at(const char* p) const {
    const auto b1 = static_cast<unsigned char>(p[1]), b2 = static_cast<unsigned char>(p[2]);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
    const std::uint32_t k = ((static_cast<std::uint32_t>(b1 & 0x3F) << 6) | (b2 & 0x3F)) - first_low;
    return k < N ? bytes[k] : 0;
  }
  static void write(char* w, std::uint32_t folded) {
    w[0] = static_cast<char>(folded);
    w[1] = static_cast<char>(folded >> 8);
    if constexpr (Width == 3) w[2] = static_cast<char>(folded >> 16);
  }
};

// U+2E81..U+2FD5 and U+FE70..U+FEFC all start with one byte, E2 and EF.
constexpr FoldedBytes<0x2FD5 - 0x2E81 + 1, 3> kRadicalBytes(0x2E81, radical_fold);
constexpr FoldedBytes<0xFEFC - 0xFE70 + 1, 2> kArabicBytes(0xFE70, arabic_fold);
static_assert(kRadicalBytes.lead == '\xE2' && (0x2FD5 >> 12) == 2 && kArabicBytes.lead == '\xEF');

// Every character a fold replaces is three bytes long and starts with the
// lead byte, first met at or after `at` of the `n` bytes at `buf`. Until a
// fold shortens the text the bytes stay where they are and only lead bytes
// are looked at; from then on the rest is moved down byte by byte (span
// texts are short). A lead byte that starts no fold is an ordinary byte:
// what follows it is not another lead byte. Returns the folded length.
template <typename Table>
[[gnu::always_inline]] inline std::size_t replace_three_byte_chars(char* buf, std::size_t n, std::size_t at,
                                                                   const Table& table) {
  const char lead = table.lead;
  std::size_t r = at;
  for (;;) {
    if (r + 3 > n) return n;
    if (buf[r] != lead) {
      ++r;
      continue;
    }
    const std::uint32_t folded = table.at(buf + r);
    if (folded == 0) {
      ++r;
      continue;
    }
    table.write(buf + r, folded);
    r += 3;
    if (Table::width != 3) break;
  }
  std::size_t w = r - 3 + Table::width;
  while (r < n) {
    if (buf[r] == lead && r + 3 <= n) {
      if (const std::uint32_t folded = table.at(buf + r)) {
        table.write(buf + w, folded);
        w += Table::width;
        r += 3;
        continue;
      }
    }
    buf[w++] = buf[r++];
  }
  return w;
}

// The folding half of a short text that holds the lead byte, out of line:
// most texts never reach it.
template <typename Table>
[[gnu::noinline]] std::size_t fold_short_bytes(char* buf, std::size_t n, std::size_t at, const Table& table) {
  return replace_three_byte_chars(buf, n, at, table);
}

// Any other text: copied, and folded from its first lead byte on.
template <typename Table>
[[gnu::noinline]] std::string copy_and_replace(std::string_view text, const Table& table) {
  std::string out(text);
  if (spans::is_ascii_text(text)) return out;
  const std::size_t at = text.find(table.lead);
  if (at != std::string_view::npos) out.resize(replace_three_byte_chars(out.data(), out.size(), at, table));
  return out;
}

// A short text, most span texts, is read as two words and written from
// them straight into the string it is returned in, which holds it in place
// (the size is clamped, so no allocating path is left). One without the
// lead byte (an ASCII one settles it early: the lead bytes are not ASCII)
// is done then; one with it is folded there. The string is the one named
// result, so that it is built where the caller wants it.
template <typename Table>
[[gnu::always_inline]] inline std::string fold_short_text(std::string_view text, const Table& table) {
  const std::size_t n = std::min(text.size(), spans::kInPlaceStringMax);
  const spans::ShortWords words = spans::load_short_text(text.substr(0, n));
  std::string out;
  // The size asked for is returned, never the operation's second argument:
  // g++ 12's library passes the grown capacity there when it reallocates.
  out.resize_and_overwrite(n, [&](char* d, std::size_t) {
    words.store(d, n);
    const auto c = static_cast<unsigned char>(table.lead);
    if (words.ascii() || !words.has_byte(c)) return n;
    return fold_short_bytes(d, n, words.find_from(c, n), table);
  });
  return out;
}

// Inlined into each fold, so that the common case makes no call.
template <typename Table>
[[gnu::always_inline]] inline std::string map_three_byte_chars(std::string_view text, const Table& table) {
  return text.size() <= spans::kInPlaceStringMax ? fold_short_text(text, table) : copy_and_replace(text, table);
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
  for (std::size_t i = 0; i < spans.size(); ++i) {
    platform::read_ahead<&TextSpan::text>(spans, i);
    const TextSpan& span = spans[i];
    const std::string_view text = span.text;
    // ASCII is never CJK: a text all of it, as most are, is told so from a
    // word or two of its bytes, and the rest is stepped over a block of
    // bytes at a time, without decoding.
    if (spans::is_ascii_text(text)) continue;
    for (std::size_t pos = platform::utf8::first_non_ascii(text); pos < text.size();
         pos = platform::utf8::first_non_ascii(text, pos)) {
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

std::optional<char32_t> fold_cjk_radical(char32_t c) { return radical_fold(c); }

std::string fold_cjk_radicals(std::string_view text) { return map_three_byte_chars(text, kRadicalBytes); }

std::string fold_arabic_presentation_forms(std::string_view text) { return map_three_byte_chars(text, kArabicBytes); }

}  // namespace pdf_kolim
