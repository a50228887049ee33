#include "converter/utility/preprocessing/preprocess_html.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "converter/utility/preprocessing/hidden_elements.h"
#include "converter/utility/preprocessing/in_place_builder.h"
#include "converter/utility/preprocessing/list_items.h"
#include "converter/utility/preprocessing/markup_cleanup.h"
#include "converter/utility/preprocessing/pass_search.h"
#include "converter/utility/preprocessing/script_style.h"
#include "memory/kept_buffers.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "text/tag_tests.h"

namespace vornet {

namespace {

using preprocessing::npos;
using preprocessing::PassSearch;
using preprocessing::Work;

bool ends_raw_start(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }
bool ends_tag_name(unsigned char c) { return ascii::is_html_space(c) || c == '/' || c == '>'; }

// Whether the '<' at i may start markup: an ASCII letter, '?', '!' then '-'
// or a letter, or '/' then a letter follows.
[[gnu::always_inline]] inline bool may_start_markup(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[i + 1]);
  if (ascii::is_letter(c) || c == '?') return true;
  if (c != '!' && c != '/') return false;
  if (i + 2 >= text.size()) return false;
  const auto d = static_cast<unsigned char>(text[i + 2]);
  return ascii::is_letter(d) || (c == '!' && d == '-');
}

// Whether the '<' at i starts an end tag whose name begins with a letter
// and not with "sv" (in any case): the last pass leaves such a tag as it is,
// inside svg or not.
bool plain_end_tag_at(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || text[i + 1] != '/') return false;
  const auto c = static_cast<unsigned char>(text[i + 2]);
  return ascii::is_letter(c) && ((c | 0x20) != 's' || i + 3 >= text.size() || (text[i + 3] | 0x20) != 'v');
}

// Which start tags the last pass may act on, told by the two bytes after
// '<': "<br/>", "<hr/>", "<img/>", script, style and svg tags start with
// "br", "hr", "im", "sc", "st" or "sv", and a void name with capitals with
// the first two letters of a void name; a name whose first byte is no
// lower-case letter may hold capitals anywhere. Any other start tag is left
// as it is. The pair is looked up as first-byte classes (kFirstBytes) ANDed
// with second-byte classes (kSecondBytes, the byte in lower case), one bit
// per second letter; kAnyPair stands for first bytes that act on every tag.
constexpr std::uint16_t kAnyPair = 0x8000;
constexpr std::string_view kActedPairs[] = {"ar", "ba", "br", "co", "em", "hr", "im", "in", "li",
                                            "me", "pa", "so", "tr", "wb", "sc", "st", "sv"};
constexpr std::string_view kSecondLetters = "raomniebctv";

constexpr std::array<std::uint16_t, 256> kFirstBytes = [] {
  std::array<std::uint16_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = c >= 'a' && c <= 'z' ? 0 : 0xFFFF;
  for (std::string_view pair : kActedPairs)
    t[static_cast<unsigned char>(pair[0])] |= std::uint16_t(1u << kSecondLetters.find(pair[1]));
  return t;
}();

constexpr std::array<std::uint16_t, 256> kSecondBytes = [] {
  std::array<std::uint16_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    t[c] = kAnyPair;
    if (const std::size_t bit = kSecondLetters.find(static_cast<char>(c | 0x20)); bit != std::string_view::npos)
      t[c] |= std::uint16_t(1u << bit);
  }
  return t;
}();

// Whether the last pass may act on the start tag whose '<' is followed by
// c1 and c2.
inline bool acted_start(unsigned char c1, unsigned char c2) { return (kFirstBytes[c1] & kSecondBytes[c2]) != 0; }

// For first bytes with one pair above that only a void name with capitals
// is acted on for: the third letter of that name ("<li" is acted on only
// as "link", "<tr" only as "track"); 0 for the others.
constexpr std::array<char, 256> kCapitalOnlyThird = [] {
  std::array<char, 256> t{};
  for (std::string_view name : {"area", "col", "embed", "link", "meta", "param", "track", "wbr"})
    t[static_cast<unsigned char>(name[0])] = name[2];
  return t;
}();

// acted_start with the byte after the pair, c3.
inline bool acted_start(unsigned char c1, unsigned char c2, unsigned char c3) {
  if (!acted_start(c1, c2)) return false;
  const char third = kCapitalOnlyThird[c1];
  return third == 0 || third == static_cast<char>(c3 | 0x20);
}

#if defined(VORNET_WIDE_SCANS)
// next_visit 32 bytes a step, passing over the start tags it leaves as they
// are as well (see acted_start): the first match, or npos with `from` left
// where fewer than 35 bytes remain.
__attribute__((target("avx2"))) std::size_t next_visit_wide(const unsigned char* p, std::size_t n, std::size_t& from) {
  const __m256i lt = _mm256_set1_epi8('<'), slash = _mm256_set1_epi8('/'), case_bit = _mm256_set1_epi8(0x20),
                s = _mm256_set1_epi8('s'), v = _mm256_set1_epi8('v');
  // The '<' lanes of the 32 bytes at `at` that are no plain end tag.
  const auto visits = [&](std::size_t at, __m256i c0_lt) __attribute__((target("avx2"))) {
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
    const __m256i lower2 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 2)), case_bit);
    const __m256i lower3 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 3)), case_bit);
    const __m256i letter2 = bytes::letter_lanes_wide(lower2);
    const __m256i sv = _mm256_and_si256(_mm256_cmpeq_epi8(lower2, s), _mm256_cmpeq_epi8(lower3, v));
    const __m256i plain_end = _mm256_and_si256(_mm256_cmpeq_epi8(c1, slash), _mm256_andnot_si256(sv, letter2));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(plain_end, c0_lt)));
  };
  // The lanes' pair tests are gathered into a mask without a branch each.
  const auto acted_in = [&](std::size_t at, std::uint64_t mask) {
    std::uint64_t acted = 0;
    for (; mask != 0; mask &= mask - 1) {
      const auto lane = static_cast<unsigned>(__builtin_ctzll(mask));
      acted |= std::uint64_t{acted_start(p[at + lane + 1], p[at + lane + 2], p[at + lane + 3])} << lane;
    }
    return acted;
  };
  // Two vectors a step: most steps hold no '<' at all, told by one test.
  for (; from + 67 <= n; from += 64) {
    const __m256i lo = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from)), lt);
    const __m256i hi = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from + 32)), lt);
    const __m256i any = _mm256_or_si256(lo, hi);
    if (_mm256_testz_si256(any, any)) continue;
    const std::uint64_t mask = std::uint64_t{visits(from, lo)} | std::uint64_t{visits(from + 32, hi)} << 32;
    if (const std::uint64_t acted = acted_in(from, mask); acted != 0)
      return from + static_cast<std::size_t>(__builtin_ctzll(acted));
  }
  for (; from + 35 <= n; from += 32) {
    const __m256i c0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from)), lt);
    if (const std::uint64_t acted = acted_in(from, visits(from, c0)); acted != 0)
      return from + static_cast<std::size_t>(__builtin_ctzll(acted));
  }
  return npos;
}
#endif

// The next '<' at or after `from` that the last pass may act on: every one
// but the plain end tags, half of a page's tags.
[[gnu::always_inline]] inline std::size_t next_visit(std::string_view text, std::size_t from) {
#if defined(VORNET_WIDE_SCANS)
  if (bytes::wide_scans())
    if (const std::size_t hit = next_visit_wide(reinterpret_cast<const unsigned char*>(text.data()), text.size(), from);
        hit != npos)
      return hit;
#endif
  for (std::size_t i = bytes::find_near(text, '<', from); i != npos; i = bytes::find_near(text, '<', i + 1))
    if (!plain_end_tag_at(text, i)) return i;
  return npos;
}

// The end of the element N whose content starts at `from`, counting nested
// start tags of the same name: the position after the matching end tag, or
// npos.
std::size_t find_raw_element_end(PassSearch& search, std::size_t from, std::string_view name) {
  const std::string_view text = search.text();
  preprocessing::EndScan scan(search, from);
  std::size_t depth = 1;
  for (std::size_t p = scan.next_lt(); p != npos; p = scan.next_lt()) {
    const bool end_tag = p + 1 < text.size() && text[p + 1] == '/';
    const std::size_t name_at = p + (end_tag ? 2 : 1);
    const std::size_t after = name_at + name.size();
    if (after >= text.size() || !ascii::matches_at(text, name_at, name) ||
        !ends_raw_start(static_cast<unsigned char>(text[after])))
      continue;
    const std::size_t gt = scan.tag_end(after);
    if (gt == npos) continue;
    scan.resume_at(gt + 1);
    if (!end_tag) ++depth;
    else if (--depth == 0) return gt + 1;
  }
  return npos;
}

// Replaces a script or style element's contents by nothing: the start tag at
// i (through `gt`) is kept and followed by "</N>"; without a matching end
// tag the inserted end tag follows the start tag and the rest stays.
// Returns where the walk goes on.
template <class Builder>
std::size_t empty_raw_element(PassSearch& search, Builder& out, std::size_t gt, std::string_view name) {
  const std::string_view text = search.text();
  std::string end_tag = "</";
  end_tag.append(name).push_back('>');
  const std::size_t end = find_raw_element_end(search, gt + 1, name);
  if (end == npos) {
    out.insert(gt + 1, end_tag);
    return gt + 1;
  }
  if (text.substr(gt + 1, end - (gt + 1)) != end_tag) out.replace(gt + 1, end, end_tag);
  return end;
}

// The lower-cased void element name at i + 1 when the tag's name has a
// capital and is void; empty otherwise. Void names are at most 6 bytes, so
// no more is read.
[[gnu::always_inline]] inline std::string_view void_name_with_capitals(std::string_view text, std::size_t i, char (&lowered)[6]) {
  std::size_t len = 0;
  bool capital = false;
  while (i + 1 + len < text.size() && !ends_tag_name(static_cast<unsigned char>(text[i + 1 + len]))) {
    if (len == 6) return {};
    const char c = text[i + 1 + len];
    capital = capital || ascii::is_upper(static_cast<unsigned char>(c));
    lowered[len++] = ascii::to_lower(c);
  }
  const std::string_view name(lowered, len);
  return capital && is_void_element(name) ? name : std::string_view{};
}

// The last pass's walk over `text`, its edits made through `out` (a
// CowBuilder or an InPlaceBuilder over the same text): every read lies at
// or after the walk's position, and every edit ends before the next.
template <class Builder>
void preprocess_walk(std::string_view text, Builder& out) {
  const std::size_t n = text.size();
  PassSearch search(text);
  std::uint32_t svg_depth = 0;
  std::size_t i = 0;
  while (i < n) {
    i = next_visit(text, i);
    if (i == npos) break;
    // Every rule below needs a given byte after '<': reading it first
    // settles most tags with one test.
    const char c1 = i + 1 < n ? text[i + 1] : '\0';
    const std::string_view rest = text.substr(i);
    if (c1 == '!' && rest.starts_with("<!---->")) {
      out.replace(i, i + 7, "<!-- -->");
      i += 7;
      continue;
    }
    if ((c1 == 'b' || c1 == 'h') && (rest.starts_with("<br/>") || rest.starts_with("<hr/>"))) {
      out.replace(i, i + 5, c1 == 'b' ? "<br>" : "<hr>");
      i += 5;
      continue;
    }
    if (c1 == 'i' && rest.starts_with("<img/>")) {
      out.replace(i, i + 6, "<img>");
      i += 6;
      continue;
    }
    // Only "<s", "<S", "</s" and "</S" can start an svg, script or style tag.
    const bool s_tag = (c1 | 0x20) == 's';
    const bool may_be_svg = s_tag || (c1 == '/' && i + 2 < n && (text[i + 2] | 0x20) == 's');
    if (const std::size_t e = may_be_svg ? preprocessing::track_svg_tag(search, i, svg_depth) : npos; e != npos) {
      i = e;
      continue;
    }
    if (svg_depth == 0 && i + 1 < n) {
      const auto c = static_cast<unsigned char>(c1);
      if (ascii::is_letter(c)) {
        char lowered[6];
        if (const std::string_view name = void_name_with_capitals(text, i, lowered); !name.empty()) {
          out.replace(i + 1, i + 1 + name.size(), name);
          i += 1 + name.size();
          continue;
        }
        if (s_tag) {
          bool json_ld = false;
          if (i + 7 < n && ascii::matches_at(text, i, "<script") &&
              ends_raw_start(static_cast<unsigned char>(text[i + 7]))) {
            const std::size_t gt = search.tag_end(i + 7, Work::Walk);
            if (gt != npos) {
              json_ld = is_json_ld_script_tag(text.substr(i, gt + 1 - i));
              if (!json_ld) {
                i = empty_raw_element(search, out, gt, "script");
                continue;
              }
            }
          }
          if (!json_ld && i + 6 < n && ascii::matches_at(text, i, "<style") &&
              ends_raw_start(static_cast<unsigned char>(text[i + 6]))) {
            const std::size_t gt = search.tag_end(i + 6, Work::Walk);
            if (gt != npos) {
              i = empty_raw_element(search, out, gt, "style");
              continue;
            }
          }
        }
        // A letter after '<' may start markup.
        ++i;
        continue;
      }
      if (c == '!') {
        std::size_t j = i + 2;
        while (j < n && ascii::is_html_space(static_cast<unsigned char>(text[j]))) ++j;
        if (j + 7 < n && ascii::matches_at(text, j, "doctype")) {
          const std::size_t gt = search.tag_end(j + 7, Work::Walk);
          if (gt != npos) {
            out.remove(i, gt + 1);
            i = gt + 1;
            continue;
          }
        }
      }
    }
    if (!may_start_markup(text, i)) out.replace(i, i + 1, "&lt;");
    ++i;
  }
}

}  // namespace

CowText preprocess_html(std::string_view text) {
  if (text.empty() || bytes::find(text, '<', 0) == npos) return CowText::borrowed(text);
  CowBuilder out(text);
  preprocess_walk(text, out);
  return std::move(out).finish();
}

bool preprocess_html_in_place(std::string& text) {
  if (text.empty() || bytes::find(text, '<', 0) == npos) return false;
  preprocessing::InPlaceBuilder out(text);
  preprocess_walk(std::string_view(text), out);
  return std::move(out).finish();
}

namespace {

// Runs one pass on the current text; a pass that changed nothing leaves
// the current text (and its buffer) as it is. A replaced text's buffer
// becomes the spare the next changing pass builds in. True when it changed.
bool apply(CowText& current, std::string& spare, CowText (*pass)(std::string_view)) {
  CowText next = pass(current.view());
  if (next.is_borrowed()) return false;
  if (!current.is_borrowed()) {
    spare = std::move(current).into_string();
  } else if (spare.capacity() < kept::kMinKeptBytes) {
    spare = kept::take_string();
  }
  current = std::move(next);
  return true;
}

// As apply, for a pass that can also edit a text the chain owns in its own
// buffer: the input the pass would read is then no longer needed, so the
// result takes its place instead of being written to the spare.
bool apply(CowText& current, std::string& spare, CowText (*pass)(std::string_view),
           bool (*pass_in_place)(std::string&)) {
  if (current.is_borrowed()) return apply(current, spare, pass);
  return pass_in_place(current.to_mut());
}

// The comment-delimiter and broken-end-tag passes, which change few pages:
// one read of the text tells which of them can change it.
void apply_delimiter_passes(CowText& current, std::string& spare) {
  const DelimiterWork work = find_delimiter_work(current.view());
  const bool changed = work.comments && apply(current, spare, normalize_comment_delimiters);
  // A changed text is not the one read: the pass reads it itself.
  if (work.end_tags || changed) apply(current, spare, join_broken_end_tags);
}

}  // namespace

CowText run_preprocessing_chain(std::string_view text) {
  CowText current = CowText::borrowed(text);
  // The first changing pass builds in a buffer kept from an earlier
  // conversion of this thread; the last spare goes back there.
  std::string spare = kept::take_string();
  const SpareBufferScope lend(spare);
  for (auto* pass : {strip_script_style, strip_bogus_markup}) apply(current, spare, pass);
  apply(current, spare, remove_hidden_elements, remove_hidden_elements_in_place);
  apply_delimiter_passes(current, spare);
  apply(current, spare, close_open_list_items);
  apply(current, spare, preprocess_html, preprocess_html_in_place);
  kept::release_string(std::move(spare));
  return current;
}

CowText run_repair_preprocessing_chain(std::string_view text) {
  CowText current = CowText::borrowed(text);
  std::string spare = kept::take_string();
  const SpareBufferScope lend(spare);
  apply(current, spare, strip_script_style);
  apply(current, spare, remove_hidden_elements, remove_hidden_elements_in_place);
  apply_delimiter_passes(current, spare);
  apply(current, spare, preprocess_html, preprocess_html_in_place);
  kept::release_string(std::move(spare));
  return current;
}

}  // namespace vornet
