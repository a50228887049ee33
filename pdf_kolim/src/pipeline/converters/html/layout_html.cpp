/*
 * Writes one absolutely positioned block per span, in reading order, using the span's own
 * coordinates, size and colour. The inline markup comes from format_span_inline, as for
 * paragraphs, but nothing is merged into headings, lists or tables.
 */
#include "pipeline/converters/html/layout_html.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "pipeline/converters/html/span_markup.h"
#include "text/hyphenation.h"

namespace pdf_kolim {
namespace {

// Clamps to 0 to 255 and drops the fraction: 0.5 gives 127, written as "7f". fmax also turns a NaN
// into 0.
int colour_channel(float c) { return static_cast<int>(std::fmin(std::fmax(c * 255.0F, 0.0F), 255.0F)); }

void append_hex_byte(std::string& out, int value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back(kDigits[(value >> 4) & 0xF]);
  out.push_back(kDigits[value & 0xF]);
}

}  // namespace

void append_css_number(std::string& out, float value) {
  // Fixed notation of a float needs at most 39 integer digits plus the
  // shortest fraction; 64 bytes hold any value.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec == std::errc()) {
    out.append(buffer, end);
  } else {
    // Keeps the CSS declaration complete if the conversion fails.
    out.push_back('0');
  }
}

std::string render_html_layout(std::span<const OrderedSpan> spans, bool join_hyphens) {
  if (spans.empty()) return {};
  std::vector<const OrderedSpan*> ordered;
  ordered.reserve(spans.size());
  for (const OrderedSpan& s : spans) ordered.push_back(&s);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const OrderedSpan* a, const OrderedSpan* b) { return a->order < b->order; });

  std::string out;
  out.reserve(spans.size() * 96);
  for (const OrderedSpan* s : ordered) {
    const TextSpan& span = s->span;
    out += "<div style=\"position:absolute;left:";
    append_css_number(out, span.bbox.x);
    out += "pt;top:";
    append_css_number(out, span.bbox.y);
    out += "pt;font-size:";
    append_css_number(out, span.font_size);
    out += "pt;";
    // Black is tested after conversion, so a channel of 0.003 (0.765 of 255) counts as 0 and a
    // nearly black span gets no colour.
    const int r = colour_channel(span.color.r), g = colour_channel(span.color.g), b = colour_channel(span.color.b);
    if (r != 0 || g != 0 || b != 0) {
      out += "color:#";
      append_hex_byte(out, r);
      append_hex_byte(out, g);
      append_hex_byte(out, b);
      out += ';';
    }
    out += "\">";
    out += format_span_inline(*s, span.text);
    out += "</div>\n";
  }
  if (join_hyphens) return join_hyphenated_lines(out, HyphenationConfig{2, true});
  return out;
}

}  // namespace pdf_kolim
