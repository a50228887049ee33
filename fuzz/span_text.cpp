// Fuzz target: the span text routines over text from a page. The first
// byte sets the glyph-width count and the box width; the rest is the text.
// Folds never grow a text and keep valid UTF-8 valid; span output adds at
// most one byte; the tail is a suffix of at most 5 bytes; code units cover
// the bytes; redaction keeps or removes every glyph exactly once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/spans/redaction_runs.h"
#include "document/spans/script_text.h"
#include "document/spans/small_document.h"
#include "document/spans/span_text_output.h"
#include "pdf_kolim/text_helpers.h"
#include "platform/utf8.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool valid = platform::utf8::is_valid(text);

  for (const std::string& folded :
       {pdf_kolim::fold_cjk_radicals(text), pdf_kolim::fold_arabic_presentation_forms(text)}) {
    check(folded.size() <= text.size());
    if (valid) check(platform::utf8::is_valid(folded));
  }
  if (valid) check(pdf_kolim::join_split_arabic_words(text).size() <= text.size());

  pdf_kolim::TextSpan span;
  span.text = std::string(text);
  span.font_size = 10;
  span.bbox.width = static_cast<float>(control);
  span.char_widths.assign(control % 8, 5.0f);
  std::string out;
  pdf_kolim::append_span_text(out, span);
  check(out.size() <= text.size() + 1);

  const std::string_view tail = pdf_kolim::text_tail(text);
  check(tail.size() <= (text.size() < 6 ? text.size() : 5) && text.ends_with(tail));

  check(pdf_kolim::one_byte_code_units(text).size() == text.size());
  check(pdf_kolim::two_byte_code_units(text).size() == text.size() / 2);

  // Glyphs of 18 bytes each: x, y, width, height as floats, a code byte and
  // a text byte; the first glyph's box is the region.
  std::vector<pdf_kolim::LaidOutGlyph> glyphs;
  for (std::size_t at = 0; at + 18 <= text.size(); at += 18) {
    pdf_kolim::LaidOutGlyph g;
    float v[4];
    std::memcpy(v, text.data() + at, sizeof v);
    g.bbox = {v[0], v[1], v[2], v[3]};
    g.code = static_cast<unsigned char>(text[at + 16]);
    g.text = std::string(1, text[at + 17]);
    glyphs.push_back(std::move(g));
  }
  if (!glyphs.empty()) {
    const pdf_kolim::Rect& r = glyphs[0].bbox;
    const std::vector<pdf_kolim::RedactionRegion> regions{{r.x, r.y, r.x + r.width, r.y + r.height, {}}};
    const auto split = pdf_kolim::split_text_runs_around_regions(glyphs, regions, static_cast<float>(control) / 16);
    std::size_t kept = 0;
    for (const auto& run : split.runs) kept += run.text.size();
    check(kept + split.removed_count == glyphs.size());
    check(split.removed_codes.size() <= split.removed_count);
  }
  return 0;
}
