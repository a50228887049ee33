/*
 * Translates structure type names to kinds and back through one table, in which a name's position
 * is the numeric value of its kind. A name that is not in the table becomes a Custom type that
 * carries the text itself.
 */
#include <array>

#include "pdf_kolim/structure.h"
#include "platform/debug_text.h"

namespace pdf_kolim {

namespace {

// The order must match the enumerators of Kind: from_name casts the index to a kind and
// standard_name indexes by it, so a misplaced entry would shift both.
constexpr std::array<std::string_view, StructType::kStandardCount> kStandardNames = {
    "Document", "Part",  "Art",   "Sect",  "Div",   "P",     "H",     "H1",        "H2",
    "H3",       "H4",    "H5",    "H6",    "L",     "LI",    "Lbl",   "LBody",     "Table",
    "TR",       "TH",    "TD",    "THead", "TBody", "TFoot", "Span",  "Quote",     "Note",
    "Reference", "BibEntry", "Code", "Link", "Annot", "WB", "Figure", "Formula", "Form",
};

// The longest standard name ("Reference") has nine bytes.
constexpr std::size_t kLongestStandardName = 9;

}  // namespace

StructType StructType::custom(std::string name) {
  StructType t(Kind::Custom);
  t.name_ = std::move(name);
  return t;
}

StructType StructType::from_name(std::string_view name) {
  // An empty or longer name skips the scan and becomes Custom.
  if (!name.empty() && name.size() <= kLongestStandardName) {
    for (std::size_t i = 0; i < kStandardNames.size(); ++i)
      if (kStandardNames[i] == name) return StructType(static_cast<Kind>(i));
  }
  return custom(std::string(name));
}

std::string_view StructType::standard_name(Kind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kStandardNames.size() ? kStandardNames[i] : std::string_view();
}

std::string StructType::debug_name() const {
  if (kind_ != Kind::Custom) return std::string(standard_name(kind_));
  return "Custom(" + platform::debug_quoted(name_) + ")";
}

}  // namespace pdf_kolim
