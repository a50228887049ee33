#pragma once
// The whole-stream reader's form of parse_operation: the record is built
// in the list itself rather than moved there.
#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "pdf_kolim/content/parser.h"

namespace pdf_kolim::content_detail {

// Reads one operation from the front of `input` and appends its record to
// `out`; gives the length of the rest.
std::expected<std::size_t, ContentParseError> append_operation(std::string_view input, std::vector<Operator>& out);

}  // namespace pdf_kolim::content_detail
