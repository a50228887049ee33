#include "pipeline/converters/markdown_links.h"

#include <re2/re2.h>

#include "converters/regex_replace.h"
#include "pipeline/converters/markdown_patterns.h"
#include "pipeline/converters/text_tests.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// Annotation URIs come from the file as they are: invalid UTF-8 becomes
// U+FFFD and NUL (the converter's code-block mark) is dropped, so the page
// stays valid text.
std::string link_target(std::string_view raw) {
  const std::string uri = platform::utf8::decode_lossy(raw);
  std::string out;
  out.reserve(uri.size() + 8);
  for (const char c : uri) {
    if (c == ' ') out.append("%20");
    else if (c == ')') out.append("%29");
    else if (c != '\0') out.push_back(c);
  }
  return out;
}

}  // namespace

std::string link_span_text(std::string text, const std::string* annotation) {
  if (annotation != nullptr && looks_like_url(*annotation)) {
    std::string out = "[";
    out.append(platform::unicode::trim_white_space(text));
    out.append("](");
    out.append(link_target(*annotation));
    out.push_back(')');
    return out;
  }
  // One look at the bytes for what either pattern needs: "://", "www." or '@'.
  bool url = false, email = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '@') email = true;
    else if (c == ':' && text.compare(k, 3, "://") == 0) url = true;
    else if (c == 'w' && text.compare(k, 4, "www.") == 0) url = true;
  }
  if (url) global_replace(text, URL_RE(), "[\\0](\\0)");
  if (email) global_replace(text, EMAIL_RE(), "[\\0](mailto:\\0)");
  return text;
}

}  // namespace pdf_kolim
