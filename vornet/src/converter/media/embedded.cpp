#include "converter/media/embedded.h"

#include "converter/block/block_handlers.h"
#include "converter/media/svg.h"

namespace vornet {

bool handle_embedded(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                     const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                     const DomContext& dom) {
  if (tag == "svg") {
    handle_svg(node, doc, out, options, ctx, depth, dom);
  } else if (tag == "math") {
    handle_math(node, doc, out, options, ctx, depth, dom);
  } else if (tag == "audio" || tag == "video") {
    render_media(node, doc, out, options, ctx, depth, dom);
  } else if (tag == "iframe") {
    render_iframe(node, doc, out, options, ctx);
  } else if (tag == "picture") {
    render_picture(node, doc, out, options, ctx, depth, dom);
  } else {
    return false;
  }
  return true;
}

}  // namespace vornet
