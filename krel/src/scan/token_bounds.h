#pragma once
// What the credential scanners share: where a credential may begin (after a
// non-token byte, a written-out escape or a terminal colour code), and PEM
// private-key blocks found through one index of END lines per pass.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace krel {

// [A-Za-z0-9_-]
bool is_token_byte(unsigned char b);
bool is_hex_byte(unsigned char b);

// Whether the token character before `p` ends a written-out escape
// (percent-encoding, \uXXXX, \UXXXXXXXX, \xXX, octal, or a one-character
// escape whose backslash is not itself escaped).
bool escape_tail_before(std::string_view text, std::size_t p);
// Whether a credential may begin at `p` (p < text.size()).
bool is_token_start(std::string_view text, std::size_t p);

inline constexpr std::string_view kPemBegin = "-----BEGIN ";
inline constexpr std::string_view kPemEnd = "-----END ";

// The label after a BEGIN or END opening that ends at `s`: the key words,
// then " PRIVATE KEY" and "-----" or " BLOCK-----". The unencrypted PKCS #8
// line ("PRIVATE KEY" with no key word) has the empty key.
struct PemLabel {
  std::size_t label_end;  // end of the key (where " PRIVATE" starts, or s)
  std::size_t line_end;   // after the closing hyphens
};
std::optional<PemLabel> parse_pem_label(std::string_view text, std::size_t s);

// END lines by label key: (start, end) of each line, in text order.
using PemEndIndex = std::map<std::string_view, std::vector<std::pair<std::size_t, std::size_t>>, std::less<>>;
PemEndIndex collect_pem_end_lines(std::string_view text);

// PEM blocks of one scanner pass; the END-line index is built on the first
// BEGIN line that has a label.
class PemBlockFinder {
 public:
  explicit PemBlockFinder(std::string_view text) : text_(text) {}
  // The end of the block whose BEGIN opening starts at `p`, if it has one.
  std::optional<std::size_t> block_end(std::size_t p);

 private:
  std::string_view text_;
  std::optional<PemEndIndex> index_;
};

}  // namespace krel
