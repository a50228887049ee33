#include "converter/utility/preprocessing/script_style.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/unicode_props.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "vornet/limits.h"

namespace vornet {

namespace preprocessing {

namespace {

bool ends_svg_name(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }
bool ends_block_pattern(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '>'; }

// One kind of element the pass removes.
struct BlockKind {
  std::string_view pattern;  // "<script" or "<style"
  CloseTagSearch& close;
  bool json_ld_exception;
};

// When an element of the kind starts at i and its end tag is found: the
// position after the end tag; else npos.
std::size_t strip_block_element(PassSearch& search, std::size_t i, CowBuilder& out, const BlockKind& kind) {
  const std::string_view text = search.text();
  const std::size_t n = kind.pattern.size();
  if (i + n >= text.size() || !ascii::matches_at(text, i, kind.pattern)) return npos;
  if (!ends_block_pattern(static_cast<unsigned char>(text[i + n]))) return npos;
  const std::size_t gt = search.next_gt(i + n);
  if (gt == npos) return npos;
  if (kind.json_ld_exception) {
    // The test reads the whole start tag; charged like a search so that a
    // run of unclosed start tags before one far '>' stays linear.
    if (search.spent(Work::Walk)) return npos;
    search.charge(i, gt + 1, Work::Walk);
    if (is_json_ld_script_tag(text.substr(i, gt + 1 - i))) return npos;
  }
  if (gt + 1 == text.size()) return npos;
  const CloseTagSearch::Found close = kind.close.find(gt + 1);
  if (close.start == npos || close.start - gt > limits::kScriptStyleEndSearchBytes) return npos;
  const bool space = i != 0 && close.end != text.size() && !ascii::is_html_space(static_cast<unsigned char>(text[i - 1])) &&
                     !ascii::is_html_space(static_cast<unsigned char>(text[close.end]));
  out.replace(i, close.end, space ? " " : "");
  return close.end;
}

}  // namespace

std::size_t track_svg_tag(PassSearch& search, std::size_t i, std::uint32_t& svg_depth) {
  const std::string_view text = search.text();
  // Most calls come at end tags of other names: the bytes after '<' settle
  // those before any comparison of names. A match needs a byte after "<svg".
  if (i + 4 >= text.size()) return npos;
  const char c1 = text[i + 1];
  if ((c1 | 0x20) != 's' && (c1 != '/' || (text[i + 2] | 0x20) != 's')) return npos;
  bool start;
  std::size_t after;
  if (ascii::matches_at(text, i, "<svg")) {
    start = true;
    after = i + 4;
  } else if (ascii::matches_at(text, i, "</svg")) {
    start = false;
    after = i + 5;
  } else {
    return npos;
  }
  if (after >= text.size() || !ends_svg_name(static_cast<unsigned char>(text[after]))) return npos;
  const std::size_t gt = search.tag_end(after, Work::Walk);
  if (gt == npos) return npos;
  if (start) ++svg_depth;
  else if (svg_depth > 0) --svg_depth;
  return gt + 1;
}

std::size_t find_close_tag(CloseTagSearch& search, std::size_t from) {
  const CloseTagSearch::Found close = search.find(from);
  if (close.start == npos || close.start - from > limits::kScriptStyleEndSearchBytes) return npos;
  return close.end;
}

}  // namespace preprocessing

using namespace preprocessing;

bool is_json_ld_script_tag(std::string_view tag) {
  const std::size_t n = tag.size();
  for (std::size_t k = 0; k + 4 < n;) {
    // Only a 't' can start the name: the others are passed over by a byte
    // search.
    k = bytes::find_first_of3(tag, 't', 'T', 'T', k, n - 4);
    if (k == std::string_view::npos) break;
    if (!ascii::matches_at(tag, k, "type") ||
        (k != 0 && !ascii::is_html_space(static_cast<unsigned char>(tag[k - 1])) && tag[k - 1] != '/' &&
         tag[k - 1] != '<')) {
      ++k;
      continue;
    }
    std::size_t j = k + 4;
    while (j < n && ascii::is_html_space(static_cast<unsigned char>(tag[j]))) ++j;
    if (j >= n || tag[j] != '=') {
      k += 4;
      continue;
    }
    ++j;
    while (j < n && ascii::is_html_space(static_cast<unsigned char>(tag[j]))) ++j;
    if (j >= n) return false;
    std::string_view value;
    if (tag[j] == '"' || tag[j] == '\'') {
      const std::size_t close = tag.find(tag[j], j + 1);
      value = tag.substr(j + 1, close == std::string_view::npos ? std::string_view::npos : close - (j + 1));
    } else {
      std::size_t e = j;
      while (e < n && !ascii::is_html_space(static_cast<unsigned char>(tag[e])) && tag[e] != '>') ++e;
      value = tag.substr(j, e - j);
    }
    value = platform::unicode::trim_white_space(value.substr(0, value.find(';')));
    return value.size() >= 19 && ascii::matches_at(value, 0, "application/ld+json");
  }
  return false;
}

namespace {

#if defined(VORNET_WIDE_SCANS)
// next_s_tag's vector step 32 bytes at a time, narrowed to "<sc", "<st",
// "<sv" and "</sv" (either case), the only starts the walk acts on: the
// first match, or npos with `from` left where fewer than 35 bytes remain.
__attribute__((target("avx2"))) std::size_t next_s_tag_wide(const unsigned char* p, std::size_t n, std::size_t& from) {
  const __m256i lt = _mm256_set1_epi8('<'), slash = _mm256_set1_epi8('/'), case_bit = _mm256_set1_epi8(0x20),
                s = _mm256_set1_epi8('s'), c = _mm256_set1_epi8('c'), t = _mm256_set1_epi8('t'), v = _mm256_set1_epi8('v');
  for (; from + 35 <= n; from += 32) {
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from));
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from + 1));
    const __m256i l2 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from + 2)), case_bit);
    const __m256i l3 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from + 3)), case_bit);
    const __m256i start = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_or_si256(c1, case_bit), s),
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(l2, c), _mm256_cmpeq_epi8(l2, t)), _mm256_cmpeq_epi8(l2, v)));
    const __m256i end = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(c1, slash), _mm256_cmpeq_epi8(l2, s)),
                                         _mm256_cmpeq_epi8(l3, v));
    if (const auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(c0, lt), _mm256_or_si256(start, end)))))
      return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return npos;
}
#endif

// A '<' at or after `from` followed by 's' or "/s" (either case), the first
// that can start a script, style or svg tag (the wide step passes over
// "<span" and the like); npos when none.
std::size_t next_s_tag(std::string_view text, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
#if defined(VORNET_WIDE_SCANS)
  if (bytes::wide_scans())
    if (const std::size_t hit = next_s_tag_wide(p, n, from); hit != npos) return hit;
#endif
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), slash = _mm_set1_epi8('/'), case_bit = _mm_set1_epi8(0x20),
                s = _mm_set1_epi8('s');
  for (; from + 18 <= n; from += 16) {
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from + 1));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from + 2));
    const __m128i after = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(c1, case_bit), s),
                                       _mm_and_si128(_mm_cmpeq_epi8(c1, slash), _mm_cmpeq_epi8(_mm_or_si128(c2, case_bit), s)));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(c0, lt), after))))
      return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (std::size_t i = bytes::find_near(text, '<', from, n); i != npos; i = bytes::find_near(text, '<', i + 1, n)) {
    if (i + 1 >= n) return npos;
    if ((p[i + 1] | 0x20) == 's' || (p[i + 1] == '/' && i + 2 < n && (p[i + 2] | 0x20) == 's')) return i;
  }
  return npos;
}

}  // namespace

CowText strip_script_style(std::string_view text) {
  if (text.empty() || bytes::find(text, '<', 0) == npos) return CowText::borrowed(text);
  PassSearch search(text);
  CloseTagSearch script_end(search, "script"), style_end(search, "style");
  const BlockKind script{"<script", script_end, true}, style{"<style", style_end, false};
  CowBuilder out(text);
  std::uint32_t svg_depth = 0;
  std::size_t i = 0;
  while (true) {
    // Only "<s", "<S", "</s" and "</S" can start what this pass looks at.
    const std::size_t p = next_s_tag(text, i);
    if (p == npos) break;
    if (const std::size_t e = track_svg_tag(search, p, svg_depth); e != npos) {
      i = e;
      continue;
    }
    if (svg_depth == 0) {
      std::size_t e = strip_block_element(search, p, out, script);
      if (e == npos) e = strip_block_element(search, p, out, style);
      if (e != npos) {
        i = e;
        continue;
      }
    }
    i = p + 1;
  }
  return std::move(out).finish();
}

}  // namespace vornet
