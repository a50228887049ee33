// Fuzz target: the Markdown conversion of one ordered page. The input is
// a list of spans, each a four-byte header (x, y, size, style bits) and a
// text that runs to the next 0x1F byte; style bits pick weight, italic,
// monospace, a list or heading role, a structure element, a block and a
// link annotation. The conversion never fails, and its Markdown is valid
// UTF-8 without NUL (NUL marks code blocks inside the converter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/reading_order.h"
#include "pdf_kolim/table.h"
#include "pipeline/converters/markdown_converter.h"
#include "platform/utf8.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

float coordinate(std::uint8_t b) {
  if (b == 0xFF) return __builtin_nanf("");
  return static_cast<float>(b) * 4.0F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<pdf_kolim::OrderedSpan> spans;
  std::size_t pos = 0;
  while (pos + 4 <= size && spans.size() < 2000) {
    const std::uint8_t x = data[pos], y = data[pos + 1], font = data[pos + 2], style = data[pos + 3];
    pos += 4;
    std::size_t end = pos;
    while (end < size && data[end] != 0x1F) ++end;
    pdf_kolim::TextSpan t;
    t.text.assign(reinterpret_cast<const char*>(data + pos), end - pos);
    pos = end + 1;
    t.font_size = font == 0xFF ? __builtin_nanf("") : static_cast<float>(font % 40);
    t.bbox = {coordinate(x), coordinate(y), 0.5F * t.font_size * static_cast<float>(t.text.size()), t.font_size};
    t.font_weight = (style & 1) ? pdf_kolim::FontWeight::Bold : pdf_kolim::FontWeight::Normal;
    t.is_italic = style & 2;
    t.is_monospace = style & 4;
    t.font_name = (style & 8) ? "A" : "B";
    pdf_kolim::OrderedSpan o =
        pdf_kolim::make_ordered_span(std::move(t), spans.size(), pdf_kolim::OrderSource::XYCut);
    if (style & 16) o.struct_role = {static_cast<std::uint8_t>((style >> 6) & 1), static_cast<std::uint8_t>(font % 8)};
    if (style & 32) o.struct_element = font % 3;
    if (style & 64) o.group = x % 2;
    if (style & 128) o.link_annotation = std::make_shared<const std::string>(o.span.text);
    spans.push_back(std::move(o));
  }
  for (const bool layout : {false, true}) {
    pdf_kolim::ConverterOptions options;
    options.preserve_layout = layout;
    options.bold_blank_spans = layout;
    const auto out = pdf_kolim::MarkdownConverter{}.convert(spans, {}, options);
    check(out.has_value());
    check(out->find('\0') == std::string::npos);
    check(platform::utf8::is_valid(*out));
  }
  return 0;
}
