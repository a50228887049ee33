#include "rank/tokens.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <stdexcept>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/siphash.h"
#include "platform/utf8.h"
#include "text/unicode/graphemes.h"
#include "text/unicode/normalize.h"

namespace krel {

namespace {

const UCaseMap* root_case_map() {
  static const UCaseMap* map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    if (U_FAILURE(status) || !m) throw std::runtime_error("case mapping data unavailable");
    return m;
  }();
  return map;
}

bool has_upper_ascii(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

}  // namespace

void append_lowercase(std::string& out, std::string_view text) {
  if (is_ascii(text)) {
    const std::size_t base = out.size();
    out.append(text);
    for (std::size_t i = base; i < out.size(); ++i)
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    return;
  }
  if (text.size() > static_cast<std::size_t>(INT32_MAX / 3)) throw std::length_error("text too long to lowercase");
  const std::size_t base = out.size();
  // Lowercasing grows UTF-8 by at most a factor of 3/2 (U+0130: 2 -> 3 bytes).
  std::size_t cap = text.size() + text.size() / 2 + 4;
  for (;;) {
    out.resize(base + cap);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(root_case_map(), out.data() + base, static_cast<int32_t>(cap), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      cap = static_cast<std::size_t>(n);
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("lowercase mapping failed");
    out.resize(base + static_cast<std::size_t>(n));
    return;
  }
}

void append_lowercase_per_char(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
      ++pos;
      continue;
    }
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (c == 0x130) {
      // The one character whose full lowercase mapping differs from the
      // simple one without context: i + combining dot above.
      out.append("i\xCC\x87");
    } else {
      platform::utf8::append_code_point(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    }
  }
}

std::string normalize_for_near_dup(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  append_lowercase_per_char(lowered, text);
  TextResult composed = nfc_core(lowered);
  return composed ? std::move(*composed) : lowered;
}

bool all_white_space(std::string_view segment) noexcept {
  std::size_t pos = 0;
  while (pos < segment.size()) {
    const unsigned char b = static_cast<unsigned char>(segment[pos]);
    if (b < 0x80) {
      if (!(b == ' ' || (b >= 0x09 && b <= 0x0D))) return false;
      ++pos;
      continue;
    }
    if (!is_white_space_cp(decode_at(segment, pos))) return false;
  }
  return true;
}

bool NonWhitespaceWords::next(std::string_view& word) {
  SegmentEnd end;
  while (seg_.next(end)) {
    const std::string_view s = text_.substr(start_, end.byte - start_);
    start_ = end.byte;
    if (!all_white_space(s)) {
      word = s;
      return true;
    }
  }
  return false;
}

bool LowercaseWords::next(std::string_view& token) {
  std::string_view w;
  while (words_.next(w)) {
    if (is_ascii(w) && !has_upper_ascii(w)) {
      token = w;
      return true;
    }
    buf_.clear();
    append_lowercase(buf_, w);
    if (buf_.empty()) continue;
    token = buf_;
    return true;
  }
  return false;
}

bool NormalizedWords::next(std::string_view& token) {
  std::string_view w;
  while (words_.next(w)) {
    if (is_ascii(w)) {
      if (!has_upper_ascii(w)) {
        token = w;
        return true;
      }
      buf_.clear();
      append_lowercase_per_char(buf_, w);
      token = buf_;
      return true;
    }
    buf_ = normalize_for_near_dup(w);
    token = buf_;
    return true;
  }
  return false;
}

std::uint64_t count_word_tokens_capped(std::string_view text, std::uint64_t cap) {
  if (cap == 0) return 0;
  NonWhitespaceWords words(text);
  std::string_view w;
  std::uint64_t n = 0;
  while (n < cap && words.next(w)) ++n;
  return n;
}

std::size_t TokenHash::operator()(std::string_view s) const noexcept {
  static const std::uint64_t seed = platform::process_sip_key().k0;
  return static_cast<std::size_t>(XXH3_64bits_withSeed(s.data(), s.size(), seed));
}

}  // namespace krel
