#include "formats/rtf/lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dovrel::rtf {
namespace {

using lexer_detail::has;
using lexer_detail::kDigit;
using lexer_detail::kLetter;
using lexer_detail::kSkip;
using lexer_detail::kStop;

// The first backslash or brace at or after `from`, or the end: everything
// before it is plain text and skipped line ends.
std::size_t next_markup(std::string_view input, std::size_t from) {
  const auto* d = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t p = from;
#if defined(__SSE2__)
  for (; input.size() - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i braces = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), braces);
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0)
      return p + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (p < input.size() && d[p] != '\\' && d[p] != '{' && d[p] != '}') ++p;
  return p;
}

}  // namespace

std::string_view RtfLexer::take_nonempty_text_run(bool& printable) {
  const std::size_t start = pos_;
  std::size_t p = pos_;
  const auto* d = reinterpret_cast<const unsigned char*>(data_);
#if defined(__SSE2__)
  // Text between control words is usually longer than a few bytes: sixteen
  // bytes are checked at once for the six that end a run, and for bytes
  // outside 0x20..0x7E.
  unsigned unprintable = 0;
  while (size_ - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('{'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('}')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const __m128i good =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)));
    const unsigned bad = ~static_cast<unsigned>(_mm_movemask_epi8(good)) & 0xFFFFu;
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
      unprintable |= bad & ((1u << at) - 1);
      if (unprintable != 0) printable = false;
      pos_ = p + at;
      return std::string_view(data_ + start, pos_ - start);
    }
    unprintable |= bad;
    p += 16;
  }
  if (unprintable != 0) printable = false;
#endif
  for (; p < size_ && !has(d[p], kStop); ++p)
    if (d[p] - 0x20u >= 0x5Fu) printable = false;
  pos_ = p;
  return std::string_view(data_ + start, p - start);
}

namespace {

// Occurrences of a short needle, found by skipping (std::string_view::find
// stops at every byte equal to the needle's first, here every backslash).
class NeedleSearch {
 public:
  NeedleSearch(std::string_view input, std::string_view needle)
      : input_(input), needle_(needle), searcher_(needle_.begin(), needle_.end()) {}
  NeedleSearch(const NeedleSearch&) = delete;
  NeedleSearch& operator=(const NeedleSearch&) = delete;
  // The first occurrence at or after `from` that starts before `before`,
  // or npos.
  std::size_t find(std::size_t from, std::size_t before = std::string_view::npos) const {
    const std::size_t stop = before >= input_.size() - std::min(input_.size(), needle_.size() - 1)
                                 ? input_.size()
                                 : before + needle_.size() - 1;
    if (from >= stop) return std::string_view::npos;
    const auto last = input_.begin() + static_cast<std::ptrdiff_t>(stop);
    const auto it = std::search(input_.begin() + static_cast<std::ptrdiff_t>(from), last, searcher_);
    return it == last ? std::string_view::npos : static_cast<std::size_t>(it - input_.begin());
  }

 private:
  std::string_view input_;
  std::string needle_;
  std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher_;
};

// Where \bin data lies: the lexer hands those bytes out whole, so no brace
// or backslash among them is markup. Found on first need, in input order.
class BinaryRanges {
 public:
  explicit BinaryRanges(std::string_view input) : input_(input), bin_(input, "\\bin") {}

  // The end of the data of the last \bin at or before `pos` (0 when none),
  // or npos when `pos` lies inside such data. Positions are asked in
  // increasing order.
  std::size_t data_end_before(std::size_t pos) {
    find_before(pos);
    while (next_ < ranges_.size() && ranges_[next_].second <= pos) ++next_;
    if (next_ < ranges_.size() && ranges_[next_].first <= pos) return std::string_view::npos;
    return next_ == 0 ? 0 : ranges_[next_ - 1].second;
  }

 private:
  // Every \bin that starts before `pos` is known afterwards.
  void find_before(std::size_t pos) {
    while (search_ < pos) {
      const std::size_t hit = bin_.find(search_, pos);
      if (hit == std::string_view::npos) {
        search_ = pos;
        return;
      }
      search_ = hit + 1;
      const std::size_t floor = ranges_.empty() ? 0 : ranges_.back().second;
      if (hit < floor || !starts_token(input_, hit, floor)) continue;
      RtfLexer lexer(input_);
      lexer.seek(hit);
      const auto token = lexer.next_token();
      if (!token || token->kind != RtfToken::Kind::Binary) continue;
      search_ = lexer.position();
      if (token->name.empty()) continue;
      const auto begin = static_cast<std::size_t>(token->name.data() - input_.data());
      ranges_.emplace_back(begin, begin + token->name.size());
    }
  }

  std::string_view input_;
  NeedleSearch bin_;
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
  std::size_t search_ = 0;  // where the next \bin may start
  std::size_t next_ = 0;    // the first range not wholly before the last position asked

 public:
  // Whether the byte at `pos` starts a token, given that none of the bytes
  // from `floor` on is \bin data: a backslash before it (back to `floor`)
  // escapes it unless it is itself escaped. Nothing but a backslash or \bin
  // data can swallow a backslash or a brace.
  static bool starts_token(std::string_view input, std::size_t pos, std::size_t floor) {
    std::size_t k = pos;
    while (k > floor && input[k - 1] == '\\') --k;
    return (pos - k) % 2 == 0;
  }
};

// Every "{" of the input in order. Braces come every few dozen bytes, too
// close for a search call each: sixty-four bytes are looked at a step and
// their braces handed out from the mask.
class OpenBraces {
 public:
  explicit OpenBraces(std::string_view input) : input_(input) {}

  // The next "{" after the last one handed out, or npos.
  std::size_t next() {
    while (mask_ == 0) {
      if (next_ >= input_.size()) return std::string_view::npos;
      load();
    }
    const std::size_t at = block_ + static_cast<std::size_t>(std::countr_zero(mask_));
    mask_ &= mask_ - 1;
    return at;
  }

 private:
  static constexpr std::size_t kBlock = 64;

  // The braces of the (up to) sixty-four bytes from next_.
  void load() {
    const auto* d = reinterpret_cast<const unsigned char*>(input_.data()) + next_;
    block_ = next_;
    const std::size_t n = std::min(kBlock, input_.size() - next_);
    next_ += n;
    mask_ = 0;
#if defined(__SSE2__)
    if (n == kBlock) {
      const __m128i brace = _mm_set1_epi8('{');
      for (std::size_t k = 0; k < kBlock; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        mask_ |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, brace)))} << k;
      }
      return;
    }
#endif
    for (std::size_t k = 0; k < n; ++k) mask_ |= std::uint64_t{d[k] == '{'} << k;
  }

  std::string_view input_;
  std::size_t block_ = 0;   // where the bytes of mask_ start
  std::size_t next_ = 0;    // the first byte not yet looked at
  std::uint64_t mask_ = 0;  // bit k: a brace at block_ + k not yet handed out
};

// Where the group whose content starts at `content_start` (its first token
// read) ends: the end of its last token, at most one line end or NUL run
// before its closing brace. None when it does not close.
std::optional<std::size_t> group_content_end(std::string_view input, std::size_t content_start) {
  RtfLexer lexer(input);
  lexer.seek(content_start);
  std::uint64_t depth = 1;
  std::size_t last_end = content_start;
  for (;;) {
    const std::size_t from = lexer.position();
    const std::size_t markup = next_markup(input, from);
    std::size_t text_end = markup;
    while (text_end > from && has(static_cast<unsigned char>(input[text_end - 1]), kSkip)) --text_end;
    if (text_end > from) last_end = text_end;
    lexer.seek(markup);
    const auto token = lexer.next_token();
    if (!token) return std::nullopt;
    if (token->kind == RtfToken::Kind::GroupStart) {
      ++depth;
    } else if (token->kind == RtfToken::Kind::GroupEnd && --depth == 0) {
      return std::max(last_end, content_start);
    }
    last_end = lexer.position();
  }
}

}  // namespace

std::optional<std::int32_t> first_word_param(std::string_view input, std::string_view word) {
  if (word.empty()) return std::nullopt;
  BinaryRanges binary(input);
  const NeedleSearch needle(input, "\\" + std::string(word));
  for (std::size_t hit = needle.find(0); hit != std::string_view::npos; hit = needle.find(hit + 1)) {
    const std::size_t floor = binary.data_end_before(hit);
    if (floor == std::string_view::npos || !BinaryRanges::starts_token(input, hit, floor)) continue;
    RtfLexer lexer(input);
    lexer.seek(hit);
    const auto token = lexer.next_token();
    if (token && token->kind == RtfToken::Kind::ControlWord && token->name == word && token->param) return token->param;
  }
  return std::nullopt;
}

// The brace depth of the whole input never matters: a group starts at a
// brace whose first token names it, and ends where its own depth closes.
// So only braces are looked at, each with what follows it; a group is
// lexed only when its name matches.
std::vector<std::vector<std::string_view>> find_destination_groups(std::string_view input,
                                                                   std::span<const std::string_view> names,
                                                                   std::string_view first_word,
                                                                   std::optional<std::int32_t>* first_param) {
  std::vector<std::vector<std::string_view>> out(names.size());
  std::vector<std::size_t> busy_until(names.size(), 0);  // end of the last match of each name
  std::vector<bool> unclosed(names.size(), false);        // a match ran to the end: no more
  BinaryRanges binary(input);
  const auto* d = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t n = input.size();

  if (first_param != nullptr && !*first_param && !first_word.empty()) *first_param = first_word_param(input, first_word);

  // Most groups are named by none of the words: their first two letters
  // or their length tells so before any comparison.
  std::vector<std::uint64_t> first_pairs(256 * 256 / 64, 0);  // bit a * 256 + b: a name starts "ab"
  const auto pair_bit = [](unsigned a, unsigned b) { return a * 256 + b; };
  std::uint64_t lengths = 0;  // bit k: a name of k letters; bit 0: one of 64 or more
  for (const std::string_view name : names) {
    if (name.empty() || !has(static_cast<unsigned char>(name[0]), kLetter)) continue;
    const auto a = static_cast<unsigned char>(name[0]);
    for (unsigned b = 0; b < 256; ++b) {
      // A one-letter name is followed by anything but a letter.
      if (name.size() >= 2 ? b != static_cast<unsigned char>(name[1]) : has(static_cast<unsigned char>(b), kLetter))
        continue;
      first_pairs[pair_bit(a, b) / 64] |= std::uint64_t{1} << (pair_bit(a, b) % 64);
    }
    lengths |= std::uint64_t{1} << (name.size() < 64 ? name.size() : 0);
  }
  const auto starts_a_name = [&](std::size_t p) {
    const unsigned bit = pair_bit(d[p], p + 1 < n ? d[p + 1] : 0);
    return (first_pairs[bit / 64] >> (bit % 64) & 1) != 0;
  };

  OpenBraces braces(input);
  for (std::size_t brace = braces.next(); brace != std::string_view::npos; brace = braces.next()) {
    // What follows: line ends, NULs and "\*" keep the group start.
    std::size_t p = brace + 1;
    for (;;) {
      while (p < n && has(d[p], kSkip)) ++p;
      if (p + 1 < n && d[p] == '\\' && d[p + 1] == '*') p += 2;
      else break;
    }
    if (p + 1 >= n || d[p] != '\\' || !starts_a_name(p + 1)) continue;
    std::size_t name_end = p + 1;
    while (name_end < n && has(d[name_end], kLetter)) ++name_end;
    const std::string_view name = input.substr(p + 1, name_end - p - 1);
    if ((lengths >> (name.size() < 64 ? name.size() : 0) & 1) == 0) continue;
    bool wanted = false;
    for (std::size_t i = 0; i < names.size(); ++i)
      wanted = wanted || (names[i] == name && !unclosed[i] && brace >= busy_until[i]);
    if (!wanted) continue;
    const std::size_t floor = binary.data_end_before(brace);
    if (floor == std::string_view::npos || !BinaryRanges::starts_token(input, brace, floor)) continue;
    RtfLexer lexer(input);
    lexer.seek(p);
    const auto token = lexer.next_token();
    if (!token || token->kind != RtfToken::Kind::ControlWord) continue;
    const std::size_t content_start = lexer.position();
    const std::optional<std::size_t> end = group_content_end(input, content_start);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != name || unclosed[i] || brace < busy_until[i]) continue;
      if (!end) {
        unclosed[i] = true;
        continue;
      }
      out[i].push_back(input.substr(content_start, *end - content_start));
      busy_until[i] = *end;
    }
  }
  return out;
}

std::vector<std::string_view> find_destination_groups(std::string_view input, std::string_view name) {
  return std::move(find_destination_groups(input, std::span<const std::string_view>(&name, 1)).front());
}

}  // namespace dovrel::rtf
