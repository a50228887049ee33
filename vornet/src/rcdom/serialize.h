#pragma once
// Writing the repair tree back out as HTML, after the HTML standard's
// fragment serialization: text outside raw-text elements escapes '&',
// U+00A0, '<' and '>'; attribute values are always double-quoted and escape
// '&', U+00A0 and '"'; void elements get no end tag. A template's contents
// are not written (only its children, which the tree builder keeps apart).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "rcdom/rcdom.h"

namespace vornet {

class HtmlSerializer {
 public:
  explicit HtmlSerializer(std::string& out) : out_(out) {}

  void start_element(const QualName& name, const std::vector<RcAttribute>& attributes);
  void end_element(const QualName& name);
  void write_text(std::string_view text);
  void write_comment(std::string_view text);
  void write_doctype(std::string_view name);
  void write_processing_instruction(std::string_view target, std::string_view data);

  // Void elements serialize without children or end tag.
  static bool is_void(const QualName& name);

 private:
  std::string& out_;
  std::vector<bool> raw_text_parent_;  // per open element
};

enum class TraversalScope { IncludeNode, ChildrenOnly };

// Feeds the node with its subtree, or only its children, to the serializer
// with an explicit work stack. Refuses the document node itself in
// IncludeNode scope ("Can't serialize Document node itself").
std::expected<void, std::string> serialize_dom_node(const Handle& node, HtmlSerializer& serializer,
                                                    TraversalScope scope);

}  // namespace vornet
