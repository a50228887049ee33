#pragma once
// XHTML element trees (EPUB chapters) to model blocks and inlines: one
// recursive walk with a pending inline run that becomes a paragraph when a
// block-level element interrupts it. Logs nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "dovrel/xml.h"
#include "shared/html/css.h"

namespace dovrel::html {

// What the conversion asks the document about links, images and ids.
class HtmlResolver {
 public:
  virtual ~HtmlResolver() = default;
  virtual std::optional<LinkTarget> resolve_link(std::string_view href) = 0;
  virtual DocResult<std::optional<ImageSource>> resolve_image(std::string_view src) = 0;
  virtual std::string anchor_id(std::string_view id) = 0;
};

struct HtmlContext {
  std::vector<Block> blocks;
  std::vector<Inline> run;
  const RuleSet& rules;
  HtmlResolver& resolver;
  bool trim_leading = true;
};

// The blocks of the children of `root` (root itself is not interpreted).
DocResult<std::vector<Block>> html_to_blocks(const XmlElement& root, const RuleSet& rules, HtmlResolver& resolver);

DocResult<void> convert_children(HtmlContext& ctx, const XmlElement& element, StyleFlags flags);
DocResult<std::vector<Block>> element_blocks(HtmlContext& ctx, const XmlElement& element, StyleFlags flags,
                                             bool trim_leading);
DocResult<std::vector<Inline>> element_inlines(HtmlContext& ctx, const XmlElement& element, StyleFlags flags,
                                               bool trim_leading);
void flush_paragraph(HtmlContext& ctx);
bool run_ends_in_white_space(const std::vector<Inline>& run, bool trim_leading);
bool is_html_container(std::string_view name);

// Lists and tables (lists_tables.cpp).
DocResult<void> convert_html_list(HtmlContext& ctx, const XmlElement& list, StyleFlags flags);
DocResult<void> convert_html_table(HtmlContext& ctx, const XmlElement& table, StyleFlags flags);

}  // namespace dovrel::html
