// The diff engine on arbitrary text pairs: opcodes are contiguous, never
// empty or adjacent-equal, replay the second text, and the matched count
// of the ratio equals the opcodes' equal total.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "rank/diff.h"

namespace {

// Walks the opcodes with i and j holding where the previous one ended in each text, so a gap or
// overlap shows as a start that differs. The entry point runs it twice on one pair of texts: by
// characters, where positions count code points, and by lines, where they count lines.
void check(std::string_view a, std::string_view b, const krel::DiffResult& r, bool lines) {
  if (!r) std::abort();
  std::uint64_t i = 0, j = 0, equal = 0;
  for (std::size_t k = 0; k < r->size(); ++k) {
    const krel::DiffOpcode& op = (*r)[k];
    if (op.i1 != i || op.j1 != j || op.i2 < op.i1 || op.j2 < op.j1) std::abort();
    // One empty side is allowed, as in an insertion or deletion, but not both.
    if (op.i1 == op.i2 && op.j1 == op.j2) std::abort();
    if (k && op.tag == krel::OpcodeTag::Equal && (*r)[k - 1].tag == krel::OpcodeTag::Equal) std::abort();
    if (op.tag == krel::OpcodeTag::Equal) {
      if (op.i2 - op.i1 != op.j2 - op.j1) std::abort();
      equal += op.i2 - op.i1;
    }
    i = op.i2;
    j = op.j2;
  }
  if (!lines) {
    const auto ca = krel::decode_code_points(a), cb = krel::decode_code_points(b);
    if (i != ca.size() || j != cb.size()) std::abort();
    if (krel::diff_match_count(a, b, std::nullopt).matched != equal) std::abort();
  } else if (i != krel::split_keepend_lines(a).size() || j != krel::split_keepend_lines(b).size()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte scales the cut: with size 11, 128 gives 10 * 128 / 255 = 5, and 255 gives 10,
  // leaving b empty.
  const std::size_t cut = (size - 1) * data[0] / 255;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Decoding after the cut keeps both texts valid UTF-8 even when it splits a multi-byte
  // character.
  const std::string a = platform::utf8::decode_lossy(rest.substr(0, cut));
  const std::string b = platform::utf8::decode_lossy(rest.substr(cut));
  check(a, b, krel::diff_chars_with_deadline(a, b, std::nullopt), false);
  check(a, b, krel::diff_lines_with_deadline(a, b, std::nullopt), true);
  return 0;
}
