#include "converter/utility/preprocessing/markup_cleanup.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "converter/utility/preprocessing/pass_search.h"
#include "converter/utility/preprocessing/tag_blocks.h"
#include "text/ascii.h"
#include "text/byte_search.h"

namespace vornet {

namespace {

using preprocessing::npos;

std::size_t next_lt(std::string_view text, std::size_t from) { return bytes::find_near(text, '<', from); }

// The first "<!--" at or after `from`, or npos.
std::size_t find_comment_open(std::string_view text, std::size_t from) {
  // Searched as "<!", which few '<' start, not '<' by '<'.
  for (std::size_t p = bytes::find_pair(text, '<', '!', from); p != npos; p = bytes::find_pair(text, '<', '!', p + 1))
    if (p + 3 < text.size() && text[p + 2] == '-' && text[p + 3] == '-') return p;
  return npos;
}

bool is_end_tag_name_char(unsigned char c) { return ascii::is_letter(c) || ascii::is_digit(c) || c == '-'; }

#if defined(VORNET_WIDE_SCANS)
// next_bogus_candidate's vector step 32 bytes at a time: each '<' it marks
// goes to `is_candidate`; the first that passes, or npos with `from` left
// where fewer than 34 bytes remain.
template <class Test>
__attribute__((target("avx2"))) std::size_t next_bogus_candidate_wide(const unsigned char* bytes, std::size_t n,
                                                                       std::size_t& from, const Test& is_candidate) {
  const __m256i lt = _mm256_set1_epi8('<'), question = _mm256_set1_epi8('?'), bang = _mm256_set1_epi8('!'),
                slash = _mm256_set1_epi8('/'), case_bit = _mm256_set1_epi8(0x20);
  const auto marked = [&](std::size_t at) __attribute__((target("avx2"))) {
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 1));
    const __m256i lower2 =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 2)), case_bit);
    const __m256i letter2 = vornet::bytes::letter_lanes_wide(lower2);
    const __m256i after = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(c1, question), _mm256_cmpeq_epi8(c1, bang)),
                                          _mm256_andnot_si256(letter2, _mm256_cmpeq_epi8(c1, slash)));
    return _mm256_and_si256(_mm256_cmpeq_epi8(c0, lt), after);
  };
  // Two vectors a step, tested together: most steps mark nothing.
  for (; from + 66 <= n; from += 64) {
    const __m256i lo = marked(from), hi = marked(from + 32);
    const __m256i any = _mm256_or_si256(lo, hi);
    if (_mm256_testz_si256(any, any)) continue;
    for (auto mask = preprocessing::blocks::lanes64(lo, hi); mask != 0; mask &= mask - 1) {
      const std::size_t p = from + static_cast<std::size_t>(__builtin_ctzll(mask));
      if (is_candidate(p)) return p;
    }
  }
  for (; from + 34 <= n; from += 32) {
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(marked(from))); mask != 0; mask &= mask - 1) {
      const std::size_t p = from + static_cast<std::size_t>(__builtin_ctz(mask));
      if (is_candidate(p)) return p;
    }
  }
  return npos;
}
#endif

// The first '<' at or after `from` that could start markup strip_bogus_markup
// removes: "<?", "</" not followed by a letter, or "<!" that does not open
// a comment, a CDATA section or a doctype; npos when none. The walk removes
// nothing anywhere else, but it skips tags and comments, so such a '<' may
// still be left as it is.
std::size_t next_bogus_candidate(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
  const auto is_candidate = [&](std::size_t p) {
    const char c = text[p + 1];
    if (c == '?') return true;
    if (c == '/' && (p + 2 == n || !ascii::is_letter(static_cast<unsigned char>(text[p + 2])))) return true;
    return c == '!' && text.compare(p, 4, "<!--") != 0 && text.compare(p, 9, "<![CDATA[") != 0 &&
           !ascii::matches_at(text, p + 2, "doctype");
  };
#if defined(__SSE2__)
  // Sixteen '<' positions at a time (32 where the processor allows): "<?",
  // "<!", and "</" before a byte that is not a letter; the rest of the test
  // is made on each of them.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if defined(VORNET_WIDE_SCANS)
  if (vornet::bytes::wide_scans())
    if (const std::size_t hit = next_bogus_candidate_wide(bytes, n, from, is_candidate); hit != npos) return hit;
#endif
  const __m128i lt = _mm_set1_epi8('<'), question = _mm_set1_epi8('?'), bang = _mm_set1_epi8('!'),
                slash = _mm_set1_epi8('/'), case_bit = _mm_set1_epi8(0x20);
  for (; from + 18 <= n; from += 16) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + 1));
    const __m128i lower2 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + 2)), case_bit);
    const __m128i letter2 = vornet::bytes::letter_lanes(lower2);
    const __m128i after = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c1, question), _mm_cmpeq_epi8(c1, bang)),
                                       _mm_andnot_si128(letter2, _mm_cmpeq_epi8(c1, slash)));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(c0, lt), after)));
         mask != 0; mask &= mask - 1) {
      const std::size_t p = from + static_cast<std::size_t>(__builtin_ctz(mask));
      if (is_candidate(p)) return p;
    }
  }
#endif
  for (std::size_t p = next_lt(text, from); p != npos; p = next_lt(text, p + 1)) {
    if (p + 1 == n) return npos;
    const char c = text[p + 1];
    if (c == '?') return p;
    if (c == '/' && (p + 2 == n || !ascii::is_letter(static_cast<unsigned char>(text[p + 2])))) return p;
    if (c == '!' && text.compare(p, 4, "<!--") != 0 && text.compare(p, 9, "<![CDATA[") != 0 &&
        !ascii::matches_at(text, p + 2, "doctype"))
      return p;
  }
  return npos;
}

// Whether the "->" whose '-' is at i ends "--->" or "<!-->":
// normalize_comment_delimiters changes only comments that end with more than
// two dashes ("<!--->" among them) and "<!-->".
bool odd_comment_end_at(const unsigned char* p, std::size_t i) {
  return (i >= 2 && p[i - 1] == '-' && p[i - 2] == '-') || (i >= 3 && p[i - 1] == '-' && p[i - 2] == '!' && p[i - 3] == '<');
}

// Whether the '>' at gt closes an end tag with a line break between its name
// and the '>' (read back over the white space, a name and "</"): the only
// thing join_broken_end_tags changes.
bool broken_end_tag_at(const unsigned char* p, std::size_t gt) {
  std::size_t j = gt;
  bool line_break = false;
  while (j > 0 && ascii::is_html_space(p[j - 1])) {
    line_break = line_break || p[j - 1] == '\n' || p[j - 1] == '\r';
    --j;
  }
  if (!line_break) return false;
  const std::size_t name_end = j;
  while (j > 0 && is_end_tag_name_char(p[j - 1])) --j;
  return j < name_end && j >= 2 && p[j - 1] == '/' && p[j - 2] == '<';
}

#if defined(VORNET_WIDE_SCANS)
// scan_delimiters' vector step 32 bytes at a time: each '>' after '-' (when
// `dashes`) or after a byte up to 0x20 (when `spaces`) goes to `visit`;
// true once it says the search is done, else false with `i` left where
// fewer than 32 bytes remain.
template <class Visit>
__attribute__((target("avx2"))) bool scan_delimiters_wide(const unsigned char* p, std::size_t n, std::size_t& i, bool dashes,
                                                          bool spaces, const Visit& visit) {
  const __m256i gt = _mm256_set1_epi8('>'), dash = _mm256_set1_epi8('-'), space = _mm256_set1_epi8(0x20);
  const auto hits = [&](std::size_t at) __attribute__((target("avx2"))) {
    const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at - 1));
    __m256i before = _mm256_setzero_si256();
    if (dashes) before = _mm256_cmpeq_epi8(prev, dash);
    if (spaces) before = _mm256_or_si256(before, _mm256_cmpeq_epi8(_mm256_max_epu8(prev, space), space));
    return _mm256_and_si256(_mm256_cmpeq_epi8(cur, gt), before);
  };
  // Two vectors a step, tested together: most steps find nothing.
  for (; i + 64 <= n; i += 64) {
    const __m256i lo = hits(i), hi = hits(i + 32);
    const __m256i any = _mm256_or_si256(lo, hi);
    if (_mm256_testz_si256(any, any)) continue;
    for (auto mask = preprocessing::blocks::lanes64(lo, hi); mask != 0; mask &= mask - 1)
      if (visit(i + static_cast<std::size_t>(__builtin_ctzll(mask)))) return true;
  }
  for (; i + 32 <= n; i += 32)
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits(i))); mask != 0; mask &= mask - 1)
      if (visit(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
  return false;
}
#endif

// Reads the '>' of the text whose byte before is '-' or at most 0x20 (white
// space among them), 16 at a time, and sets what each can start; `want`
// says which answers are asked for. Each '>' reads back over its own
// stretch only, so the whole search reads the text about once.
DelimiterWork scan_delimiters(std::string_view text, DelimiterWork want) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  DelimiterWork found;
  const auto visit = [&](std::size_t gt) {
    if (want.comments && !found.comments && p[gt - 1] == '-' && odd_comment_end_at(p, gt - 1)) found.comments = true;
    if (want.end_tags && !found.end_tags && p[gt - 1] <= 0x20 && broken_end_tag_at(p, gt)) found.end_tags = true;
    return found.comments == want.comments && found.end_tags == want.end_tags;
  };
  std::size_t i = 1;
#if defined(VORNET_WIDE_SCANS)
  if (bytes::wide_scans() && scan_delimiters_wide(p, n, i, want.comments, want.end_tags, visit)) return found;
#endif
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi8('>'), dash = _mm_set1_epi8('-'), space = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    __m128i before = _mm_setzero_si128();
    if (want.comments) before = _mm_cmpeq_epi8(prev, dash);
    if (want.end_tags) before = _mm_or_si128(before, _mm_cmpeq_epi8(_mm_max_epu8(prev, space), space));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(cur, gt), before)));
         mask != 0; mask &= mask - 1)
      if (visit(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return found;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == '>' && visit(i)) return found;
  return found;
}

bool has_odd_comment_end(std::string_view text) { return scan_delimiters(text, {true, false}).comments; }
bool has_broken_end_tag(std::string_view text) { return scan_delimiters(text, {false, true}).end_tags; }

}  // namespace

CowText strip_bogus_markup(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t candidate = n < 2 ? npos : next_bogus_candidate(text, 0);
  if (candidate == npos) return CowText::borrowed(text);
  preprocessing::PassSearch search(text);
  CowBuilder out(text);
  // Drops '<' through the first '>' after it, or through the end.
  const auto remove_from = [&](std::size_t p) {
    const std::size_t gt = text.find('>', p + 1);
    const std::size_t end = gt == npos ? n : gt + 1;
    out.remove(p, end);
    return end;
  };
  std::size_t p = 0;
  while ((p = next_lt(text, p)) != npos) {
    if (!out.changed() && p > candidate) {
      // The walk went past the candidate inside a tag or a comment; with
      // none left after it, nothing would change.
      candidate = next_bogus_candidate(text, p);
      if (candidate == npos) break;
    }
    if (p + 1 == n) break;
    const char c = text[p + 1];
    if (c == '!') {
      const std::size_t after = n - (p + 2);
      if (after < 2) {
        p = remove_from(p);
      } else if (text.substr(p, 4) == "<!--") {
        if (n - (p + 4) < 3) break;
        const std::size_t close = text.find("-->", p + 4);
        if (close == npos) break;
        p = close + 3;
      } else if (after < 7) {
        p = remove_from(p);
      } else if (text.substr(p, 9) == "<![CDATA[") {
        if (n - (p + 9) < 3) break;
        const std::size_t close = text.find("]]>", p + 9);
        if (close == npos) break;
        p = close + 3;
      } else if (ascii::matches_at(text, p + 2, "doctype")) {
        ++p;
      } else {
        p = remove_from(p);
      }
    } else if (c == '/') {
      if (p + 2 < n && ascii::is_letter(static_cast<unsigned char>(text[p + 2]))) ++p;
      else p = remove_from(p);
    } else if (c == '?') {
      p = remove_from(p);
    } else if (ascii::is_letter(static_cast<unsigned char>(c))) {
      const std::size_t gt = search.tag_end(p + 1, preprocessing::Work::Walk);
      p = gt == npos ? p + 1 : gt + 1;
    } else {
      ++p;
    }
  }
  return std::move(out).finish();
}

CowText normalize_comment_delimiters(std::string_view text) {
  const std::size_t n = text.size();
  if (n <= 4 || !has_odd_comment_end(text) || find_comment_open(text, 0) == npos) return CowText::borrowed(text);
  CowBuilder out(text);
  std::size_t p = 0;
  while (n - p >= 4) {
    p = find_comment_open(text, p);
    if (p == npos || p + 4 == n) break;
    if (text[p + 4] == '>') {
      out.replace(p, p + 5, "<!---->");
      p += 5;
      continue;
    }
    if (text[p + 4] == '-' && p + 5 < n && text[p + 5] == '>') {
      out.replace(p, p + 6, "<!---->");
      p += 6;
      continue;
    }
    // The comment ends at the first '>' after at least two dashes; dashes
    // before it are counted back to the end of "<!--".
    std::size_t from = p + 4, end = npos;
    while (true) {
      const std::size_t gt = text.find('>', from);
      if (gt == npos) break;
      std::size_t dashes = 0;
      while (gt - dashes > p + 4 && text[gt - dashes - 1] == '-') ++dashes;
      if (dashes >= 2) {
        if (dashes > 2) out.replace(gt - dashes, gt, "--");
        end = gt + 1;
        break;
      }
      from = gt + 1;
    }
    if (end == npos) break;
    p = end;
  }
  return std::move(out).finish();
}

CowText join_broken_end_tags(std::string_view text) {
  const std::size_t n = text.size();
  if (n <= 3 || bytes::find(text, '\n', 0) == npos || !has_broken_end_tag(text)) return CowText::borrowed(text);
  CowBuilder out(text);
  std::size_t p = 0;
  while ((p = next_lt(text, p)) != npos) {
    if (p + 1 >= n || text[p + 1] != '/') {
      ++p;
      continue;
    }
    std::size_t name_end = p + 2;
    while (name_end < n && is_end_tag_name_char(static_cast<unsigned char>(text[name_end]))) ++name_end;
    std::size_t ws_end = name_end;
    bool line_break = false;
    while (ws_end < n && ascii::is_html_space(static_cast<unsigned char>(text[ws_end]))) {
      line_break = line_break || text[ws_end] == '\n' || text[ws_end] == '\r';
      ++ws_end;
    }
    if (name_end > p + 2 && line_break && ws_end < n && text[ws_end] == '>') {
      std::string joined = "</";
      joined.append(text.substr(p + 2, name_end - (p + 2))).push_back('>');
      out.replace(p, ws_end + 1, joined);
      p = ws_end + 1;
      continue;
    }
    ++p;
  }
  return std::move(out).finish();
}

DelimiterWork find_delimiter_work(std::string_view text) { return scan_delimiters(text, {true, true}); }

}  // namespace vornet
