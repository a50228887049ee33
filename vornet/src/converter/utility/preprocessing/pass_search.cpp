#include "converter/utility/preprocessing/pass_search.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "converter/utility/preprocessing/tag_blocks.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "vornet/limits.h"

namespace vornet::preprocessing {

namespace {

bool ends_end_tag_name(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '>'; }
bool ends_start_tag_name(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

}  // namespace

std::size_t find_quote_end(std::string_view text, char quote, std::size_t from, std::size_t end) {
  // Long values (addresses, inline data) go to the library's byte search.
  constexpr std::size_t kShort = 64;
  const std::size_t short_end = std::min(end, from + kShort);
  const std::size_t hit = bytes::find_short(text, quote, from, short_end);
  return hit != npos ? hit : bytes::find(text, quote, short_end, end);
}

#if defined(VORNET_WIDE_SCANS)
namespace {

using blocks::lanes64;
using blocks::prefix_xor;

// find_tag_end 64 bytes a step while no single quote stands outside double
// quotes: which bytes lie inside double quotes follows from the XOR of the
// double quotes at and before them, so quoted values cost no step of their
// own. The '>' found; or npos with `i` and `quote` set where the plain
// search goes on: past a single quote that opens a value, or where fewer
// than 64 bytes remain.
__attribute__((target("avx2,pclmul"))) std::size_t find_tag_end_wide(const char* p, std::size_t end, std::size_t& i,
                                                              char& quote) {
  const __m256i gt = _mm256_set1_epi8('>'), dq = _mm256_set1_epi8('"'), sq = _mm256_set1_epi8('\'');
  std::uint64_t inside = 0;  // all ones while a double-quoted value runs on from the block before
  for (; i + 64 <= end; i += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const std::uint64_t quoted = prefix_xor(lanes64(_mm256_cmpeq_epi8(lo, dq), _mm256_cmpeq_epi8(hi, dq))) ^ inside;
    const std::uint64_t ends = lanes64(_mm256_cmpeq_epi8(lo, gt), _mm256_cmpeq_epi8(hi, gt)) & ~quoted;
    const std::uint64_t singles = lanes64(_mm256_cmpeq_epi8(lo, sq), _mm256_cmpeq_epi8(hi, sq)) & ~quoted;
    if (const std::uint64_t stops = ends | singles; stops != 0) {
      const auto at = static_cast<unsigned>(__builtin_ctzll(stops));
      if ((ends >> at) & 1) return i + at;
      i += at + 1;
      quote = '\'';
      return npos;
    }
    inside = (quoted >> 63) != 0 ? ~std::uint64_t{0} : 0;
  }
  quote = inside != 0 ? '"' : 0;
  return npos;
}

}  // namespace
#endif

std::size_t find_tag_end(std::string_view text, std::size_t from, std::size_t limit) {
  const std::size_t end = std::min(limit, text.size());
  const char* p = text.data();
  char quote = 0;  // the quote whose value the search is inside, or 0
  std::size_t i = from;
#if defined(VORNET_WIDE_SCANS)
  if (i + 64 <= end && blocks::available())
    if (const std::size_t gt = find_tag_end_wide(p, end, i, quote); gt != npos) return gt;
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time: the '>' and quote positions of a block are
  // taken in order from bit masks, so quoted values cost no new search.
  const __m128i gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
  for (; i + 16 <= end; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto m_gt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, gt)));
    const auto m_dq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, dq)));
    const auto m_sq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, sq)));
    for (unsigned any = m_gt | m_dq | m_sq; any != 0; any &= any - 1) {
      const unsigned bit = any & (~any + 1);
      if (quote == 0) {
        if (m_gt & bit) return i + static_cast<std::size_t>(__builtin_ctz(bit));
        quote = (m_dq & bit) ? '"' : '\'';
      } else if (((quote == '"') ? m_dq : m_sq) & bit) {
        quote = 0;
      }
    }
  }
#endif
  for (; i < end; ++i) {
    const char c = p[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '>') {
      return i;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
  return npos;
}

PassSearch::PassSearch(std::string_view text)
    : text_(text),
      walk_budget_(text.size() * limits::kPreprocessSearchBudgetFactor),
      end_budget_(text.size() * limits::kPreprocessSearchBudgetFactor) {}

std::size_t PassSearch::next_gt(std::size_t from) {
  if (gt_from_ != npos && from >= gt_from_ && from <= gt_at_) return gt_at_;
  gt_from_ = from;
  gt_at_ = bytes::find_near(text_, '>', from, text_.size());
  return gt_at_;
}

EndScan::EndScan(PassSearch& search, std::size_t from)
    : search_(search), from_(from), pos_(from), limit_(search.reach(from, Work::EndSearch)) {}

EndScan::~EndScan() { search_.charge(from_, pos_, Work::EndSearch); }

std::size_t EndScan::next_lt() {
  const std::size_t p = pos_ < limit_ ? bytes::find_near(search_.text(), '<', pos_, limit_) : npos;
  pos_ = p == npos ? std::max(pos_, limit_) : p + 1;
  return p;
}

void EndScan::read_past(std::size_t from) {
  search_.charge(from, limit_, Work::EndSearch);
  limit_ = std::max(pos_, search_.reach(pos_, Work::EndSearch));
}

std::size_t EndScan::tag_end(std::size_t from) {
  const std::size_t gt = find_tag_end(search_.text(), from, limit_);
  if (gt == npos) read_past(from);
  return gt;
}

std::size_t EndScan::find(std::string_view pattern, std::size_t from) {
  const std::size_t hit = from < limit_ ? search_.text().substr(0, limit_).find(pattern, from) : npos;
  if (hit == npos) read_past(from);
  return hit;
}

void EndScan::resume_at(std::size_t to) { pos_ = std::max(pos_, to); }

std::size_t close_tag_at(PassSearch& search, std::size_t p, std::string_view name) {
  const std::string_view text = search.text();
  if (p + 2 >= text.size() || text[p + 1] != '/') return npos;
  const std::size_t after = p + 2 + name.size();
  if (after >= text.size() || !ascii::matches_at(text, p + 2, name)) return npos;
  if (!ends_end_tag_name(static_cast<unsigned char>(text[after]))) return npos;
  const std::size_t gt = search.next_gt(after);
  return gt == npos ? npos : gt + 1;
}

CloseTagSearch::CloseTagSearch(PassSearch& search, std::string_view name)
    : search_(search), name_(name), escapable_(name == "script") {}

bool CloseTagSearch::answer_from_memo(std::size_t from) const {
  if (!memo_valid_ || from < memo_from_) return false;
  // A search from a position where the remembered one was in plain content
  // goes on exactly as it did.
  const bool plain_there = from <= left_plain_ || (plain_again_ != npos && from >= plain_again_);
  if (memo_.start != npos) return from <= memo_.start && plain_there;
  // Nothing found: the end tags it passed all lay in double-escaped content;
  // past the last of them there is no end tag at all.
  return plain_there || last_hidden_ == npos || from >= last_hidden_;
}

CloseTagSearch::Found CloseTagSearch::find(std::size_t from) {
  if (answer_from_memo(from)) return memo_;
  return scan(from);
}

CloseTagSearch::Found CloseTagSearch::scan(std::size_t from) {
  enum class State { Plain, Escaped, DoubleEscaped };
  const std::string_view text = search_.text();
  const std::size_t reach = search_.reach(from, Work::EndSearch);
  State state = State::Plain;
  std::size_t left_plain = npos, plain_again = from, last_hidden = npos;
  Found found{npos, npos};
  std::size_t i = from;
  std::size_t next_lt = from;  // the next '<' at or after i once i has passed from
  bool next_lt_known = false;
  while (i < reach) {
    if (!next_lt_known || (next_lt != npos && next_lt < i)) {
      next_lt = bytes::find_near(text, '<', i, reach);
      next_lt_known = true;
    }
    std::size_t p = next_lt;
    if (state != State::Plain) {
      // Dashes matter only in escaped content, where "-->" ends the escape.
      const std::size_t dash = bytes::find_near(text, '-', i, next_lt == npos ? reach : next_lt);
      if (dash != npos) p = dash;
    }
    if (p == npos) {
      i = reach;
      break;
    }
    if (text[p] == '-') {
      if (text.substr(p, 3) == "-->") {
        state = State::Plain;
        plain_again = p + 3;
        i = p + 3;
      } else {
        i = p + 1;
      }
      continue;
    }
    if (const std::size_t end = close_tag_at(search_, p, name_); end != npos) {
      if (state != State::DoubleEscaped) {
        found = {p, end};
        i = end;
        break;
      }
      state = State::Escaped;
      last_hidden = end;
      i = end;
      continue;
    }
    if (escapable_ && state == State::Plain && text.substr(p, 4) == "<!--") {
      state = State::Escaped;
      if (left_plain == npos) left_plain = p;
      plain_again = npos;
      i = p + 2;  // the dashes of "<!--" may begin "-->", as in "<!-->"
      continue;
    }
    if (escapable_ && state == State::Escaped && p + 7 < text.size() && ascii::matches_at(text, p + 1, "script") &&
        ends_start_tag_name(static_cast<unsigned char>(text[p + 7]))) {
      state = State::DoubleEscaped;
      i = p + 7;
      continue;
    }
    i = p + 1;
  }
  search_.charge(from, std::min(i, text.size()), Work::EndSearch);
  if (found.start == npos && reach < text.size()) {
    // Stopped by the budget, not by the end of the text: nothing to remember.
    memo_valid_ = false;
    return found;
  }
  memo_valid_ = true;
  memo_from_ = from;
  memo_ = found;
  left_plain_ = left_plain;
  plain_again_ = state == State::Plain ? plain_again : npos;
  last_hidden_ = last_hidden;
  return found;
}

}  // namespace vornet::preprocessing
