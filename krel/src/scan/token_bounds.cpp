/*
 * Decides whether a credential may begin at a given offset, and finds where a PEM private-key
 * block ends. The start test reads the bytes before the offset, and looks past it just for a PEM
 * opening. For a block, the BEGIN label is parsed first, then looked up in an index of END lines
 * built once from the whole text. Index keys are views into that text, so its buffer must outlive
 * the finder.
 */
#include "scan/token_bounds.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace krel {

namespace {

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (alpha || digit || c == '_' || c == '-') t[c] |= 1;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) t[c] |= 2;
  }
  return t;
}();

inline unsigned char at(std::string_view t, std::size_t i) { return static_cast<unsigned char>(t[i]); }
inline bool is_octal(unsigned char b) { return b >= '0' && b <= '7'; }
inline bool is_word_alnum(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

// Length of the run of backslashes ending at i (inclusive).
std::size_t backslashes_ending_at(std::string_view t, std::size_t i) {
  std::size_t n = 0;
  while (t[i] == '\\') {
    ++n;
    if (i == 0) break;
    --i;
  }
  return n;
}

bool starts_with_at(std::string_view t, std::size_t i, std::string_view what) {
  return t.size() >= i && t.size() - i >= what.size() && std::memcmp(t.data() + i, what.data(), what.size()) == 0;
}

}  // namespace

bool is_token_byte(unsigned char b) { return kByteClass[b] & 1; }
bool is_hex_byte(unsigned char b) { return kByteClass[b] & 2; }

// Needs p >= 1, since the byte at p - 1 is read unchecked.
bool escape_tail_before(std::string_view t, std::size_t p) {
  const unsigned char c = at(t, p - 1);
  if (is_hex_byte(c)) {
    if (p >= 3 && t[p - 3] == '%' && is_hex_byte(at(t, p - 2))) return true;
    if (p >= 6 && t[p - 6] == '\\' && t[p - 5] == 'u' && is_hex_byte(at(t, p - 4)) && is_hex_byte(at(t, p - 3)) &&
        is_hex_byte(at(t, p - 2)))
      return true;
    if (p >= 10 && t[p - 10] == '\\' && t[p - 9] == 'U') {
      bool all = true;
      for (std::size_t i = p - 8; i <= p - 2 && all; ++i) all = is_hex_byte(at(t, i));
      if (all) return true;
    }
    // An odd run means the last backslash is live: \x41 passes, while in \\x41 the backslashes
    // pair up and x41 is plain text.
    if (p >= 4 && t[p - 3] == 'x' && t[p - 4] == '\\' && is_hex_byte(at(t, p - 2)) &&
        backslashes_ending_at(t, p - 4) % 2 == 1)
      return true;
    // Octal: 1 to 3 digits after an unescaped backslash. The run is counted
    // to 4 at most, so long digit runs cost the same as short ones.
    std::size_t run = 0;
    while (run < 4 && run < p && is_octal(at(t, p - 1 - run))) ++run;
    // For \033 the run is 3 and the backslash sits at p - 4; a run of 4 is too long for an octal
    // escape.
    if (run >= 1 && run <= 3 && p >= run + 1 && t[p - 1 - run] == '\\' &&
        backslashes_ending_at(t, p - 1 - run) % 2 == 1)
      return true;
  }
  return p >= 2 && t[p - 2] == '\\' && backslashes_ending_at(t, p - 2) % 2 == 1;
}

bool is_token_start(std::string_view t, std::size_t p) {
  if (p == 0 || !is_token_byte(at(t, p - 1))) return true;
  if (escape_tail_before(t, p)) return true;
  const unsigned char b = at(t, p - 1);
  if (b >= 0x40 && b <= 0x7E && p >= 2) {
    // Walks back over the parameter bytes of a colour code: in ESC[31m it skips 1 and 3 and stops
    // on the bracket.
    std::size_t j = p - 2;
    while (j > 0 && at(t, j) >= 0x20 && at(t, j) <= 0x3F) --j;
    if (t[j] == '[' && j >= 1 && at(t, j - 1) == 0x1B) return true;
  }
  // b is a token byte here, so an underscore is the one predecessor that still blocks a PEM
  // opening.
  return (is_word_alnum(b) || b == '-') && starts_with_at(t, p, kPemBegin);
}

std::optional<PemLabel> parse_pem_label(std::string_view t, std::size_t s) {
  constexpr std::string_view kTail = " PRIVATE KEY";
  constexpr std::string_view kClose = "-----";
  constexpr std::string_view kBlockClose = " BLOCK-----";
  // The unencrypted PKCS #8 label: no key word before PRIVATE.
  if (starts_with_at(t, s, kTail.substr(1))) {
    const std::size_t k = s + kTail.size() - 1;
    if (starts_with_at(t, k, kClose)) return PemLabel{s, k + kClose.size()};
    if (starts_with_at(t, k, kBlockClose)) return PemLabel{s, k + kBlockClose.size()};
  }
  std::size_t i = s;
  while (true) {
    const std::size_t w = i;
    while (i < t.size() && is_word_alnum(at(t, i))) ++i;
    if (i == w) return std::nullopt;
    const std::size_t e = i;
    if (starts_with_at(t, e, kTail) && t.size() - e - kTail.size() >= kClose.size()) {
      const std::size_t k = e + kTail.size();
      // 17 is the 12 characters of the tail plus 5 hyphens; 23 is 12 plus the 11 of the BLOCK
      // ending.
      if (starts_with_at(t, k, kClose)) return PemLabel{e, e + 17};
      if (starts_with_at(t, k, kBlockClose)) return PemLabel{e, e + 23};
    }
    if (e + 1 < t.size() && t[e] == ' ') {
      i = e + 1;
      continue;
    }
    return std::nullopt;
  }
}

PemEndIndex collect_pem_end_lines(std::string_view t) {
  PemEndIndex index;
  std::size_t q = 0;
  while ((q = t.find('-', q)) != std::string_view::npos) {
    if (starts_with_at(t, q, kPemEnd)) {
      if (auto label = parse_pem_label(t, q + kPemEnd.size())) {
        const std::size_t key_start = q + kPemEnd.size();
        index[t.substr(key_start, label->label_end - key_start)].emplace_back(q, label->line_end);
      }
    }
    // Advancing by one byte lets ------END match at its second hyphen.
    ++q;
  }
  return index;
}

std::optional<std::size_t> PemBlockFinder::block_end(std::size_t p) {
  const std::size_t s = p + kPemBegin.size();
  const auto label = parse_pem_label(text_, s);
  if (!label) return std::nullopt;
  // An unset index means not built yet; a built but empty one means the text has no END line with
  // a valid label.
  if (!index_) index_ = collect_pem_end_lines(text_);
  if (index_->empty()) return std::nullopt;
  const auto it = index_->find(text_.substr(s, label->label_end - s));
  if (it == index_->end()) return std::nullopt;
  const auto& lines = it->second;
  // Lines are in ascending start order, which the binary search needs. The zero lets an END line
  // count when it starts right where the BEGIN line ends.
  const auto next = std::lower_bound(lines.begin(), lines.end(), std::make_pair(label->line_end, std::size_t{0}));
  if (next == lines.end()) return std::nullopt;
  return next->second;
}

}  // namespace krel
