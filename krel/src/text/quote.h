#pragma once
// Percent-encoding and decoding for URLs, as Python's urllib.parse quote,
// quote_plus, unquote and unquote_plus on str.
#include <string_view>

#include "text/text_result.h"

namespace krel {

TextResult percent_encode(std::string_view text, std::string_view safe);
TextResult quote_plus_core(std::string_view text, std::string_view safe);
TextResult percent_decode(std::string_view text);
TextResult unquote_plus_core(std::string_view text);

}  // namespace krel
