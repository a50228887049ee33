/*
 * Repairs a span's text through append_span_text, escapes it, and then wraps it from the inside
 * out: emphasis, strong, link.
 */
#include "pipeline/converters/html/span_markup.h"

#include "document/spans/span_text_output.h"
#include "pipeline/converters/html/html_escape.h"
#include "pipeline/converters/text_tests.h"

namespace pdf_kolim {

std::string escape_span_text(const OrderedSpan& span, std::string_view text) {
  std::string plain;
  // Same pointer and length mean the whole span text, so the span is used directly; a part, such
  // as an item without its marker, needs a copy carrying that text.
  if (text.data() == span.span.text.data() && text.size() == span.span.text.size()) {
    append_span_text(plain, span.span);
  } else {
    TextSpan copy = span.span;
    copy.text.assign(text);
    append_span_text(plain, copy);
  }
  return html_escape(plain);
}

std::string format_span_inline(const OrderedSpan& span, std::string_view text) {
  std::string s = escape_span_text(span, text);
  if (span.span.is_italic) s = "<em>" + s + "</em>";
  if (is_bold_weight(span.span.font_weight)) s = "<strong>" + s + "</strong>";
  if (span.link_annotation && looks_like_url(*span.link_annotation))
    s = "<a href=\"" + html_escape(*span.link_annotation) + "\" rel=\"noopener noreferrer\">" + s + "</a>";
  return s;
}

}  // namespace pdf_kolim
