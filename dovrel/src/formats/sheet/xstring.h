#pragma once
// SpreadsheetML string escapes: characters XML cannot carry (a carriage
// return, other controls) are stored as "_xHHHH_", one UTF-16 code unit
// each, and a literal "_x" sequence as "_x005F_x...".
#include <string>
#include <string_view>

namespace dovrel::sheet {

// `text` with every "_xHHHH_" (four hex digits, either case) replaced by its
// code unit; an escaped surrogate pair joins, a lone surrogate becomes U+FFFD.
std::string decode_xstring_escapes(std::string_view text);

}  // namespace dovrel::sheet
