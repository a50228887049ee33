/*
 * Maps the attributes of a graphic element to an image and leaves the writing to write_image,
 * which img elements use as well.
 */
#include "converter/handlers/image.h"
#include "text/link_target.h"

namespace vornet {

void handle_graphic(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                    const ConversionContext& ctx) {
  if (!doc.is_element(node)) return;
  std::string source;
  // The first name that has a value wins, even when that value is empty; the later names are then
  // not read.
  for (std::string_view name : {"url", "href", "xlink:href", "src"}) {
    if (auto value = attribute_text(node, doc, name)) {
      source = std::move(*value);
      break;
    }
  }
  const CowText target = markdown_link_target(source);
  std::optional<std::string> alt = attribute_text(node, doc, "alt");
  // The file name stands in for a missing alt; an alt that is present but empty is kept.
  if (!alt) alt = attribute_text(node, doc, "filename");
  std::optional<std::string> title = attribute_text(node, doc, "title");
  if (title && title->empty()) title.reset();
  write_image(out, target.view(), alt.value_or(std::string()), title ? std::optional<std::string_view>(*title) : std::nullopt, options,
              ctx);
}

}  // namespace vornet
