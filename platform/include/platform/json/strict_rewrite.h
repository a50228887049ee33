#pragma once
// Strict JSON text rewritten in its canonical form in one pass, without the
// value tree: what dumps_value writes for the value parse_strict_json
// reads, for the texts most callers hand over (already valid JSON).
#include <string>
#include <string_view>

namespace platform::json {

enum class StrictRewrite {
  Written,    // `out` holds the canonical text of the value
  NotStrict,  // the strict reader refuses the text, or more than white space follows the value
  Declined,   // objects with repeated keys, nested, would cost more than the tree: read it as one
};

// Reads one value from `text` (white space around it allowed) and appends
// its canonical text to `out`, as dumps_value does. Unless Written, `out`
// is left as it was.
StrictRewrite rewrite_strict_json(std::string_view text, bool ensure_ascii, std::string& out);

}  // namespace platform::json
