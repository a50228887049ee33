#pragma once
// The value of an attribute written back as markup between double quotes.
#include <string>
#include <string_view>

namespace vornet {

// Appends the value with every double quote written "&quot;" and invalid
// UTF-8 replaced; nothing else is escaped.
void append_quoted_attribute_value(std::string& out, std::string_view value);

}  // namespace vornet
