#include "rank/tokens.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <bit>
#include <cstring>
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

// One pass: whether every byte is ASCII, and whether one is an ASCII capital.
struct AsciiScan {
  bool ascii;
  bool upper;
};
inline AsciiScan scan_ascii(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  std::uint64_t high = 0, upper = 0;
  auto fold = [&](std::uint64_t w) {
    high |= w;
    // Bytes in 'A'..'Z' (exact while every byte is ASCII; a high byte is caught above).
    upper |= (w + kOnes * (0x80 - 'A')) & ~(w + kOnes * (0x80 - 'Z' - 1));
  };
  const char* p = s.data();
  const std::size_t n = s.size();
  if (n < 8) {
    std::uint64_t w = 0;  // zero bytes are neither high nor capitals
    std::memcpy(&w, p, n);
    fold(w);
  } else {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      fold(w);
    }
    if (i < n) {
      std::uint64_t w;  // the last eight bytes, overlapping the ones seen
      std::memcpy(&w, p + n - 8, 8);
      fold(w);
    }
  }
  return {!(high & kHigh), (upper & kHigh) != 0};
}

bool ascii_white(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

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

NonWhitespaceWords::NonWhitespaceWords(std::string_view text) : text_(text), seg_(text) {
  // Long ASCII texts read their segment ends from one bitmap pass.
  if (text.size() >= 256 && is_ascii(text)) {
    ascii_ = true;
    end_bits_ = ascii_word_end_bits(text);
    pending_bits_ = end_bits_[0] & ~std::uint64_t{1};
  }
}

bool NonWhitespaceWords::next_ascii(std::string_view& word) {
  for (;;) {
    while (pending_bits_ == 0) {
      if (++bit_word_ >= end_bits_.size()) return false;
      pending_bits_ = end_bits_[bit_word_];
    }
    const std::size_t end = bit_word_ * 64 + static_cast<std::size_t>(std::countr_zero(pending_bits_));
    pending_bits_ &= pending_bits_ - 1;
    if (end > text_.size()) return false;
    const std::size_t begin = start_;
    start_ = end;
    if (!ascii_white(static_cast<unsigned char>(text_[begin]))) {
      word = text_.substr(begin, end - begin);
      return true;
    }
  }
}

bool NonWhitespaceWords::next(std::string_view& word) {
  if (ascii_) return next_ascii(word);
  for (;;) {
    if (at_ == have_) {
      have_ = seg_.next_batch(ends_, 64);
      at_ = 0;
      if (have_ == 0) return false;
    }
    const std::size_t end = ends_[at_++].byte;
    const std::string_view s = text_.substr(start_, end - start_);
    start_ = end;
    const auto first = static_cast<unsigned char>(s[0]);
    if ((first < 0x80 && !ascii_white(first)) || !all_white_space(s)) {
      word = s;
      return true;
    }
  }
}

bool LowercaseWords::next(std::string_view& token) {
  std::string_view w;
  while (words_.next(w)) {
    const AsciiScan scan = scan_ascii(w);
    if (scan.ascii && !scan.upper) {
      token = w;
      return true;
    }
    buf_.clear();
    if (scan.ascii) {
      buf_.assign(w);
      for (char& c : buf_)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    } else {
      append_lowercase(buf_, w);
    }
    if (buf_.empty()) continue;
    token = buf_;
    return true;
  }
  return false;
}

bool NormalizedWords::next(std::string_view& token) {
  std::string_view w;
  while (words_.next(w)) {
    const AsciiScan scan = scan_ascii(w);
    if (scan.ascii) {
      if (!scan.upper) {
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
