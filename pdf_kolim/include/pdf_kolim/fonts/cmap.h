#pragma once
// ToUnicode CMap programs: which text each character code stands for, the
// byte width of codes and the declared writing mode. The parser is
// forgiving: it never fails, reads only codespace ranges, bfchar, bfrange,
// notdefrange and /WMode, and skips whatever it cannot read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdf_kolim {

// Codes start..end (inclusive) map to the single characters base, base + 1, ...
struct CMapRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t base = 0;
  friend bool operator==(const CMapRange&, const CMapRange&) = default;
};

struct CMap {
  // Long runs of consecutive codes to consecutive characters (256 codes or
  // more each), sorted by start, disjoint, and never also in `mappings`.
  std::vector<CMapRange> ranges;
  // Every other mapped code, to its text (one or more characters).
  std::unordered_map<std::uint32_t, std::string> mappings;
  std::uint8_t code_width = 1;  // 1 or 2
  std::uint8_t wmode = 0;       // 0 horizontal, 1 vertical

  // The text of one code, or none when the code is not mapped.
  std::optional<std::string> unicode_for(std::uint32_t code) const;
  // The same, written over `out`; false (`out` unspecified) when the code
  // is not mapped.
  bool unicode_into(std::uint32_t code, std::string& out) const;
  bool empty() const { return ranges.empty() && mappings.empty(); }
  // Bytes the record holds, roughly; the process-wide cache budgets by it.
  std::uint64_t estimated_size() const;
};

// Never fails: an input with nothing recognisable gives an empty record
// with code_width 1 and wmode 0.
CMap parse_cmap(std::string_view bytes);

// The /WMode the CMap text declares, 0 or 1; none when it declares none or
// an unsupported one (logged).
std::optional<std::uint8_t> parse_cmap_wmode(std::string_view text);

}  // namespace pdf_kolim
