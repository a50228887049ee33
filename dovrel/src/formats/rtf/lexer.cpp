#include "formats/rtf/lexer.h"

#include <array>
#include <limits>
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

std::string_view RtfLexer::take_nonempty_text_run() {
  const std::size_t start = pos_;
  std::size_t p = pos_;
  const auto* d = reinterpret_cast<const unsigned char*>(data_);
#if defined(__SSE2__)
  // Text between control words is usually longer than a few bytes: sixteen
  // bytes are checked at once for the six that end a run.
  while (size_ - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8('{'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('}')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) {
      pos_ = p + static_cast<std::size_t>(__builtin_ctz(mask));
      return std::string_view(data_ + start, pos_ - start);
    }
    p += 16;
  }
#endif
  while (p < size_ && !has(d[p], kStop)) ++p;
  pos_ = p;
  return std::string_view(data_ + start, p - start);
}

std::vector<std::vector<std::string_view>> find_destination_groups(std::string_view input,
                                                                   std::span<const std::string_view> names,
                                                                   std::string_view first_word,
                                                                   std::optional<std::int32_t>* first_param) {
  struct Open {
    std::size_t content_start = 0;
    std::uint64_t depth = 0;
    bool active = false;
  };
  std::vector<std::vector<std::string_view>> out(names.size());
  std::vector<Open> open(names.size());
  std::size_t open_count = 0;
  RtfLexer lexer(input);
  std::uint64_t depth = 0;
  bool at_group_start = false;
  std::size_t last_end = 0;  // end of the previous token
  for (;;) {
    // Plain text (with line ends and NULs among it) only ends a group-start
    // position: it is passed in one step to the next backslash or brace. Its
    // last byte that is not a line end or NUL ends the last token before.
    const std::size_t from = lexer.position();
    const std::size_t markup = next_markup(input, from);
    std::size_t text_end = markup;
    while (text_end > from && has(static_cast<unsigned char>(input[text_end - 1]), kSkip)) --text_end;
    if (text_end > from) {
      at_group_start = false;
      last_end = text_end;
    }
    // Control words are passed without a token, as next_token would pass
    // them (letters, an optional sign and digits, one space). After text or
    // another word only \bin and the first word matter: other words are read
    // as the text they are made of, which leaves the same last token end.
    const auto* d = reinterpret_cast<const unsigned char*>(input.data());
    if (markup + 1 < input.size() && d[markup] == '\\' && has(d[markup + 1], kLetter)) {
      const bool want_first = first_param != nullptr && !*first_param && !first_word.empty();
      const unsigned char lead = d[markup + 1];
      if (!at_group_start && lead != 'b' && !(want_first && lead == static_cast<unsigned char>(first_word[0]))) {
        lexer.seek(markup + 1);
        last_end = markup + 1;
        continue;
      }
      std::size_t p = markup + 1;
      while (p < input.size() && has(d[p], kLetter)) ++p;
      const std::string_view name = input.substr(markup + 1, p - markup - 1);
      if (name != "bin" && !(want_first && name == first_word)) {
        if (p + 1 < input.size() && d[p] == '-' && has(d[p + 1], kDigit)) ++p;
        while (p < input.size() && has(d[p], kDigit)) ++p;
        if (p < input.size() && d[p] == ' ') ++p;
        if (at_group_start)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (!open[i].active && name == names[i]) {
              open[i] = Open{p, depth, true};
              ++open_count;
            }
        at_group_start = false;
        lexer.seek(p);
        last_end = p;
        continue;
      }
    }
    std::optional<RtfToken> token;
    if (markup < input.size() && d[markup] != '\\') {
      token.emplace();
      token->kind = d[markup] == '{' ? RtfToken::Kind::GroupStart : RtfToken::Kind::GroupEnd;
      lexer.seek(markup + 1);
    } else {
      lexer.seek(markup);
      token = lexer.next_token();
    }
    if (!token) break;
    switch (token->kind) {
      case RtfToken::Kind::GroupStart:
        ++depth;
        at_group_start = true;
        break;
      case RtfToken::Kind::ControlSymbol:
        if (token->byte != '*') at_group_start = false;
        break;
      case RtfToken::Kind::ControlWord:
        if (first_param && !*first_param && token->param && token->name == first_word) *first_param = token->param;
        if (at_group_start)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (!open[i].active && token->name == names[i]) {
              open[i] = Open{lexer.position(), depth, true};
              ++open_count;
            }
        at_group_start = false;
        break;
      case RtfToken::Kind::GroupEnd:
        if (open_count > 0)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (open[i].active && open[i].depth == depth) {
              const std::size_t end = std::max(last_end, open[i].content_start);
              out[i].push_back(input.substr(open[i].content_start, end - open[i].content_start));
              open[i].active = false;
              --open_count;
            }
        if (depth > 0) --depth;
        at_group_start = false;
        break;
      default: at_group_start = false; break;
    }
    last_end = lexer.position();
  }
  return out;
}

std::vector<std::string_view> find_destination_groups(std::string_view input, std::string_view name) {
  return std::move(find_destination_groups(input, std::span<const std::string_view>(&name, 1)).front());
}

}  // namespace dovrel::rtf
