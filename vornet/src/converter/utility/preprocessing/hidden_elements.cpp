#include "converter/utility/preprocessing/hidden_elements.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "converter/utility/preprocessing/hidden_tests.h"
#include "converter/utility/preprocessing/in_place_builder.h"
#include "converter/utility/preprocessing/script_style.h"
#include "converter/utility/preprocessing/tag_blocks.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "vornet/limits.h"

namespace vornet {

namespace preprocessing {

namespace {

// How far the next marker word must lie for the walk to go a block at a
// time.
constexpr std::size_t kBlockWalkDistance = 128;

bool ends_element_name(unsigned char c) { return ascii::is_html_space(c) || c == '/' || c == '>'; }
bool ends_nested_name(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

// Whether `name` followed by a nested-name delimiter stands at `pos`.
bool name_at(std::string_view text, std::size_t pos, std::string_view name) {
  return ascii::iequals_at(text, pos, name) && pos + name.size() < text.size() &&
         ends_nested_name(static_cast<unsigned char>(text[pos + name.size()]));
}

// Whether a nested start tag inside [from, to) declares a non-zero font size.
bool content_declares_font_size(PassSearch& search, std::size_t from, std::size_t to) {
  const std::string_view text = search.text();
  std::size_t i = from;
  while (i < to) {
    const std::size_t p = bytes::find_near(text, '<', i, to);
    if (p == npos) break;
    search.charge(i, p + 1, Work::EndSearch);
    i = p + 1;
    if (search.spent(Work::EndSearch)) return false;
    if (p + 1 >= to || !ascii::is_letter(static_cast<unsigned char>(text[p + 1]))) continue;
    const std::size_t gt = search.tag_end(p + 1, Work::EndSearch, to);
    if (gt == npos) continue;
    const auto style = find_style_attribute(text.substr(p, gt + 1 - p));
    if (style && parse_inline_style_visibility(*style).font_size == FontSizeState::NonZero) return true;
  }
  return false;
}

// The next place at or after a position where a word of the tag tests
// ("style" or "hidden", in any case) starts where the attribute reader could
// take it for a name. The scan looks for the rare letter pairs "yl" and "dd"
// sixteen bytes at a time; tags are visited in order, so one forward scan
// serves the whole pass, and a tag that ends before the next such word holds
// no marker and is not walked.
class MarkerCursor {
 public:
  explicit MarkerCursor(std::string_view text) : text_(text) {}

  std::size_t next(std::size_t from) {
    if (from <= hit_ && from >= searched_from_) return hit_;
    searched_from_ = from;
    return hit_ = scan(from);
  }

 private:
  // Whether a word starts at i - 2, given the pair found at i, and stands as
  // an attribute name may: after white space, '/' or a quote, before white
  // space, '/', '=' or '>'. Words in values and longer names (a class
  // "hidden", "aria-hidden", "stylesheet", "overflow:hidden") mark no tag,
  // and a page full of them is not walked tag by tag to its end.
  bool word_at(std::size_t i) const {
    const bool style = (text_[i] | 0x20) == 'y';
    const std::size_t start = i - 2, end = start + (style ? 5 : 6);
    if (start == 0 || end >= text_.size() || !ascii::matches_at(text_, start, style ? "style" : "hidden")) return false;
    const auto before = static_cast<unsigned char>(text_[start - 1]), after = static_cast<unsigned char>(text_[end]);
    return (ascii::is_html_space(before) || before == '/' || before == '"' || before == '\'') &&
           (ascii::is_html_space(after) || after == '/' || after == '=' || after == '>');
  }

#if defined(VORNET_WIDE_SCANS)
  // scan's vector step 32 bytes at a time: the word found, or npos with `i`
  // left where fewer than 33 bytes remain.
  __attribute__((target("avx2"))) std::size_t scan_wide(std::size_t& i) const {
    const char* p = text_.data();
    const std::size_t n = text_.size();
    const __m256i case_bit = _mm256_set1_epi8(0x20);
    const __m256i y = _mm256_set1_epi8('y'), l = _mm256_set1_epi8('l'), d = _mm256_set1_epi8('d');
    const auto pairs = [&](std::size_t at) __attribute__((target("avx2"))) {
      const __m256i c0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)), case_bit);
      const __m256i c1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1)), case_bit);
      return _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(c0, y), _mm256_cmpeq_epi8(c1, l)),
                             _mm256_and_si256(_mm256_cmpeq_epi8(c0, d), _mm256_cmpeq_epi8(c1, d)));
    };
    // Two vectors a step, tested together: most steps hold no pair.
    for (; i + 65 <= n; i += 64) {
      const __m256i lo = pairs(i), hi = pairs(i + 32);
      const __m256i any = _mm256_or_si256(lo, hi);
      if (_mm256_testz_si256(any, any)) continue;
      for (auto mask = blocks::lanes64(lo, hi); mask != 0; mask &= mask - 1) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
        if (word_at(at)) return at - 2;
      }
    }
    for (; i + 33 <= n; i += 32) {
      for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(pairs(i))); mask != 0; mask &= mask - 1) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (word_at(at)) return at - 2;
      }
    }
    return npos;
  }
#endif

  [[gnu::always_inline]] std::size_t scan(std::size_t from) const {
    const char* p = text_.data();
    const std::size_t n = text_.size();
    std::size_t i = from + 2;
#if defined(VORNET_WIDE_SCANS)
    if (bytes::wide_scans())
      if (const std::size_t word = scan_wide(i); word != npos) return word;
#endif
#if defined(__SSE2__)
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i y = _mm_set1_epi8('y'), l = _mm_set1_epi8('l'), d = _mm_set1_epi8('d');
    for (; i + 17 <= n; i += 16) {
      const __m128i c0 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), case_bit);
      const __m128i c1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), case_bit);
      const __m128i yl = _mm_and_si128(_mm_cmpeq_epi8(c0, y), _mm_cmpeq_epi8(c1, l));
      const __m128i dd = _mm_and_si128(_mm_cmpeq_epi8(c0, d), _mm_cmpeq_epi8(c1, d));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(yl, dd))); mask != 0; mask &= mask - 1) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (word_at(at)) return at - 2;
      }
    }
#endif
    for (; i + 1 < n; ++i) {
      const char c0 = static_cast<char>(p[i] | 0x20), c1 = static_cast<char>(p[i + 1] | 0x20);
      if (((c0 == 'y' && c1 == 'l') || (c0 == 'd' && c1 == 'd')) && word_at(i)) return i - 2;
    }
    return npos;
  }

  std::string_view text_;
  std::size_t searched_from_ = npos;
  std::size_t hit_ = 0;
};

#if defined(VORNET_WIDE_SCANS)
// The first '<' at or after `from` followed by an ASCII letter, 32 bytes a
// step; npos with `from` left where fewer than 33 bytes remain.
__attribute__((target("avx2"))) std::size_t next_start_tag_wide(const unsigned char* p, std::size_t n, std::size_t& from) {
  const __m256i lt = _mm256_set1_epi8('<'), case_bit = _mm256_set1_epi8(0x20);
  for (; from + 33 <= n; from += 32) {
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from));
    const __m256i lower1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + from + 1)), case_bit);
    const __m256i letter1 = bytes::letter_lanes_wide(lower1);
    if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(c0, lt), letter1))))
      return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return npos;
}
#endif

// The first '<' at or after `from` followed by an ASCII letter: only such a
// tag can be hidden; npos when none.
[[gnu::always_inline]] inline std::size_t next_start_tag(std::string_view text, std::size_t from) {
#if defined(VORNET_WIDE_SCANS)
  if (bytes::wide_scans())
    if (const std::size_t hit = next_start_tag_wide(reinterpret_cast<const unsigned char*>(text.data()), text.size(), from);
        hit != npos)
      return hit;
#endif
  for (std::size_t p = bytes::find_near(text, '<', from); p != npos; p = bytes::find_near(text, '<', p + 1)) {
    if (p + 1 >= text.size()) return npos;
    if (ascii::is_letter(static_cast<unsigned char>(text[p + 1]))) return p;
  }
  return npos;
}

#if defined(VORNET_WIDE_SCANS)
// The walk from the start tag at k while the next marker word lies at
// `word`: a start tag that ends before the word hides nothing, and the walk
// would only find its end, charge the search and go on one byte past its
// '<'. Such tags are settled here 64 bytes at a time, as long as the walk
// budget lets a search reach the end of the text (so that each end found is
// the one tag_end finds, and is charged as it charges). Returns where the
// walk goes on: the first start tag it must look at itself (a tag holding
// the word or a single-quoted value, one whose end lies past the blocks or
// that holds start tags of its own), or a position before which every start
// tag is settled.
__attribute__((target("avx2,pclmul"))) std::size_t pass_unmarked_tags(PassSearch& search, std::size_t k,
                                                                      std::size_t word) {
  const std::string_view text = search.text();
  const std::size_t n = text.size();
  const auto settle = [&](std::size_t tag, std::size_t gt) {
    if (search.reach(tag + 1, Work::Walk) != n) return false;
    search.charge(tag + 1, gt + 1, Work::Walk);
    return true;
  };
  std::size_t open = npos;  // a tag whose end lies past the blocks read so far
  bool in_value = false;
  std::size_t base = k;
  for (; base + 65 <= n; base += 64) {
    if (base >= word) return open != npos ? open : word;
    std::uint64_t starts = blocks::start_bits(text.data() + base);
    if (word - base < 64) starts &= (std::uint64_t{1} << (word - base)) - 1;
    // A block with no tag of its own and none running on says nothing.
    if (starts == 0 && open == npos) continue;
    const blocks::TagBlock b = blocks::load(text.data() + base, starts);
    unsigned from = 0;
    if (open != npos) {
      const int end = blocks::tag_end_bit(b, 0, in_value);
      // Start tags inside the open tag are visited after it: the walk's own.
      if (end == blocks::kRunsOn) {
        if (starts != 0) return open;
        continue;
      }
      if (end == blocks::kSingleQuote || base + static_cast<unsigned>(end) >= word ||
          (starts & ((std::uint64_t{2} << end) - 1)) != 0 || !settle(open, base + static_cast<unsigned>(end)))
        return open;
      open = npos;
      from = static_cast<unsigned>(end) + 1;
    }
    for (std::uint64_t rest = from >= 64 ? 0 : starts & (~std::uint64_t{0} << from); rest != 0; rest &= rest - 1) {
      const auto bit = static_cast<unsigned>(__builtin_ctzll(rest));
      const std::size_t tag = base + bit;
      bool quoted = false;
      const int end = blocks::tag_end_bit(b, bit + 1, quoted);
      if (end == blocks::kRunsOn) {
        if ((rest & (rest - 1)) != 0) return tag;
        open = tag;
        in_value = quoted;
        break;
      }
      if (end == blocks::kSingleQuote || base + static_cast<unsigned>(end) >= word ||
          !settle(tag, base + static_cast<unsigned>(end)))
        return tag;
    }
  }
  // Too few bytes left for a block: the walk reads the rest itself.
  return open != npos ? open : std::min(base, word);
}
#endif

}  // namespace

std::size_t find_element_end(PassSearch& search, CloseTagSearch& script_end, CloseTagSearch& style_end,
                             std::size_t start, std::size_t after) {
  const std::string_view text = search.text();
  const std::size_t n = text.size();
  std::size_t name_end = start + 1;
  while (name_end < n && !ends_element_name(static_cast<unsigned char>(text[name_end]))) ++name_end;
  const std::string_view name = text.substr(start + 1, name_end - (start + 1));
  if (is_self_closing_tag(text.substr(start, after - start), name) || name.empty() || after >= n) return after;

  EndScan scan(search, after);
  std::size_t depth = 1;
  for (std::size_t p = scan.next_lt(); p != npos; p = scan.next_lt()) {
    if (p - after >= limits::kHiddenElementEndSearchBytes) return after;
    if (text.compare(p, 4, "<!--") == 0 || text.compare(p, 9, "<![CDATA[") == 0) {
      const bool comment = text[p + 2] == '-';
      const std::size_t close = scan.find(comment ? "-->" : "]]>", p + (comment ? 4 : 9));
      if (close == npos) return after;
      scan.resume_at(close + 3);
      continue;
    }
    CloseTagSearch* raw = nullptr;
    std::size_t raw_len = 0;
    if (ascii::matches_at(text, p, "<script")) raw = &script_end, raw_len = 7;
    else if (ascii::matches_at(text, p, "<style")) raw = &style_end, raw_len = 6;
    if (raw && (p + raw_len == n || ends_nested_name(static_cast<unsigned char>(text[p + raw_len])))) {
      const std::size_t gt = scan.tag_end(p + raw_len);
      if (gt == npos) continue;
      const std::size_t close = find_close_tag(*raw, gt + 1);
      if (close == npos) return after;
      scan.resume_at(close);
      continue;
    }
    if (p + 1 == n) return after;
    if (text[p + 1] == '/' && name_at(text, p + 2, name)) {
      const std::size_t gt = scan.tag_end(p + 2 + name.size());
      if (gt == npos) continue;
      if (depth == 1) return gt + 1;
      --depth;
      scan.resume_at(gt + 1);
      continue;
    }
    if (name_at(text, p + 1, name)) {
      const std::size_t gt = scan.tag_end(p + 1 + name.size());
      if (gt == npos) continue;
      if (!is_self_closing_tag(text.substr(p, gt + 1 - p), name)) ++depth;
      scan.resume_at(gt + 1);
      continue;
    }
    const auto c1 = static_cast<unsigned char>(text[p + 1]);
    const bool other_tag = ascii::is_letter(c1) || ((c1 == '!' || c1 == '/') && p + 2 < n &&
                                                    ascii::is_letter(static_cast<unsigned char>(text[p + 2])));
    if (other_tag) {
      const std::size_t gt = scan.tag_end(p + 1);
      if (gt != npos) scan.resume_at(gt + 1);
    }
  }
  return after;
}

}  // namespace preprocessing

using namespace preprocessing;

bool is_self_closing_tag(std::string_view tag, std::string_view name) {
  return tag.ends_with("/>") || ascii::iequals(name, "br") || ascii::iequals(name, "hr") ||
         ascii::iequals(name, "img") || ascii::iequals(name, "input");
}

namespace {

// The pass's walk over `text`, its edits made through `out` (a CowBuilder
// or an InPlaceBuilder over the same text).
template <class Builder>
void remove_hidden_walk(std::string_view text, Builder& out) {
  PassSearch search(text);
  CloseTagSearch script_end(search, "script"), style_end(search, "style");
  MarkerCursor marker_word(text);
  std::size_t k = 0;
  while (true) {
    const std::size_t p = next_start_tag(text, k);
    if (p == npos) break;
    k = p + 1;
    // With no marker word left, no later tag can be hidden: the rest of the
    // walk would only find tag ends.
    const std::size_t word = marker_word.next(p);
    if (word == npos) break;
#if defined(VORNET_WIDE_SCANS)
    // Tags far before the word are passed over a block at a time.
    if (word - p >= kBlockWalkDistance && blocks::available())
      if (const std::size_t resume = pass_unmarked_tags(search, p, word); resume != p) {
        k = resume;
        continue;
      }
#endif
    const std::size_t gt = search.tag_end(p + 1, Work::Walk);
    if (gt == npos || word > gt) continue;
    const std::string_view tag = text.substr(p, gt + 1 - p);
    std::size_t end = npos;
    const HiddenMarkers markers = find_hidden_markers(tag);
    if (!markers.hidden_attribute) {
      if (!markers.style) continue;
      const InlineStyleVisibility v = parse_inline_style_visibility(*markers.style);
      if (!v.display_none && !v.visibility_hidden) {
        if (v.font_size != FontSizeState::Zero) continue;
        // Zero-sized text stays when a nested tag sets a size of its own.
        end = find_element_end(search, script_end, style_end, p, gt + 1);
        if (content_declares_font_size(search, gt + 1, end)) continue;
      }
    }
    if (end == npos) end = find_element_end(search, script_end, style_end, p, gt + 1);
    // Every later read lies at or after `end`.
    out.remove(p, end);
    k = end;
  }
}

}  // namespace

CowText remove_hidden_elements(std::string_view text) {
  if (text.empty() || bytes::find(text, '<', 0) == npos) return CowText::borrowed(text);
  CowBuilder out(text);
  remove_hidden_walk(text, out);
  return std::move(out).finish();
}

bool remove_hidden_elements_in_place(std::string& text) {
  if (text.empty() || bytes::find(text, '<', 0) == npos) return false;
  InPlaceBuilder out(text);
  remove_hidden_walk(std::string_view(text), out);
  return std::move(out).finish();
}

}  // namespace vornet
