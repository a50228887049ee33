// The whole HTML conversion on arbitrary bytes, with default options and
// with options that reach the other branches: never a crash, content that
// is valid UTF-8 ending in one line feed (or empty), and refusals only as
// input or parse errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/utf8.h"
#include "vornet/convert.h"

namespace {

void check(std::string_view html, const vornet::HtmlOptions& options) {
  const auto r = vornet::convert(html, options);
  if (!r) {
    using K = vornet::ConversionError::Kind;
    if (r.error().kind != K::InvalidInput && r.error().kind != K::Parse) std::abort();
    return;
  }
  if (!r->content) std::abort();
  const std::string_view out = *r->content;
  if (!platform::utf8::is_valid(out)) std::abort();
  if (!out.empty() && (out.back() != '\n' || out.ends_with("\n\n"))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  check(raw, vornet::HtmlOptions{});
  vornet::HtmlOptions other;
  other.tier_strategy = vornet::TierStrategy::Tier2;
  other.max_depth = 8;
  other.heading_style = vornet::HeadingStyle::Underlined;
  other.newline_style = vornet::NewlineStyle::Backslash;
  other.preprocessing_preset = vornet::PreprocessingPreset::Aggressive;
  other.escape_misc = true;
  other.preserve_whitespace = size % 2 == 0;
  other.strip_newlines = size % 3 == 0;
  other.reference_links = true;
  other.exclude_selectors = {"div.ad", "p > span"};
  other.strip_tags = {"span"};
  check(raw, other);
  // The inline handlers' other forms: Djot markers, preserved raw HTML,
  // tilde or indented code, highlight and script symbols, encoded links.
  vornet::HtmlOptions inline_forms;
  inline_forms.tier_strategy = vornet::TierStrategy::Tier2;
  inline_forms.output_format = vornet::OutputFormat::Djot;
  inline_forms.preserve_tags = {"kbd", "table"};
  inline_forms.code_block_style = size % 2 == 0 ? vornet::CodeBlockStyle::Tildes : vornet::CodeBlockStyle::Indented;
  inline_forms.highlight_style = size % 3 == 0 ? vornet::HighlightStyle::Html : vornet::HighlightStyle::Bold;
  inline_forms.sub_symbol = "<sub>";
  inline_forms.sup_symbol = "^";
  inline_forms.strong_em_symbol = U'_';
  inline_forms.encode_urls = true;
  inline_forms.default_title = true;
  inline_forms.skip_images = size % 5 == 0;
  inline_forms.inline_image_tags = {"h2", "a"};
  check(raw, inline_forms);
  return 0;
}
