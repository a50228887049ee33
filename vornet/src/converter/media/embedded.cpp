/*
 * Routes one element by its tag name: svg and math go to their own writers, while the four media
 * tags leave no trace of themselves and have their children walked at the same depth.
 */
#include "converter/media/embedded.h"

#include "converter/media/svg.h"
#include "converter/walk.h"

namespace vornet {

bool handle_embedded(std::string_view tag, NodeId node, const ParsedDocument& doc, std::string& out,
                     const HtmlOptions& options, const ConversionContext& ctx, std::uint64_t depth,
                     const DomContext& dom) {
  if (tag == "svg") {
    handle_svg(node, doc, out, options, ctx, depth, dom);
  } else if (tag == "math") {
    handle_math(node, doc, out, options, ctx, depth, dom);
  } else if (tag == "iframe" || tag == "audio" || tag == "video" || tag == "picture") {
    // Media handlers are not in this build: their content is kept.
    walk_children(node, doc, out, options, ctx, depth, dom);
  } else {
    return false;
  }
  // True means the tag was recognised, even if nothing was written, as for an svg when images are
  // skipped.
  return true;
}

}  // namespace vornet
