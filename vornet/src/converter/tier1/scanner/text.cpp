#include "converter/tier1/scanner/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "converter/handler_helpers.h"
#include "converter/tier1/scanner/char_refs.h"
#include "converter/tier1/scanner/run_bytes.h"
#include "platform/short_copy.h"
#include "platform/unicode_props.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vornet::tier1 {

namespace {

constexpr std::string_view kNbspForms[] = {
    "&nbsp;",   "&#160;",  "&#xa0;",   "&#xA0;",   "&ensp;",  "&#8194;", "&#x2002;", "&emsp;",   "&#8195;",
    "&#x2003;", "&thinsp;", "&#8201;", "&#x2009;", "&hairsp;", "&#8202;", "&#x200a;", "&#x200A;",
};

bool is_ascii_blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

constexpr bool is_space_lead(unsigned char c) { return c == '\v' || c == '\f' || c == 0xC2 || (c >= 0xE1 && c <= 0xE3); }

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

// Per byte: bit 1 '&', bit 2 backslash, bit 3 space-rewrite lead, bit 4 a
// line break.
constexpr std::array<std::uint8_t, 256> kSpecialByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  t['&'] = 2;
  t['\\'] = 4;
  t['\n'] = t['\r'] = 16;
  for (unsigned c = 0; c < 256; ++c)
    if (is_space_lead(static_cast<unsigned char>(c))) t[c] |= 8;
  return t;
}();

#if defined(__SSE2__)
// Runs under 16 bytes are read as one block too: a run of 8 to 15 bytes
// as its first and last 8 bytes, a run of 4 to 7 as its first and last 4
// (the rest zero). Bytes read twice change no "any" answer; block bit k
// stands for run position small_block_position(n, k).
__m128i load_small_block(const unsigned char* p, std::size_t n) {
  if (n >= 8) {
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8));
    return _mm_unpacklo_epi64(lo, hi);
  }
  std::int32_t lo, hi;
  std::memcpy(&lo, p, 4);
  std::memcpy(&hi, p + n - 4, 4);
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(lo), _mm_cvtsi32_si128(hi));
}

std::size_t small_block_position(std::size_t n, unsigned k) {
  const unsigned half = n >= 8 ? 8 : 4;
  return k < half ? k : n - half + (k - half);
}

// Blank and line-break bits of one block.
inline void blank_masks(__m128i c, unsigned& blank, unsigned& brk) {
  const __m128i br = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r')));
  const __m128i bl = _mm_or_si128(br, _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'))));
  blank = static_cast<unsigned>(_mm_movemask_epi8(bl));
  brk = static_cast<unsigned>(_mm_movemask_epi8(br));
}

inline __m128i load_block(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// 0xFF for each blank byte of the block.
inline __m128i blank_bytes(__m128i c) {
  return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'))),
                      _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\t'))));
}
#endif

// The blank stretch at one end of a run: where it ends (the first
// non-blank byte from the front, or the position after the last one from
// the back) and whether it holds a line break (LF or CR).
struct BlankEdge {
  std::size_t pos = 0;
  bool has_break = false;
};

// The first byte that is not a blank (tab, LF, CR, space), or the length.
// Most runs are indentation between tags, so this decides most runs alone.
[[gnu::always_inline]] inline std::size_t first_non_blank(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    for (; i + 32 <= n; i += 32) {
      const __m128i a = blank_bytes(load_block(p + i)), b = blank_bytes(load_block(p + i + 16));
      if (_mm_movemask_epi8(_mm_and_si128(a, b)) != 0xFFFF) {
        if (const unsigned kept = ~static_cast<unsigned>(_mm_movemask_epi8(a)) & 0xFFFFu)
          return i + static_cast<std::size_t>(__builtin_ctz(kept));
        return i + 16 + static_cast<std::size_t>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(b))));
      }
    }
    // At most two blocks left, the last one ending at the run's end; the
    // bytes it reads again are blank.
    for (; i < n; i += 16) {
      if (i + 16 > n) i = n - 16;
      if (const unsigned kept = ~static_cast<unsigned>(_mm_movemask_epi8(blank_bytes(load_block(p + i)))) & 0xFFFFu)
        return i + static_cast<std::size_t>(__builtin_ctz(kept));
    }
    return n;
  }
  if (n >= 4) {
    const unsigned used = n >= 8 ? 0xFFFFu : 0xFFu;
    if (const unsigned kept = ~static_cast<unsigned>(_mm_movemask_epi8(blank_bytes(load_small_block(p, n)))) & used)
      return small_block_position(n, static_cast<unsigned>(__builtin_ctz(kept)));
    return n;
  }
#endif
  while (i < n && is_ascii_blank(static_cast<char>(p[i]))) ++i;
  return i;
}

// Whether the text holds a line break (LF or CR).
bool holds_line_break(const unsigned char* p, std::size_t n) {
#if defined(__SSE2__)
  const auto breaks = [](__m128i c) {
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'))));
  };
  if (n >= 16) {
    for (std::size_t i = 0;; i += 16) {
      if (i + 16 > n) i = n - 16;
      if (breaks(load_block(p + i))) return true;
      if (i + 16 == n) return false;
    }
  }
  if (n >= 4) return (breaks(load_small_block(p, n)) & (n >= 8 ? 0xFFFF : 0xFF)) != 0;
#endif
  for (std::size_t i = 0; i < n; ++i)
    if (is_line_break(static_cast<char>(p[i]))) return true;
  return false;
}

// From the back, down to `floor` at the lowest.
BlankEdge trailing_blanks(std::string_view text, std::size_t floor) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t end = text.size();
  BlankEdge e;
#if defined(__SSE2__)
  for (; end >= floor + 16; end -= 16) {
    unsigned blank, brk;
    blank_masks(load_block(p + end - 16), blank, brk);
    if (const unsigned kept = ~blank & 0xFFFFu) {
      const unsigned k = 31u - static_cast<unsigned>(__builtin_clz(kept));
      e.has_break = e.has_break || (brk >> k) != 0;
      e.pos = end - 16 + k + 1;
      return e;
    }
    e.has_break = e.has_break || brk != 0;
  }
#endif
  for (; end > floor && is_ascii_blank(static_cast<char>(p[end - 1])); --end)
    e.has_break = e.has_break || is_line_break(static_cast<char>(p[end - 1]));
  e.pos = end;
  return e;
}

// What a run holds: most runs are indentation between tags, and the rest
// rarely hold '&', a backslash or a byte a space rewrite starts at, so the
// later steps can skip their scans. The blank lead is read first; a run
// that is all blank holds none of the others.
struct RunBytes {
  bool blank_only = true;
  bool amp = false;
  bool backslash = false;
  bool space_lead = false;  // VT, FF, or the first byte of a wide space
  std::size_t lead = 0;     // the first non-blank byte (the length when none)
  bool lead_break = false;  // a line break before it
  bool rest_break = false;  // a line break from it on
  // From the lead on: a tab, or a space before a space. Without one (and
  // without '&' or a line break) collapsing changes nothing.
  bool blank_pair = false;
};

#if defined(__SSE2__)
// Hands each sixteen-byte block of the `n` >= 4 bytes at `p` to `mark` and
// returns the pairs of spaces as bits: a pair inside a block, or across the
// end of the one before (its last bit carried). Under 16 bytes the one
// block's halves are not next to each other in the run: a pair across them
// may be no pair, which only costs the collapsing step. Past 16 the last
// block overlaps the one before it, so `mark` may only gather "any"
// answers; a pair across the end of the block before the last lies inside
// the last block.
template <class Mark>
[[gnu::always_inline]] inline unsigned space_pairs_of_blocks(const unsigned char* p, std::size_t n, Mark&& mark) {
  const __m128i space = _mm_set1_epi8(' ');
  const auto spaces = [&](__m128i c) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, space))); };
  if (n < 16) {
    const __m128i c = load_small_block(p, n);
    mark(c);
    const unsigned sp = spaces(c);
    return sp & (sp >> 1);
  }
  unsigned pairs = 0, carry = 0;
  for (std::size_t i = 0;; i += 16) {
    if (i + 16 > n) i = n - 16;
    const __m128i c = load_block(p + i);
    mark(c);
    const unsigned sp = spaces(c);
    pairs |= (sp & (sp >> 1)) | (carry & sp & 1u);
    carry = sp >> 15;
    if (i + 16 == n) return pairs;
  }
}

// Most runs hold none of the bytes that the later steps look for (tab, LF,
// VT, FF, CR, '&', backslash, C2, E1-E3): one mask of them all and the
// space pairs answer for those. Fills `r` and says yes for such a rest of
// `n` >= 4 bytes; the blocks and pairs are read as classify_rest reads them.
[[gnu::always_inline]] inline bool plain_rest(const unsigned char* p, std::size_t n, RunBytes& r) {
  __m128i any = _mm_setzero_si128();
  const unsigned pairs =
      space_pairs_of_blocks(p, n, [&](__m128i c) { any = _mm_or_si128(any, later_step_bytes(c)); });
  if (_mm_movemask_epi8(any) != 0) return false;
  r.blank_pair = pairs != 0;
  return true;
}
#endif

// Appends a run: one of up to 32 bytes (most are) by a few fixed-size moves
// rather than a library call.
[[gnu::always_inline]] inline void append_run(std::string& out, std::string_view text, std::size_t readable) {
  const std::size_t n = text.size();
  if (n > 32) {
    out.append(text);
    return;
  }
  const std::size_t at = out.size();
#if defined(__SSE2__)
  // With 32 bytes to read from the run's start, all 32 are moved: the
  // length then picks no branch of the short copy.
  if (readable >= 32) {
    out.resize_and_overwrite(at + 32, [&](char* p, std::size_t) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at + 16), b);
      return at + n;
    });
    return;
  }
#endif
  // The length is ours: g++ 12 hands the operation the grown capacity
  // rather than the length asked for when it reallocates.
  out.resize_and_overwrite(at + n, [&](char* p, std::size_t) {
    platform::copy_short_bytes(p + at, text.data(), n);
    return at + n;
  });
}

// Whether the text holds none of the bytes that the later steps of a run
// look for, and no tab or pair of spaces: collapsing and escaping leave it
// as it is.
bool is_plain_text(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 4) {
    RunBytes r;
    return plain_rest(p, n, r) && !r.blank_pair;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (kSpecialByteClass[p[i]] || p[i] == '\t' || (p[i] == ' ' && i + 1 < n && p[i + 1] == ' ')) return false;
  }
  return true;
}

// `lead`: the run's first non-blank byte (first_non_blank).
RunBytes classify_rest(std::string_view text, std::size_t lead) {
  RunBytes r;
  r.lead = lead;
  r.lead_break = holds_line_break(reinterpret_cast<const unsigned char*>(text.data()), lead);
  r.blank_only = lead == text.size();
  if (r.blank_only) return r;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + lead;
  const std::size_t n = text.size() - lead;
#if defined(__SSE2__)
  if (n >= 4 && plain_rest(p, n, r)) return r;
  if (n >= 4) {
    const __m128i amp = _mm_set1_epi8('&'), bs = _mm_set1_epi8('\\'), vt = _mm_set1_epi8('\v'), ff = _mm_set1_epi8('\f');
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2)), e1 = _mm_set1_epi8(static_cast<char>(0xE1));
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80)), above_two = _mm_set1_epi8(3 - 128);
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    __m128i amp_any = _mm_setzero_si128(), bs_any = _mm_setzero_si128(), lead_any = _mm_setzero_si128();
    __m128i break_any = _mm_setzero_si128();
    const __m128i tab = _mm_set1_epi8('\t');
    __m128i tab_any = _mm_setzero_si128();
    const auto mark = [&](__m128i c) {
      tab_any = _mm_or_si128(tab_any, _mm_cmpeq_epi8(c, tab));
      break_any = _mm_or_si128(break_any, _mm_or_si128(_mm_cmpeq_epi8(c, lf), _mm_cmpeq_epi8(c, cr)));
      // 0xE1..0xE3: c - 0xE1 below 3 unsigned, compared signed after a bias.
      const __m128i e_range = _mm_cmpgt_epi8(above_two, _mm_xor_si128(_mm_sub_epi8(c, e1), bias));
      lead_any = _mm_or_si128(lead_any, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, vt), _mm_cmpeq_epi8(c, ff)),
                                                     _mm_or_si128(_mm_cmpeq_epi8(c, c2), e_range)));
      amp_any = _mm_or_si128(amp_any, _mm_cmpeq_epi8(c, amp));
      bs_any = _mm_or_si128(bs_any, _mm_cmpeq_epi8(c, bs));
    };
    const unsigned pairs = space_pairs_of_blocks(p, n, mark);
    r.blank_pair = pairs != 0 || _mm_movemask_epi8(tab_any) != 0;
    r.amp = _mm_movemask_epi8(amp_any) != 0;
    r.backslash = _mm_movemask_epi8(bs_any) != 0;
    r.space_lead = _mm_movemask_epi8(lead_any) != 0;
    r.rest_break = _mm_movemask_epi8(break_any) != 0;
    return r;
  }
#endif
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < n; ++i) {
    any |= kSpecialByteClass[p[i]];
    if (p[i] == '\t' || (p[i] == ' ' && i + 1 < n && p[i + 1] == ' ')) r.blank_pair = true;
  }
  r.amp = (any & 2) != 0;
  r.backslash = (any & 4) != 0;
  r.space_lead = (any & 8) != 0;
  r.rest_break = (any & 16) != 0;
  return r;
}

RunBytes classify_run(std::string_view text) { return classify_rest(text, first_non_blank(text)); }

bool is_ascii_punct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// The no-break-space form starting at `pos`, 0 when none.
std::size_t nbsp_form_length(std::string_view text, std::size_t pos) {
  for (const std::string_view form : kNbspForms)
    if (text.substr(pos, form.size()) == form) return form.size();
  return 0;
}

// Length of the non-ASCII White_Space character at `pos` (U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000), 0 when none.
[[gnu::always_inline]] inline std::size_t wide_space_length(std::string_view text, std::size_t pos) {
  const auto at = [&](std::size_t i) { return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u; };
  switch (at(0)) {
    case 0xC2: return at(1) == 0x85 || at(1) == 0xA0 ? 2 : 0;
    case 0xE1: return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;
    case 0xE2:
      if (at(1) == 0x80) {
        const unsigned c = at(2);
        return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF ? 3 : 0;
      }
      return at(1) == 0x81 && at(2) == 0x9F ? 3 : 0;
    case 0xE3: return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;
    default: return 0;
  }
}

// The first byte from `from` on that is '&', VT, FF or the first byte of a
// wide space (only those can start a space rewrite), or the text's length.
[[gnu::always_inline]] inline std::size_t next_rewrite_candidate(std::string_view text, std::size_t from) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), vt = _mm_set1_epi8('\v'), ff = _mm_set1_epi8('\f');
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2)), e1 = _mm_set1_epi8(static_cast<char>(0xE1));
  const __m128i e2 = _mm_set1_epi8(static_cast<char>(0xE2)), e3 = _mm_set1_epi8(static_cast<char>(0xE3));
  for (; i + 16 <= n; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i wide = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, c2), _mm_cmpeq_epi8(c, e1)),
                                      _mm_or_si128(_mm_cmpeq_epi8(c, e2), _mm_cmpeq_epi8(c, e3)));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, amp), _mm_cmpeq_epi8(c, vt)),
                                     _mm_or_si128(_mm_cmpeq_epi8(c, ff), wide));
    if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c == '&' || is_space_lead(c)) return i;
  }
  return n;
}

bool needs_space_rewrite(std::string_view text) {
  for (std::size_t i = next_rewrite_candidate(text, 0); i < text.size(); i = next_rewrite_candidate(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\v' || c == '\f') return true;
    if (c == '&' && nbsp_form_length(text, i)) return true;
    if ((c == 0xC2 || (c >= 0xE1 && c <= 0xE3)) && wide_space_length(text, i)) return true;
  }
  return false;
}

bool only_unicode_white_space(std::string_view text) { return platform::unicode::trim_white_space(text).empty(); }

// Step 3 of a run: no-break-space forms and wide spaces become plain spaces,
// unless the run holds nothing else.
bool rewrite_spaces(std::string_view text, std::string& out) {
  if (!needs_space_rewrite(text)) return false;
  std::string stripped;
  stripped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = text[i] == '&' ? nbsp_form_length(text, i) : 0) {
      i += n;
    } else {
      stripped += text[i++];
    }
  }
  if (only_unicode_white_space(stripped)) return false;
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    std::size_t n = c == '&' ? nbsp_form_length(text, i) : 0;
    if (!n) n = wide_space_length(text, i);
    if (n) {
      out += ' ';
      i += n;
    } else {
      out += (c == '\v' || c == '\f') ? ' ' : c;
      ++i;
    }
  }
  return true;
}

// Ends with digits followed by "." or ")" and a space, three bytes at least.
bool ends_with_ordered_marker(std::string_view b) {
  if (b.size() < 3 || b.back() != ' ') return false;
  const char p = b[b.size() - 2];
  if (p != '.' && p != ')') return false;
  return b[b.size() - 3] >= '0' && b[b.size() - 3] <= '9';
}

bool ends_with_bullet(std::string_view b) {
  if (b.size() < 2 || b.back() != ' ') return false;
  const char m = b[b.size() - 2];
  return m == '-' || m == '*' || m == '+';
}

std::uint32_t open_kind_bits(const ScannerState& state) { return state.open_kinds(); }

bool ends_with_space_or_lf(std::string_view b) { return !b.empty() && (b.back() == '\n' || b.back() == ' '); }

void append_space_if_open(std::string& target) {
  if (!target.empty() && !ends_with_space_or_lf(target)) target += ' ';
}

}  // namespace

void escape_backslashes_from(std::string& text, std::size_t start, bool keep_trailing) {
  if (start >= text.size() || text.find('\\', start) == std::string::npos) return;
  const std::string_view tail = std::string_view(text).substr(start);
  const std::size_t end = keep_trailing ? tail.size() : platform::unicode::trim_white_space_end(tail).size();
  std::string rebuilt;
  rebuilt.reserve(tail.size() + 8);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    rebuilt += c;
    if (c != '\\' || i >= end) continue;
    if (i + 1 == end) {
      rebuilt += '\\';
      continue;
    }
    const auto next = static_cast<unsigned char>(tail[i + 1]);
    if (next == '\n' || next == '\r' || is_ascii_punct(next)) rebuilt += '\\';
  }
  text.resize(start);
  text += rebuilt;
}

bool ends_with_word_char(std::string_view b) {
  if (b.empty()) return false;
  const char c = b.back();
  return !(c == '\t' || c == '\n' || c == ' ' || c == ')' || c == '*' || c == '`');
}

bool ends_with_inline_closer(std::string_view b) {
  if (b.empty()) return false;
  const char c = b.back();
  return c == ')' || c == '`' || c == '*';
}

bool contains_newline(std::string_view text) { return text.find('\n') != std::string_view::npos; }

void trim_trailing_blanks_current(ScannerState& state) { trim_trailing_blanks(state.current_buffer()); }

namespace {

// `open_kinds`: the open elements' kinds as bits (open_kind_bits).
std::string_view pending_block_break_in(const ScannerState& state, bool next_is_span, std::uint32_t open_kinds) {
  if (next_is_span) return "";
  std::size_t start = 0;
  for (auto it = state.open_elements.rbegin(); it != state.open_elements.rend(); ++it) {
    if (it->kind() == TagKind::Container || it->kind() == TagKind::Paragraph) {
      start = floor_char_boundary(state.output, std::min(it->output_start, state.output.size()));
      break;
    }
  }
  if (state.output.size() - start >= 2 && state.output.ends_with("\n\n")) return "";
  if (open_kinds & (kind_bit(TagKind::Paragraph) | kind_bit(TagKind::Strong) | kind_bit(TagKind::Emphasis))) return " ";
  return "\n";
}

}  // namespace

std::string_view pending_block_break(const ScannerState& state, bool next_is_span) {
  return pending_block_break_in(state, next_is_span, open_kind_bits(state));
}

namespace {

void indent_continuation_line_in(ScannerState& state, bool in_list_item) {
  if (!state.captures.empty()) return;
  if (!state.tables.empty() && (state.tables.back().in_cell || state.tables.back().in_caption)) return;
  if (!in_list_item) return;
  // Most runs do not follow a line feed: the widths are summed only for those that do.
  const std::string& out = state.output;
  if (!out.ends_with('\n') || out.ends_with("\n\n")) return;
  const std::size_t indent =
      std::accumulate(state.list_marker_widths.begin(), state.list_marker_widths.end(), std::size_t{0});
  if (indent == 0) return;
  state.output.append(indent, ' ');
}

}  // namespace

void indent_continuation_line(ScannerState& state) {
  indent_continuation_line_in(state, state.has_open(TagKind::ListItem));
}

namespace {

// Where collapsing must look next, from the chunk starting at `pos`: a tab,
// a line feed (single-line), '&' (decoding), or a space that is not a lone
// space between two kept bytes. A lone space after a kept byte, not after a
// line feed, is written as it is, so the chunk runs on through it.
std::size_t next_collapse_stop(std::string_view text, std::size_t pos, bool decode_refs, bool single_line) {
  const char* p = text.data();
  const std::size_t n = text.size();
  const char lf_stop = single_line ? '\n' : ' ';
  const char amp_stop = decode_refs ? '&' : ' ';
  const auto is_stop = [&](char c) { return c == ' ' || c == '\t' || c == lf_stop || c == amp_stop; };
  if (pos >= n || is_stop(p[pos])) return pos;
  std::size_t s = pos + 1;
#if defined(__SSE2__)
  const __m128i sp = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8(lf_stop),
                amp = _mm_set1_epi8(amp_stop), nl = _mm_set1_epi8('\n');
  const auto stops = [&](__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, tab)),
                        _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, amp)));
  };
  // The places needing work among the 16 positions from `at` (at >= 1, at + 17 <= n).
  const auto block = [&](std::size_t at) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
    __m128i kept_before = _mm_setzero_si128();
    if (!single_line)
      kept_before = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1)), nl);
    const __m128i lone = _mm_andnot_si128(_mm_or_si128(stops(next), kept_before), _mm_cmpeq_epi8(cur, sp));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(lone, stops(cur))));
  };
  for (; s + 17 <= n; s += 16)
    if (const unsigned mask = block(s)) return s + static_cast<std::size_t>(__builtin_ctz(mask));
  // The rest but the last byte, as one block ending there that overlaps
  // positions already looked at; those are masked off.
  if (n >= 18 && s + 1 < n) {
    const std::size_t at = n - 17;
    if (const unsigned mask = block(at) & (~0u << (s - at))) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    s = n - 1;
  }
#endif
  for (; s < n; ++s) {
    const char c = p[s];
    if (!is_stop(c)) continue;
    if (c == ' ' && (single_line || p[s - 1] != '\n') && (s + 1 == n || !is_stop(p[s + 1]))) continue;
    return s;
  }
  return n;
}

}  // namespace

namespace {

// Bit i of each mask stands for text[i]; texts of up to 64 bytes.
struct ShortMasks {
  std::uint64_t space = 0, tab = 0, lf = 0, amp = 0;
};

[[gnu::always_inline]] inline ShortMasks short_masks(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  ShortMasks m;
#if defined(__SSE2__)
  // Adds one block's bits; `place` moves a 16-bit block mask to positions.
  const auto add = [&m](__m128i c, auto place) {
    m.space |= place(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')))));
    m.tab |= place(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t')))));
    m.lf |= place(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')))));
    m.amp |= place(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('&')))));
  };
  if (n >= 16) {
    // Whole blocks, the last one ending at the text's end; bits of bytes
    // read twice agree.
    for (std::size_t at = 0;; at += 16) {
      if (at + 16 > n) at = n - 16;
      add(load_block(p + at), [at](unsigned bits) { return static_cast<std::uint64_t>(bits) << at; });
      if (at + 16 == n) return m;
    }
  }
  if (n >= 4) {
    // The block's low half holds the first bytes, its high half the last.
    const unsigned half = n >= 8 ? 8 : 4;
    const std::size_t high_at = n - half;
    add(load_small_block(p, n), [half, high_at](unsigned bits) {
      const std::uint64_t low = bits & ((1u << half) - 1);
      return low | (static_cast<std::uint64_t>((bits >> half) & ((1u << half) - 1)) << high_at);
    });
    return m;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (p[i]) {
      case ' ': m.space |= bit; break;
      case '\t': m.tab |= bit; break;
      case '\n': m.lf |= bit; break;
      case '&': m.amp |= bit; break;
      default: break;
    }
  }
  return m;
}

}  // namespace

namespace {

[[gnu::always_inline]] inline void append_collapsed(std::string& out, std::string_view text, bool decode_refs,
                                                    bool single_line) {
  const std::size_t n = text.size();
  ShortMasks masks;
  std::uint64_t work = 0, skip = 0, stops = 0;
  const bool short_text = n <= 64;
  if (short_text) {
    masks = short_masks(text);
    const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    stops = masks.space | masks.tab | (single_line ? masks.lf : 0) | (decode_refs ? masks.amp : 0);
    // A lone space: before a byte that is not a stop, not after a line
    // feed (unless single-line); the end counts as not a stop.
    const std::uint64_t lone = masks.space & ~(stops >> 1) & (single_line ? valid : ~(masks.lf << 1));
    work = stops & ~lone;
    skip = masks.space | masks.tab | (single_line ? masks.lf : 0);
  }
  // Where collapsing must look next from `pos` (next_collapse_stop).
  const auto next_stop = [&](std::size_t pos) {
    if (!short_text) return next_collapse_stop(text, pos, decode_refs, single_line);
    if ((stops >> pos) & 1) return pos;
    if (pos + 1 >= n) return n;
    const std::uint64_t m = work >> (pos + 1);
    return m ? pos + 1 + static_cast<std::size_t>(__builtin_ctzll(m)) : n;
  };
  bool previous_space = false;
  bool after_line_feed = false;
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t stop = next_stop(pos);
    if (stop == n) {
      out.append(text.substr(pos));
      return;
    }
    const char c = text[stop];
    if (c == '&') {
      out.append(text.substr(pos, stop - pos));
      pos = decode_char_ref(text, stop, out);
      previous_space = after_line_feed = false;
      continue;
    }
    if (stop > pos) {
      out.append(text.substr(pos, stop - pos));
      if (!single_line && text[stop - 1] == '\n') {
        previous_space = false;
        after_line_feed = true;
      } else {
        out += ' ';
        previous_space = true;
        after_line_feed = false;
      }
    } else if (c == '\n') {
      if (!previous_space) {
        out += ' ';
        previous_space = true;
      }
    } else if (after_line_feed) {
      // spaces at the start of a line go
    } else if (previous_space) {
      after_line_feed = false;
    } else {
      out += ' ';
      previous_space = true;
    }
    pos = stop + 1;
    // Further blanks after a written space or a line feed change nothing.
    if (previous_space || after_line_feed) {
      if (short_text) {
        if (pos < n) {
          const std::uint64_t kept = ~skip >> pos;
          pos = kept ? std::min(n, pos + static_cast<std::size_t>(__builtin_ctzll(kept))) : n;
        }
      } else {
        while (pos < n && (text[pos] == ' ' || text[pos] == '\t' || (single_line && text[pos] == '\n'))) ++pos;
      }
    }
  }
}

}  // namespace

void append_collapsed_text(std::string& out, std::string_view text, bool decode_refs, bool single_line) {
  append_collapsed(out, text, decode_refs, single_line);
}

namespace {

// A run of blanks only (outside pre): at most one space, or nothing.
[[gnu::noinline]] void emit_blank_run(ScannerState& state, std::string_view text, NextTag next, bool was_custom_closed,
                    bool was_image) {
  const bool in_cell = state.in_cell();
  std::string& buf = state.current_buffer();
  if (buf.empty()) return;
  const char last = buf.back();
  if (last == '\n') return;
  if (last == ' ' && (ends_with_bullet(buf) || ends_with_ordered_marker(buf))) return;
  const OpenElement* inner = state.innermost();
  const bool capture = !state.captures.empty();
  if (inner && inner->output_start >= buf.size()) {
    const TagKind k = inner->kind();
    if (k == TagKind::Strong || k == TagKind::Emphasis || k == TagKind::Code || k == TagKind::Anchor ||
        (capture && (k == TagKind::Container || k == TagKind::Paragraph || k == TagKind::Heading ||
                     k == TagKind::TransparentInline)))
      return;
  }
  // Not at a line start: before the first text only a heading keeps it.
  if (state.first_text_pending && !in_cell && !(state.mode & mode_bit::kHeading) && !state.has_open(TagKind::ListItem))
    return;
  if (in_cell) {
    if (inner && inner->kind() == TagKind::List) return;
    std::string& target = capture ? state.captures.back().text : state.tables.back().cell_text;
    if (!target.empty() && target.back() != '\n' && (target.back() != ' ' || was_custom_closed)) target += ' ';
    return;
  }
  if (capture) {
    append_space_if_open(state.captures.back().text);
    return;
  }
  // After a space or a line feed nothing is written (the line feed was
  // handled above), unless a custom element just closed.
  if (last == ' ' && !was_custom_closed) return;
  if (open_kind_bits(state) &
      (kind_bit(TagKind::Strong) | kind_bit(TagKind::Emphasis) | kind_bit(TagKind::Code) | kind_bit(TagKind::Anchor))) {
    append_space_if_open(buf);
  } else if (inner && inner->kind() == TagKind::Paragraph && next.is_image() && was_image) {
    // white space between two images of a paragraph
  } else if ((last != '\t' && last != ' ') || was_custom_closed) {
    if (next.is_list()) {
      if (!contains_newline(text)) buf.append(text);
    } else {
      buf += ' ';
    }
  }
}

// What becomes of the blanks that lead a run (outside a cell, or in a
// link in one): they go where the run opens the text, a fresh inline
// element, a list item or a line; a fresh emphasis then takes one space.
struct LeadingBlanks {
  bool drop = false;
  bool space_before = false;
};

[[gnu::always_inline]] inline LeadingBlanks leading_blanks(const ScannerState& state, const std::string& buf,
                                                           const OpenElement* inner, bool capture, bool in_cell,
                                                           bool was_first, bool no_list_item) {
  bool fresh_inline = false;
  if (inner && inner->output_start >= buf.size()) {
    const TagKind k = inner->kind();
    fresh_inline = k == TagKind::Strong || k == TagKind::Emphasis || k == TagKind::Code || k == TagKind::Anchor ||
                   (capture && (k == TagKind::Container || k == TagKind::Paragraph || k == TagKind::Heading ||
                                k == TagKind::TransparentInline));
  }
  const bool first_text = was_first && no_list_item && !in_cell && !(state.mode & mode_bit::kHeading);
  // A blank line ends in a line feed and a marker in a space: most runs
  // follow neither.
  const auto after_marker = [&] {
    if (buf.size() < 2 || (buf.back() != '\n' && buf.back() != ' ')) return false;
    return buf.ends_with("\n\n") || ends_with_bullet(buf) || ends_with_ordered_marker(buf);
  };
  const bool anchor_line_start = inner && inner->kind() == TagKind::Anchor && !buf.empty() && buf.back() == '\n';
  const bool after_space_in_inline = inner && inner->kind() == TagKind::TransparentInline &&
                                     inner->output_start >= buf.size() && !buf.empty() && buf.back() == ' ';
  LeadingBlanks r;
  if (first_text || fresh_inline || anchor_line_start || after_space_in_inline || after_marker()) {
    r.drop = true;
    r.space_before = fresh_inline && !first_text && inner &&
                     (inner->kind() == TagKind::Strong || inner->kind() == TagKind::Emphasis);
  }
  return r;
}

// A run holding a non-blank byte, outside code and pre.
[[gnu::always_inline]] inline void emit_inline_run(ScannerState& state, std::string_view text, RunBytes bytes, NextTag next) {
  std::string& buf = state.current_buffer();
  const OpenElement* inner = state.innermost();
  const bool capture = !state.captures.empty();
  const std::uint32_t open_kinds = open_kind_bits(state);
  const bool no_list_item = !(open_kinds & kind_bit(TagKind::ListItem));
  const bool in_cell = state.in_cell();
  const bool was_first = state.first_text_pending;
  state.first_text_pending = false;

  // Leading white space; only a run that starts with a blank has any.
  if (bytes.lead > 0 && !(in_cell && !(inner && inner->kind() == TagKind::Anchor))) {
    const LeadingBlanks leading = leading_blanks(state, buf, inner, capture, in_cell, was_first, no_list_item);
    if (leading.drop) {
      text.remove_prefix(bytes.lead);
      bytes.lead = 0;
      bytes.lead_break = false;
      if (leading.space_before) buf += ' ';
    }
  }

  // Line breaks at the edges of a run outside single-line contexts.
  const bool single_line = in_cell || capture || (open_kinds & kind_bit(TagKind::Anchor));
  // The edges are written around the core rather than copied with it: the
  // core starts and ends with a non-blank byte, so collapsing edge, core and
  // edge one after another gives what collapsing them joined gives.
  std::string_view edge_before, edge_after;
  // Without a line break in the run its edges are copied with its core.
  if (!single_line && (bytes.lead_break || bytes.rest_break)) {
    const std::size_t lead = bytes.lead;
    const BlankEdge back = trailing_blanks(text, lead);
    const std::size_t core_end = back.pos;
    if (bytes.lead_break || back.has_break) {
      const std::string_view trailing = text.substr(core_end);
      if (lead > 0) edge_before = " ";
      if (trailing.find("\n\n") != std::string_view::npos) edge_after = "\n\n";
      else if (trailing.find_first_of(" \t") != std::string_view::npos) edge_after = " ";
      else if (!trailing.empty()) edge_after = pending_block_break_in(state, next.is_span(), open_kinds);
      text = text.substr(lead, core_end - lead);
    }
  }

  if (!no_list_item) indent_continuation_line_in(state, true);
  const std::size_t start = buf.size();
  // Trimming took blanks only, so the run's bytes still tell what it holds.
  const bool has_amp = bytes.amp;
  // Without '&' or a backslash in the run, nothing written can hold one.
  const bool may_escape = has_amp || bytes.backslash;
  // Nothing to collapse: a run of single spaces between words, led by at
  // most one space, is written as it is.
  const bool as_is = !has_amp && !bytes.blank_pair && !bytes.lead_break && !bytes.rest_break &&
                     (bytes.lead == 0 || (bytes.lead == 1 && text[0] == ' '));
  if (!single_line) {
    buf.append(edge_before);
    if (as_is) buf.append(text);
    else append_collapsed(buf, text, has_amp, false);
    buf.append(edge_after);
    if (may_escape) escape_backslashes_from(buf, start, in_cell);
    return;
  }
  if (!in_cell && bytes.backslash) {
    std::string temp;
    temp.reserve(text.size() + 8);
    if (has_amp) decode_char_refs_into(temp, text);
    else temp.assign(text);
    escape_backslashes_from(temp, 0, false);
    append_collapsed_text(buf, temp, false, true);
  } else {
    if (as_is) buf.append(text);
    else append_collapsed_text(buf, text, has_amp, single_line);
    if (may_escape) escape_backslashes_from(buf, start, in_cell);
  }
}

// A run whose no-break-space forms or wide spaces become plain spaces.
[[gnu::noinline]] void emit_rewritten_run(ScannerState& state, const std::string& rewritten, NextTag next,
                                          bool was_custom_closed, bool was_image) {
  const RunBytes bytes = classify_run(rewritten);
  if (bytes.blank_only) emit_blank_run(state, rewritten, next, was_custom_closed, was_image);
  else emit_inline_run(state, rewritten, bytes, next);
}

}  // namespace

namespace {

// A run holding a non-blank byte (`lead`: the first), or a blank run in pre.
[[gnu::noinline]] void emit_text_from(ScannerState& state, std::string_view text, std::size_t lead, NextTag next,
                                      bool was_custom_closed, bool was_image) {
  if (state.mode & (mode_bit::kCode | mode_bit::kPre)) {
    state.first_text_pending = false;
    std::string& buf = state.current_buffer();
    const std::string_view rest = text.substr(lead);
    if (std::memchr(rest.data(), '&', rest.size())) decode_char_refs_into(buf, text);
    else buf.append(text);
    return;
  }
  const RunBytes bytes = classify_rest(text, lead);
  if (bytes.amp || bytes.space_lead) {
    std::string rewritten;
    if (rewrite_spaces(text, rewritten)) {
      emit_rewritten_run(state, rewritten, next, was_custom_closed, was_image);
      return;
    }
  }
  emit_inline_run(state, text, bytes, next);
}

}  // namespace

std::expected<void, Tier2Reason> emit_text_run(ScannerState& state, std::string_view text, NextTag next,
                                               RunShape shape, std::size_t readable) {
  if (text.empty()) return {};
  const bool was_custom_closed = state.custom_element_closed;
  const bool was_image = state.image_emitted;
  state.custom_element_closed = false;
  state.image_emitted = false;

  // Text loose inside a table (outside cells and the caption).
  if (!state.tables.empty() && !state.tables.back().in_cell && !state.tables.back().in_caption) {
    if (only_unicode_white_space(text)) return {};
    return std::unexpected(Tier2Reason::of(Tier2Reason::Kind::ClassifierForced));
  }

  // Most runs begin with a kept byte or one space and hold nothing that
  // any step rewrites: outside pre, code, captures and table captions they
  // are written as they are, but for that leading space. Two bytes tell
  // their lead.
  const bool lead_one = text[0] == ' ' && text.size() > 1 && !is_ascii_blank(text[1]);
  if ((lead_one || !is_ascii_blank(text[0])) && !(state.mode & (mode_bit::kCode | mode_bit::kPre)) &&
      state.captures.empty() && (state.tables.empty() || state.tables.back().in_cell) &&
      (shape == RunShape::Plain || (shape == RunShape::Unknown && is_plain_text(text)))) {
    const bool in_cell = !state.tables.empty();
    std::string& buf = in_cell ? state.tables.back().cell_text : state.output;
    const bool was_first = state.first_text_pending;
    state.first_text_pending = false;
    const OpenElement* inner = state.innermost();
    const bool list_item = state.has_open(TagKind::ListItem);
    // In a cell the space stays, but in a link.
    if (lead_one && !(in_cell && !(inner && inner->kind() == TagKind::Anchor))) {
      const LeadingBlanks leading = leading_blanks(state, buf, inner, false, in_cell, was_first, !list_item);
      if (leading.drop) {
        text.remove_prefix(1);
        readable -= readable > 0;
        if (leading.space_before) buf += ' ';
      }
    }
    // Only a run at a line start outside a cell is indented (the rest of the
    // test is the call's).
    if (list_item && !in_cell && !buf.empty() && buf.back() == '\n') indent_continuation_line_in(state, true);
    append_run(buf, text, readable);
    return {};
  }
  const std::size_t lead = first_non_blank(text);
  if (lead == text.size() && !(state.mode & mode_bit::kPre)) {
    // Most blank runs follow a space or a line feed, which they leave as it is.
    const std::string& buf = state.current_buffer();
    if (buf.empty() || buf.back() == '\n' || (buf.back() == ' ' && !was_custom_closed)) return {};
    emit_blank_run(state, text, next, was_custom_closed, was_image);
    return {};
  }
  emit_text_from(state, text, lead, next, was_custom_closed, was_image);
  return {};
}

}  // namespace vornet::tier1
