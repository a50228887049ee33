// Multi-pattern search on arbitrary patterns and text: the automaton (dense
// and sparse) agrees with a brute-force leftmost-longest scan, counting
// agrees with finding, and replacement keeps its invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/aho_corasick.h"
#include "platform/utf8.h"
#include "scan/patterns.h"

namespace {

using Triple = std::tuple<std::size_t, std::size_t, std::uint32_t>;

// Rescans from the end of the last match, so matches never overlap; the earliest start wins, then
// the longest pattern there. With patterns "ab" and "abc" on "xabcab", start 1 gives (1, 4, 1) and
// the scan resumes at 4 to give (4, 6, 0).
std::vector<Triple> brute(const std::vector<std::string_view>& pats, std::string_view text) {
  std::vector<Triple> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    bool found = false;
    for (std::size_t s = pos; s < text.size() && !found; ++s) {
      std::size_t best = 0;
      std::uint32_t id = 0;
      // The strict comparison keeps the lowest index among duplicate patterns, and an empty
      // pattern can never win, so best stays 0 exactly when nothing matches at s.
      for (std::size_t i = 0; i < pats.size(); ++i)
        if (pats[i].size() > best && text.substr(s, pats[i].size()) == pats[i]) {
          best = pats[i].size();
          id = static_cast<std::uint32_t>(i);
        }
      if (best) {
        out.emplace_back(s, s + best, id);
        pos = s + best;
        found = true;
      }
    }
    // Every remaining start has been tried and pos has not moved, so looping again would never
    // end.
    if (!found) break;
  }
  return out;
}

std::vector<Triple> scan(const platform::LeftmostLongest& m, std::string_view text) {
  std::vector<Triple> out;
  m.for_each_match(text, [&](std::size_t s, std::size_t e, std::uint32_t id) { out.emplace_back(s, e, id); });
  return out;
}

}  // namespace

// Input: patterns separated by 0x00, then 0x01, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The views in pats and text point into this string, so it must outlive them. Splitting at the
  // one-byte separators 0x00 and 0x01 cannot cut a multi-byte character, so each piece stays valid
  // UTF-8.
  const std::string input = platform::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::size_t split = input.find('\x01');
  if (split == std::string::npos) return 0;
  const std::string_view text = std::string_view(input).substr(split + 1);
  std::vector<std::string_view> pats;
  std::string_view head = std::string_view(input).substr(0, split);
  while (!head.empty()) {
    const std::size_t z = head.find('\0');
    const std::string_view p = head.substr(0, z);
    if (!p.empty()) pats.push_back(p);
    if (z == std::string_view::npos) break;
    head.remove_prefix(z + 1);
  }
  auto dense = platform::LeftmostLongest::build(pats);
  auto sparse = platform::LeftmostLongest::build(pats, platform::kMaxPatternBytes, 0);
  // An input that starts with 0x01 leaves pats empty, and both builds must succeed even then.
  if (!dense || !sparse) std::abort();
  const auto got = scan(*dense, text);
  if (scan(*sparse, text) != got) std::abort();
  if (dense->count(text) != got.size()) std::abort();
  if (text.size() <= 512 && pats.size() <= 64 && brute(pats, text) != got) std::abort();
  // Replacement: values are the reversed patterns; masked keeps the length.
  std::vector<std::string_view> values(pats.size());
  for (std::size_t i = 0; i < pats.size(); ++i) values[i] = pats[pats.size() - 1 - i];
  const auto r = krel::replace_many_core(*dense, values, text);
  if (r.kind == krel::ReplaceOutcome::replaced && !platform::utf8::is_valid(r.text)) std::abort();
  const auto masked = krel::replace_masked_core(*dense, values, U'*', text);
  if (masked) {
    std::size_t a = 0, b = 0;
    // Counts the bytes that are not UTF-8 continuation bytes, thus characters: "é" (C3 A9) adds 1.
    // Byte lengths may differ after masking.
    for (char c : *masked) a += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    for (char c : text) b += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (a != b) std::abort();
  }
  (void)krel::find_pattern_matches(*dense, text);
  return 0;
}
