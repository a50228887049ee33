// Inline images: BI, key-value pairs, ID, raw data, EI.
#include "pdf_kolim/content/parser.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

using content_detail::is_white;

// HT LF CR SP: what the parameter part skips by itself.
bool is_param_space(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

bool ends_image(unsigned char c) {
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}': return true;
    default: return is_white(c);
  }
}

}  // namespace

// Gives the offset of the white byte before EI, not of the E. In "ab EI Q" that is 2, so the data
// is "ab".
std::optional<std::size_t> find_inline_image_end(std::string_view data) {
  // Starting at 1 leaves a byte before each match, so at - 1 cannot wrap.
  std::size_t from = 1;
  for (;;) {
    const std::size_t at = data.find("EI", from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t i = at - 1;
    if (is_white(static_cast<unsigned char>(data[i])) &&
        (at + 2 == data.size() || ends_image(static_cast<unsigned char>(data[at + 2]))))
      return i;
    from = at + 1;
  }
}

OperationResult parse_inline_image(std::string_view input) {
  const std::size_t n = input.size();
  std::size_t p = 0;
  Dictionary params;
  for (;;) {
    while (p < n && is_param_space(static_cast<unsigned char>(input[p]))) ++p;
    // Running out of input before ID reports all n bytes as examined.
    if (p >= n) return std::unexpected(ContentParseError{n});
    if (input[p] == 'I' && p + 1 < n && input[p + 1] == 'D' &&
        (p + 2 == n || is_white(static_cast<unsigned char>(input[p + 2])))) {
      p += 2;
      break;
    }
    auto key = parse_pdf_object(input.substr(p));
    if (!key) {
      // The offset where parsing failed; the failing byte itself counts as examined, hence the at
      // + 1 below.
      const std::size_t at = n - key.error().remaining.size();
      return std::unexpected(ContentParseError{key.error().remaining.empty() ? n : at + 1});
    }
    std::size_t q = n - key->rest.size();
    while (q < n && is_param_space(static_cast<unsigned char>(input[q]))) ++q;
    auto value = parse_pdf_object(input.substr(q));
    if (!value) {
      const std::size_t at = n - value.error().remaining.size();
      const char c = value.error().remaining.empty() ? '\0' : value.error().remaining.front();
      // A failure at "(" or "<" may be a string whose end was sought up to the last byte, so the
      // whole input counts.
      const bool to_end = value.error().remaining.empty() || c == '(' || c == '<';
      return std::unexpected(ContentParseError{to_end ? n : at + 1});
    }
    // A pair whose key is not a name is read and then dropped.
    if (const std::string* name = key->object.as_name()) params.set(*name, std::move(value->object));
    p = n - value->rest.size();
  }
  while (p < n && is_param_space(static_cast<unsigned char>(input[p]))) ++p;
  const std::string_view data = input.substr(p);
  auto end = find_inline_image_end(data);
  if (!end) return std::unexpected(ContentParseError{n});
  // Past the white byte and the two of EI: with p = 10 and an end at 2, the rest starts at 15.
  const std::size_t after = p + *end + 3;
  return ParsedOperation{input.substr(after), Operator::inline_image(std::move(params), std::string(data.substr(0, *end)))};
}

}  // namespace pdf_kolim
