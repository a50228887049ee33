/*
 * Validates the value first so that only malformed UTF-8 is decoded again, then copies the
 * stretches between double quotes in bulk.
 */
#include "text/attribute_quote.h"

#include "platform/utf8.h"

namespace vornet {

namespace {

void append_quoted(std::string& out, std::string_view value) {
  std::size_t start = 0;
  for (std::size_t q = value.find('"'); q != std::string_view::npos; q = value.find('"', start)) {
    out.append(value.data() + start, q - start);
    out += "&quot;";
    start = q + 1;
  }
  // With no quote found, start is still 0 and this copies the whole value; for a"b it adds the b.
  out.append(value.data() + start, value.size() - start);
}

}  // namespace

void append_quoted_attribute_value(std::string& out, std::string_view value) {
  if (platform::utf8::is_valid(value)) {
    append_quoted(out, value);
  } else {
    append_quoted(out, platform::utf8::decode_lossy(value));
  }
}

}  // namespace vornet
