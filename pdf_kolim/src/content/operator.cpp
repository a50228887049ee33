/*
 * Gives the spelling of an operator from its kind by a table lookup, and compares inline images by
 * data and parameters.
 */
#include "pdf_kolim/operator.h"

#include <array>

namespace pdf_kolim {
namespace {

// Indexed by the value of OperatorKind, so the order must stay that of the enumeration. "F" is
// read as Fill and so comes back as "f".
constexpr std::array<std::string_view, kOperatorKindCount> kKeywords = {
    "Td", "TD", "Tm", "T*", "Tj", "TJ", "'",  "\"", "Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts", "q",  "Q",
    "cm", "rg", "RG", "g",  "G",  "k",  "K",  "cs", "CS", "sc", "SC", "scn", "SCN", "BT", "ET", "Do", "m",
    "l",  "c",  "v",  "y",  "h",  "re", "S",  "f",  "f*", "s",  "b",  "B",  "B*", "b*", "n",  "W",  "W*",
    "w",  "d",  "J",  "j",  "M",  "ri", "i",  "gs", "sh", "BI", "BMC", "BDC", "EMC", "",
};

}  // namespace

std::string_view operator_keyword(OperatorKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kKeywords.size() ? kKeywords[i] : std::string_view();
}

std::string_view Operator::keyword() const {
  // An unlisted operator carries its own keyword, empty when it has no data.
  if (const auto* other = get_if<op::Other>()) return other->data ? std::string_view(other->data->keyword) : "";
  return operator_keyword(kind());
}

namespace op {
bool operator==(const InlineImageData& a, const InlineImageData& b) {
  return a.data == b.data && Object(a.params) == Object(b.params);
}
}  // namespace op

}  // namespace pdf_kolim
