#pragma once
// The repair tree: a reference-counted DOM that the HTML5 tree builder
// fills through the sink operations below when a page must be repaired.
// Nodes are shared handles; a parent link never owns. Releasing a tree
// never recurses, whatever its depth. One thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornet {

enum class Namespace : std::uint8_t { None, Html, Svg, MathMl, XLink, Xml, Xmlns };

struct QualName {
  Namespace ns = Namespace::None;
  std::string local;
  std::string prefix;  // empty when none
  friend bool operator==(const QualName&, const QualName&) = default;
};

struct RcAttribute {
  QualName name;
  std::string value;
};

enum class QuirksMode : std::uint8_t { NoQuirks, Quirks, LimitedQuirks };

struct RcNode;
using Handle = std::shared_ptr<RcNode>;

struct RcDocument {};
struct RcDoctype {
  std::string name, public_id, system_id;
};
struct RcText {
  std::string contents;
};
struct RcComment {
  std::string contents;
};
struct RcElement {
  QualName name;
  std::vector<RcAttribute> attributes;
  Handle template_contents;  // a Document of its own for template elements
  bool annotation_xml_integration_point = false;
};
struct RcProcessingInstruction {
  std::string target, contents;
};

struct RcNode {
  using Kind = std::variant<RcDocument, RcDoctype, RcText, RcComment, RcElement, RcProcessingInstruction>;

  explicit RcNode(Kind k) : kind(std::move(k)) {}
  RcNode(const RcNode&) = delete;
  RcNode& operator=(const RcNode&) = delete;
  ~RcNode();

  Kind kind;
  std::weak_ptr<RcNode> parent;
  std::vector<Handle> children;

  RcElement* element() { return std::get_if<RcElement>(&kind); }
  const RcElement* element() const { return std::get_if<RcElement>(&kind); }
  RcText* text() { return std::get_if<RcText>(&kind); }
  bool is_document() const { return std::holds_alternative<RcDocument>(kind); }
};

// A child to insert: an existing node or a text to add.
using NodeOrText = std::variant<Handle, std::string>;

struct ElementFlags {
  bool is_template = false;
  bool annotation_xml_integration_point = false;
};

class RcDom {
 public:
  RcDom();

  // Sink operations. Misuse (a broken tree-builder contract) throws
  // InternalError with the message of the broken invariant. Handles of
  // nodes that move are taken by value: callers may pass references into
  // the very child lists an operation changes.
  void record_parse_error(std::string message) { errors_.push_back(std::move(message)); }
  const Handle& document_node() const { return document_; }
  const QualName& element_name(const Handle& node) const;
  Handle create_element(QualName name, std::vector<RcAttribute> attributes, ElementFlags flags);
  Handle create_comment(std::string text);
  void append_doctype(std::string name, std::string public_id, std::string system_id);
  void append(const Handle& parent, NodeOrText child);
  void append_based_on_parent(const Handle& element, const Handle& previous_element, NodeOrText child);
  void append_before_sibling(Handle sibling, NodeOrText child);
  const Handle& template_contents(const Handle& element) const;
  static bool same_node(const Handle& a, const Handle& b) { return a.get() == b.get(); }
  void set_quirks_mode(QuirksMode mode) { quirks_mode_ = mode; }
  void add_missing_attributes(const Handle& element, std::vector<RcAttribute> attributes);
  void detach_from_parent(Handle node);
  void reparent_children(const Handle& node, const Handle& new_parent);
  bool is_annotation_xml_integration_point(const Handle& element) const;

  const std::vector<std::string>& parse_errors() const { return errors_; }
  QuirksMode quirks_mode() const { return quirks_mode_; }

 private:
  struct Position {
    Handle parent;
    std::size_t index;
  };
  static std::optional<Position> parent_and_index(const Handle& node);
  static void attach_child(const Handle& parent, Handle node);

  Handle document_;
  std::vector<std::string> errors_;
  QuirksMode quirks_mode_ = QuirksMode::NoQuirks;
};

}  // namespace vornet
