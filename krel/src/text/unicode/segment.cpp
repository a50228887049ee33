#include "text/unicode/segment.h"

#include <unicode/uchar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>

#include "platform/debug_text.h"
#include "text/unicode/unicode_props.h"

namespace krel {

namespace {

using uprops::Packed;
using uprops::kExtPict;
using uprops::kWhite;
using uprops::sb_of;
using uprops::wb_of;

inline Packed props(const UCPTrie* table, char32_t c) { return uprops::lookup(table, c); }

// ---- Word_Break -----------------------------------------------------------

constexpr bool ah(std::uint8_t c) { return c == U_WB_ALETTER || c == U_WB_HEBREW_LETTER; }
constexpr bool mid_num_let_q(std::uint8_t c) { return c == U_WB_MIDNUMLET || c == U_WB_SINGLE_QUOTE; }
constexpr bool wb_ignorable(std::uint8_t c) { return c == U_WB_EXTEND || c == U_WB_FORMAT || c == U_WB_ZWJ; }
constexpr bool wb_newline(std::uint8_t c) { return c == U_WB_CR || c == U_WB_LF || c == U_WB_NEWLINE; }

// Word_Break of the first character at or after `pos` that is not Extend,
// Format or ZWJ; U_WB_OTHER at the end of the text.
std::uint8_t wb_after(std::string_view t, std::size_t pos, const UCPTrie* bmp) {
  while (pos < t.size()) {
    const std::uint8_t c = wb_of(props(bmp, decode_at(t, pos)));
    if (!wb_ignorable(c)) return c;
  }
  return U_WB_OTHER;
}

// ---- Sentence_Break -------------------------------------------------------

inline bool para_sep(std::uint8_t c) { return c == U_SB_SEP || c == U_SB_CR || c == U_SB_LF; }
inline bool sa_term(std::uint8_t c) { return c == U_SB_ATERM || c == U_SB_STERM; }
inline bool sb_ignorable(std::uint8_t c) { return c == U_SB_EXTEND || c == U_SB_FORMAT; }

inline bool ascii_alnum(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
// ASCII that is neither a sentence terminator nor a line break.
inline bool sentence_plain(unsigned char b) {
  return b < 0x80 && b != '.' && b != '!' && b != '?' && b != '\r' && b != '\n';
}

}  // namespace

namespace {
[[gnu::always_inline]] inline char32_t decode_impl(std::string_view text, std::size_t& pos) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = p[pos];
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(pos + 1)) {
    char32_t c = (char32_t(b0 & 0x1F) << 6) | (p[pos + 1] & 0x3F);
    pos += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(pos + 1) && cont(pos + 2)) {
    char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[pos + 1] & 0x3F) << 6) | (p[pos + 2] & 0x3F);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      pos += 3;
      return c;
    }
  } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(pos + 1) && cont(pos + 2) && cont(pos + 3)) {
    char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(p[pos + 1] & 0x3F) << 12) |
                 (char32_t(p[pos + 2] & 0x3F) << 6) | (p[pos + 3] & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      pos += 4;
      return c;
    }
  }
  ++pos;
  return 0xFFFD;
}

}  // namespace

char32_t decode_at(std::string_view text, std::size_t& pos) noexcept { return decode_impl(text, pos); }

bool is_white_space_cp(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return (uprops::lookup(c) & kWhite) != 0;
}

bool word_restart_at(std::string_view text, std::size_t pos) noexcept {
  // After any other ASCII character the word rules never look further back
  // than it (no mid-word punctuation, quote or regional indicator to pair
  // with, nothing for an Extend to attach to but itself).
  if (pos >= text.size()) return false;
  const auto b = static_cast<unsigned char>(text[pos]);
  return b < 0x80 && b != '.' && b != ',' && b != ';' && b != ':' && b != '\'' && b != '"';
}

bool sentence_restart_at(std::string_view text, std::size_t pos) noexcept {
  // A letter, a digit or a line break ends any terminator context.
  if (pos >= text.size()) return false;
  const auto b = static_cast<unsigned char>(text[pos]);
  return ascii_alnum(b) || b == '\n' || b == '\r';
}

std::expected<ChunkBoundary, std::string> parse_boundary_argument(std::string_view value) {
  if (value == "word") return ChunkBoundary::Word;
  if (value == "sentence") return ChunkBoundary::Sentence;
  return std::unexpected("boundary must be one of ('word', 'sentence'), not " + platform::debug_quoted(value));
}

namespace {

// Word_Break of ASCII, and the rules as they reduce for text without
// Extend / Format / ZWJ characters.
enum AsciiWb : std::uint8_t { kO, kAL, kNU, kML, kMN, kMNL, kSQ, kDQ, kENL, kWS, kCR, kLF, kNL };

constexpr std::array<std::uint8_t, 128> make_ascii_wb() {
  std::array<std::uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) {
    std::uint8_t v = kO;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) v = kAL;
    else if (c >= '0' && c <= '9') v = kNU;
    else if (c == ':') v = kML;
    else if (c == ',' || c == ';') v = kMN;
    else if (c == '.') v = kMNL;
    else if (c == '\'') v = kSQ;
    else if (c == '"') v = kDQ;
    else if (c == '_') v = kENL;
    else if (c == ' ') v = kWS;
    else if (c == '\r') v = kCR;
    else if (c == '\n') v = kLF;
    else if (c == 0x0B || c == 0x0C) v = kNL;
    t[static_cast<std::size_t>(c)] = v;
  }
  return t;
}
constexpr std::array<std::uint8_t, 128> kAsciiWb = make_ascii_wb();

inline bool ascii_word_char(std::uint8_t c) { return c == kAL || c == kNU || c == kENL; }
inline bool ascii_mid_letter(std::uint8_t c) { return c == kML || c == kMNL || c == kSQ; }
inline bool ascii_mid_num(std::uint8_t c) { return c == kMN || c == kMNL || c == kSQ; }

// The exact rule at position i (0 < i < n) of ASCII text.
bool ascii_break_at(const unsigned char* p, std::size_t n, std::size_t i) {
  auto cls = [&](std::size_t k) -> std::uint8_t { return k < n ? kAsciiWb[p[k]] : std::uint8_t{kO}; };
  const std::uint8_t a = kAsciiWb[p[i - 1]], b = kAsciiWb[p[i]];
  if (ascii_word_char(a) && ascii_word_char(b)) return false;                     // WB5, WB8-10, WB13a/b
  if (a == kCR && b == kLF) return false;                                           // WB3
  if (a >= kCR || b >= kCR) return true;                                            // WB3a, WB3b
  if (a == kWS && b == kWS) return false;                                           // WB3d
  if (a == kAL && ascii_mid_letter(b) && cls(i + 1) == kAL) return false;           // WB6
  if (i >= 2 && ascii_mid_letter(a) && b == kAL && kAsciiWb[p[i - 2]] == kAL) return false;  // WB7
  if (a == kNU && ascii_mid_num(b) && cls(i + 1) == kNU) return false;              // WB12
  if (i >= 2 && ascii_mid_num(a) && b == kNU && kAsciiWb[p[i - 2]] == kNU) return false;     // WB11
  return true;
}

}  // namespace

// Breaks of 64 positions at once: letters/digits next to letters/digits and
// spaces next to spaces join; every other pair breaks, except around line
// breaks and mid-word punctuation, which take the exact rule.
void WordSegmenter::load_ascii_block(std::size_t base) {
  const auto* p = reinterpret_cast<const unsigned char*>(t_.data());
  const std::size_t n = t_.size();
  const std::size_t end = std::min(n, base + 64);
  std::uint64_t wc = 0, ws = 0, special = 0;
  std::size_t i = base;
#if defined(__SSE2__)
  // Sixteen bytes per step (the text is known to be ASCII, so signed byte
  // compares order the characters correctly).
  for (; i + 16 <= end; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto eq = [&](char v) { return _mm_cmpeq_epi8(c, _mm_set1_epi8(v)); };
    auto in = [&](__m128i x, char lo, char hi) {
      return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                           _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi + 1)), x));
    };
    const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
    const __m128i word = _mm_or_si128(_mm_or_si128(in(lower, 'a', 'z'), in(c, '0', '9')), eq('_'));
    const __m128i sp = eq(' ');
    const __m128i spec = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(eq(':'), eq(',')), _mm_or_si128(eq(';'), eq('.'))),
        _mm_or_si128(_mm_or_si128(eq('\''), in(c, '\n', '\r')), _mm_setzero_si128()));
    const unsigned j = static_cast<unsigned>(i - base);
    wc |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(word))) << j;
    ws |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(sp))) << j;
    special |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(spec))) << j;
  }
#endif
  for (; i < end; ++i) {
    const std::uint8_t c = kAsciiWb[p[i]];
    const unsigned j = static_cast<unsigned>(i - base);
    wc |= std::uint64_t{ascii_word_char(c)} << j;
    ws |= std::uint64_t{c == kWS} << j;
    special |= std::uint64_t{c != kWS && c != kO && c != kDQ && !ascii_word_char(c)} << j;
  }
  std::uint64_t wc_prev = wc << 1, ws_prev = ws << 1, special_prev = special << 1;
  if (base > 0) {
    const std::uint8_t c = kAsciiWb[p[base - 1]];
    wc_prev |= ascii_word_char(c);
    ws_prev |= c == kWS;
    special_prev |= c != kWS && c != kO && c != kDQ && !ascii_word_char(c);
  }
  std::uint64_t brk = ~((wc & wc_prev) | (ws & ws_prev));
  // Positions next to a special character (and the one after, for WB7/WB11).
  std::uint64_t exact = special | special_prev | (special_prev << 1);
  if (base > 1) {
    const std::uint8_t c = kAsciiWb[p[base - 2]];
    exact |= std::uint64_t{c != kWS && c != kO && c != kDQ && !ascii_word_char(c)};
  }
  const unsigned valid = static_cast<unsigned>(end - base);
  if (valid < 64) exact &= (std::uint64_t{1} << valid) - 1;
  while (exact) {
    const unsigned j = static_cast<unsigned>(std::countr_zero(exact));
    exact &= exact - 1;
    const std::size_t i = base + j;
    if (i == 0) continue;
    if (ascii_break_at(p, n, i)) brk |= std::uint64_t{1} << j;
    else brk &= ~(std::uint64_t{1} << j);
  }
  if (base == 0) brk &= ~std::uint64_t{1};
  // Nothing past the end but the end itself.
  if (valid < 64) brk = (brk & ((std::uint64_t{1} << valid) - 1)) | (std::uint64_t{1} << valid);
  block_ = brk;
  block_base_ = base;
  block_loaded_ = true;
}

std::vector<std::uint64_t> ascii_word_end_bits(std::string_view text) {
  std::vector<std::uint64_t> bits(text.size() / 64 + 1, 0);
  if (text.empty()) return bits;
  WordSegmenter seg(text);
  for (std::size_t base = 0; base < text.size(); base += 64) {
    seg.load_ascii_block(base);
    bits[base / 64] = seg.block_;
  }
  if (text.size() % 64 == 0) bits.back() = 1;  // the end, in a word of its own
  return bits;
}

std::uint64_t ascii_word_end_block(std::string_view text, std::size_t w) {
  const std::size_t base = w * 64;
  if (text.empty()) return 0;
  if (base >= text.size()) return 1;  // the end, in a word of its own
  WordSegmenter seg(text);
  seg.load_ascii_block(base);
  return seg.block_;
}

bool WordSegmenter::next_ascii(SegmentEnd& out) {
  const std::size_t n = t_.size();
  if (pos_ >= n) return false;
  // The first break after pos_.
  std::size_t from = pos_ + 1;
  for (;;) {
    const std::size_t base = from & ~std::size_t{63};
    if (!block_loaded_ || block_base_ != base) {
      if (base >= n) {
        from = n;
        break;
      }
      load_ascii_block(base);
    }
    const unsigned shift = static_cast<unsigned>(from - base);
    const std::uint64_t bits = block_ & (~std::uint64_t{0} << shift);
    if (bits) {
      from = base + static_cast<std::size_t>(std::countr_zero(bits));
      break;
    }
    from = base + 64;
  }
  if (from > n) from = n;
  out = {from, from};
  pos_ = from;
  cp_ = from;
  return true;
}

namespace {

// The word rules as tables. First by the raw Word_Break pair (WB3-WB4):
enum WbRaw : std::uint8_t { kRawRules, kRawBreak, kRawJoin, kRawZwj };
// then, for kRawRules, by (left, c) with the context each join rule needs.
enum WbJoin : std::uint8_t {
  kJoinAlways = 1,   // WB5, WB7a, WB8-WB10, WB13-WB13b
  kJoinAfterAH = 2,  // WB6
  kJoinL2AH = 4,     // WB7
  kJoinAfterHL = 8,  // WB7b
  kJoinL2HL = 16,    // WB7c
  kJoinL2NU = 32,    // WB11
  kJoinAfterNU = 64,  // WB12
  kJoinRI = 128,     // WB15, WB16
};

constexpr std::array<std::array<std::uint8_t, 32>, 32> make_wb_raw() {
  std::array<std::array<std::uint8_t, 32>, 32> t{};
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) {
      const auto pr = static_cast<std::uint8_t>(a), c = static_cast<std::uint8_t>(b);
      std::uint8_t r = kRawRules;
      if (pr == U_WB_CR && c == U_WB_LF) r = kRawJoin;                   // WB3
      else if (wb_newline(pr) || wb_newline(c)) r = kRawBreak;          // WB3a, WB3b
      else if (wb_ignorable(c)) r = kRawJoin;                            // WB4 (WB3c joins too)
      else if (pr == U_WB_ZWJ) r = kRawZwj;                              // WB3c
      else if (pr == U_WB_WSEGSPACE && c == U_WB_WSEGSPACE) r = kRawJoin;  // WB3d
      t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = r;
    }
  return t;
}
constexpr auto kWbRaw = make_wb_raw();

constexpr std::array<std::array<std::uint8_t, 32>, 32> make_wb_join() {
  std::array<std::array<std::uint8_t, 32>, 32> t{};
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) {
      const auto l = static_cast<std::uint8_t>(a), c = static_cast<std::uint8_t>(b);
      const bool mid_letter = c == U_WB_MIDLETTER || mid_num_let_q(c);
      const bool mid_num = c == U_WB_MIDNUM || mid_num_let_q(c);
      const bool l_mid_letter = l == U_WB_MIDLETTER || mid_num_let_q(l);
      const bool l_mid_num = l == U_WB_MIDNUM || mid_num_let_q(l);
      std::uint8_t f = 0;
      if (ah(l) && ah(c)) f |= kJoinAlways;                                          // WB5
      if (ah(l) && mid_letter) f |= kJoinAfterAH;                                    // WB6
      if (l_mid_letter && ah(c)) f |= kJoinL2AH;                                     // WB7
      if (l == U_WB_HEBREW_LETTER && c == U_WB_SINGLE_QUOTE) f |= kJoinAlways;       // WB7a
      if (l == U_WB_HEBREW_LETTER && c == U_WB_DOUBLE_QUOTE) f |= kJoinAfterHL;      // WB7b
      if (l == U_WB_DOUBLE_QUOTE && c == U_WB_HEBREW_LETTER) f |= kJoinL2HL;         // WB7c
      if ((l == U_WB_NUMERIC || ah(l)) && c == U_WB_NUMERIC) f |= kJoinAlways;       // WB8, WB9
      if (l == U_WB_NUMERIC && ah(c)) f |= kJoinAlways;                               // WB10
      if (l_mid_num && c == U_WB_NUMERIC) f |= kJoinL2NU;                             // WB11
      if (l == U_WB_NUMERIC && mid_num) f |= kJoinAfterNU;                            // WB12
      if (l == U_WB_KATAKANA && c == U_WB_KATAKANA) f |= kJoinAlways;                 // WB13
      if ((ah(l) || l == U_WB_NUMERIC || l == U_WB_KATAKANA || l == U_WB_EXTENDNUMLET) && c == U_WB_EXTENDNUMLET)
        f |= kJoinAlways;                                                              // WB13a
      if (l == U_WB_EXTENDNUMLET && (ah(c) || c == U_WB_NUMERIC || c == U_WB_KATAKANA)) f |= kJoinAlways;  // WB13b
      if (l == U_WB_REGIONAL_INDICATOR && c == U_WB_REGIONAL_INDICATOR) f |= kJoinRI;  // WB15, WB16
      t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = f;
    }
  return t;
}
constexpr auto kWbJoin = make_wb_join();

// Both stages at once for the usual case, where no Extend/Format/ZWJ stands
// between the left character and `c`: 0 break, 1 join, 2 ask the rules.
constexpr std::array<std::array<std::uint8_t, 32>, 32> make_wb_quick() {
  std::array<std::array<std::uint8_t, 32>, 32> t{};
  for (std::size_t l = 0; l < 32; ++l)
    for (std::size_t c = 0; c < 32; ++c) {
      const std::uint8_t raw = kWbRaw[l][c], f = kWbJoin[l][c];
      std::uint8_t q = 2;
      if (raw == kRawJoin) q = 1;
      else if (raw == kRawBreak) q = 0;
      else if (raw == kRawRules && f == 0) q = 0;
      else if (raw == kRawRules && (f & kJoinAlways)) q = 1;
      t[l][c] = q;
    }
  return t;
}
constexpr auto kWbQuick = make_wb_quick();

// Whether WB5-WB16 keep `c` with the text before it (WB999 breaks).
[[gnu::always_inline]] inline bool wb_joins(std::uint8_t l2, std::uint8_t l, std::uint8_t c, std::uint64_t ri_run,
                                            std::string_view t, std::size_t after, const UCPTrie* table) {
  const std::uint8_t f = kWbJoin[l][c];
  if (f == 0) return false;
  if (f & kJoinAlways) return true;
  if ((f & kJoinL2AH) && ah(l2)) return true;
  if ((f & kJoinL2HL) && l2 == U_WB_HEBREW_LETTER) return true;
  if ((f & kJoinL2NU) && l2 == U_WB_NUMERIC) return true;
  if ((f & kJoinRI) && (ri_run & 1)) return true;
  if (f & (kJoinAfterAH | kJoinAfterHL | kJoinAfterNU)) {
    const std::uint8_t a = wb_after(t, after, table);
    return ((f & kJoinAfterAH) && ah(a)) || ((f & kJoinAfterHL) && a == U_WB_HEBREW_LETTER) ||
           ((f & kJoinAfterNU) && a == U_WB_NUMERIC);
  }
  return false;
}

}  // namespace

// Each call consumes the first character of a segment (the break before it
// is already decided), then decides the position before every following
// character until one breaks. The left context carries across segments; it
// lives in locals during the call.
std::size_t WordSegmenter::next_batch(SegmentEnd* out, std::size_t cap) {
  if (cap == 0) return 0;
  if (ascii_ < 0) ascii_ = is_ascii(t_) ? 1 : 0;
  if (ascii_ == 1) {
    std::size_t k = 0;
    while (k < cap && next_ascii(out[k])) ++k;
    return k;
  }
  const std::size_t size = t_.size();
  std::size_t pos = pos_;
  if (pos >= size) return 0;
  std::size_t k = 0;
  if (!table_) {
    table_ = uprops::table();
    ascii_table_ = uprops::ascii_table();
  }
  const auto* table = static_cast<const UCPTrie*>(table_);
  const Packed* ascii_props = ascii_table_;
  const auto* bytes = reinterpret_cast<const unsigned char*>(t_.data());
  bool broke = false;
  std::uint64_t cp = cp_, ri_run = ri_run_;
  bool have_left = have_left_;
  std::uint8_t prev_raw = prev_raw_, left = left_, left2 = left2_;
  bool first = true;
  while (pos < size) {
    if (!first && have_left && bytes[pos] < 0x80) {
      // Fast runs over ASCII: letters and digits after a letter or a number
      // (WB5, WB8-WB10), spaces after a space (WB3d) never break.
      const unsigned char b = bytes[pos];
      if (ascii_alnum(b) && (ah(left) || left == U_WB_NUMERIC)) {
        std::uint8_t l2 = left, l = left;
        std::size_t q = pos;
        for (; q < size && ascii_alnum(bytes[q]); ++q) {
          l2 = l;
          l = bytes[q] <= '9' ? std::uint8_t{U_WB_NUMERIC} : std::uint8_t{U_WB_ALETTER};
        }
        cp += q - pos;
        pos = q;
        left2 = l2;
        left = prev_raw = l;
        ri_run = 0;
        continue;
      }
      if (b == ' ' && prev_raw == U_WB_WSEGSPACE) {
        std::size_t q = pos;
        while (q < size && bytes[q] == ' ') ++q;
        left2 = q - pos >= 2 ? std::uint8_t{U_WB_WSEGSPACE} : left;
        left = prev_raw = U_WB_WSEGSPACE;
        ri_run = 0;
        cp += q - pos;
        pos = q;
        continue;
      }
    }
    std::size_t after = pos;
    Packed cp_props;
    if (first && pending_) {
      after = pending_after_;
      cp_props = pending_props_;
    } else if (bytes[pos] < 0x80) {
      cp_props = ascii_props[bytes[pos]];
      ++after;
    } else {
      cp_props = props(table, decode_impl(t_, after));
    }
    const std::uint8_t c = wb_of(cp_props);
    if (!first && have_left) {
      const std::uint8_t quick = prev_raw == left ? kWbQuick[left][c] : std::uint8_t{2};
      bool join = quick == 1;
      if (quick == 2) switch (kWbRaw[prev_raw][c]) {
        case kRawJoin: join = true; break;
        case kRawBreak: join = false; break;
        case kRawZwj:
          if (cp_props & kExtPict) {
            join = true;
            break;
          }
          [[fallthrough]];
        default: join = wb_joins(left2, left, c, ri_run, t_, after, table); break;
      }
      if (!join) {
        out[k++] = {pos, cp};
        if (k == cap) {
          // The next call starts with this character.
          broke = true;
          pending_after_ = after;
          pending_props_ = cp_props;
          break;
        }
        // Otherwise it is the first of the next segment.
      }
    }
    first = false;
    // Consume: Extend/Format/ZWJ join the character before them, except at
    // the start and after a line break.
    if (!(wb_ignorable(c) && have_left && !wb_newline(left))) {
      ri_run = c == U_WB_REGIONAL_INDICATOR ? ri_run + 1 : 0;
      left2 = left;
      left = c;
      have_left = true;
    }
    prev_raw = c;
    pos = after;
    ++cp;
  }
  pending_ = broke;
  pos_ = pos;
  cp_ = cp;
  ri_run_ = ri_run;
  have_left_ = have_left;
  prev_raw_ = prev_raw;
  left_ = left;
  left2_ = left2;
  // The text's end closes the last segment.
  if (!broke) out[k++] = {pos, cp};
  return k;
}

// SB8: after ATerm Close* Sp*, is the next character of the classes OLetter,
// Upper, Lower, ParaSep or SATerm a Lower? The answer holds for every start
// up to the character found, so it is kept for the rest of the tail.
bool SentenceSegmenter::lower_follows(std::size_t pos) {
  if (look_valid_ && pos <= look_stop_) return look_lower_;
  const UCPTrie* bmp = uprops::table();
  std::size_t p = pos;
  bool lower = false;
  while (p < t_.size()) {
    std::size_t q = p;
    const std::uint8_t c = sb_of(props(bmp, decode_impl(t_, q)));
    if (c == U_SB_OLETTER || c == U_SB_UPPER || c == U_SB_LOWER || para_sep(c) || sa_term(c)) {
      lower = c == U_SB_LOWER;
      break;
    }
    p = q;
  }
  look_valid_ = true;
  look_stop_ = p;
  look_lower_ = lower;
  return lower;
}

bool SentenceSegmenter::next(SegmentEnd& out) {
  const std::size_t size = t_.size();
  std::size_t pos = pos_;
  if (pos >= size) return false;
  const UCPTrie* table = uprops::table();
  const Packed* ascii_props = uprops::ascii_table();
  const auto* bytes = reinterpret_cast<const unsigned char*>(t_.data());
  // The state in locals for the loop.
  std::uint64_t cp = cp_;
  bool have_left = have_left_, term_spaces = term_spaces_;
  std::uint8_t prev_raw = prev_raw_, left = left_, left2 = left2_, term = term_;
  bool first = true;
  while (pos < size) {
    if (!first && have_left && term == 0 && !para_sep(prev_raw)) {
      // Outside a terminator's tail nothing but a paragraph separator breaks
      // (SB998): run through everything up to a separator or a terminator.
      std::size_t q = pos;
      while (q < size) {
        const unsigned char b = bytes[q];
        std::size_t after = q;
        std::uint8_t c;
        if (b < 0x80) {
          if (!sentence_plain(b)) break;
          c = sb_of(ascii_props[b]);
          ++after;
        } else {
          c = sb_of(props(table, decode_impl(t_, after)));
          if (para_sep(c) || sa_term(c)) break;
        }
        if (!(sb_ignorable(c) && !para_sep(left))) {
          left2 = left;
          left = c;
        }
        prev_raw = c;
        q = after;
        ++cp;
      }
      const bool moved = q != pos;
      pos = q;
      if (moved) continue;
    }
    std::size_t after = pos;
    const std::uint8_t c = sb_of(props(table, decode_impl(t_, after)));
    if (!first && have_left) {
      bool brk = false;
      const std::uint8_t pr = prev_raw;
      if (pr == U_SB_CR && c == U_SB_LF) brk = false;   // SB3
      else if (para_sep(pr)) brk = true;                 // SB4
      else if (sb_ignorable(c)) brk = false;             // SB5
      else if (left == U_SB_ATERM && c == U_SB_NUMERIC) brk = false;  // SB6
      else if (left == U_SB_ATERM && (left2 == U_SB_UPPER || left2 == U_SB_LOWER) && c == U_SB_UPPER) brk = false;  // SB7
      else if (term != 0) {
        if (term == U_SB_ATERM && lower_follows(pos)) brk = false;                       // SB8
        else if (c == U_SB_SCONTINUE || sa_term(c)) brk = false;                         // SB8a
        else if (!term_spaces && (c == U_SB_CLOSE || c == U_SB_SP || para_sep(c))) brk = false;  // SB9
        else if (c == U_SB_SP || para_sep(c)) brk = false;                               // SB10
        else brk = true;                                                                  // SB11
      }
      if (brk) break;
    }
    first = false;
    if (!(sb_ignorable(c) && have_left && !para_sep(left))) {
      left2 = left;
      left = c;
      have_left = true;
      if (sa_term(c)) {
        term = c;
        term_spaces = false;
      } else if (c == U_SB_CLOSE && term != 0 && !term_spaces) {
      } else if (c == U_SB_SP && term != 0) {
        term_spaces = true;
      } else {
        term = 0;
      }
    }
    prev_raw = c;
    pos = after;
    ++cp;
  }
  pos_ = pos;
  cp_ = cp;
  have_left_ = have_left;
  term_spaces_ = term_spaces;
  prev_raw_ = prev_raw;
  left_ = left;
  left2_ = left2;
  term_ = term;
  out = {pos, cp};
  return true;
}

namespace {

template <typename Segmenter>
std::vector<CodepointSpan> collect(std::string_view text, std::size_t divisor) {
  std::vector<CodepointSpan> out;
  if (text.empty()) return out;
  if (text.size() >= divisor) out.reserve(std::min<std::size_t>(text.size() / divisor, 1'048'576));
  Segmenter seg(text);
  std::uint64_t start = 0;
  for_each_segment_end(seg, [&](const SegmentEnd& e) {
    out.emplace_back(start, e.cp);
    start = e.cp;
  });
  return out;
}

template <typename Segmenter>
SegmentEnds collect_ends(std::string_view text) {
  SegmentEnds out;
  Segmenter seg(text);
  for_each_segment_end(seg, [&](const SegmentEnd& e) { out.push(e.cp); });
  return out;
}

template <typename Segmenter>
std::uint64_t count_segments(std::string_view text) {
  Segmenter seg(text);
  std::uint64_t n = 0;
  SegmentEnd buf[256];
  while (const std::size_t k = seg.next_batch(buf, 256)) n += k;
  return n;
}

}  // namespace

std::vector<CodepointSpan> word_bound_offsets(std::string_view text) { return collect<WordSegmenter>(text, 4); }
std::vector<CodepointSpan> sentence_bound_offsets(std::string_view text) {
  return collect<SentenceSegmenter>(text, 24);
}
SegmentEnds word_bound_ends(std::string_view text) { return collect_ends<WordSegmenter>(text); }
SegmentEnds sentence_bound_ends(std::string_view text) { return collect_ends<SentenceSegmenter>(text); }
std::vector<CodepointSpan> bound_offsets(std::string_view text, ChunkBoundary kind) {
  return kind == ChunkBoundary::Word ? word_bound_offsets(text) : sentence_bound_offsets(text);
}

std::uint64_t word_count(std::string_view text) { return count_segments<WordSegmenter>(text); }
std::uint64_t sentence_count(std::string_view text) { return count_segments<SentenceSegmenter>(text); }

std::uint64_t grapheme_count(std::string_view text) { return count_graphemes(text); }

}  // namespace krel
