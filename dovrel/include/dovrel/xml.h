#pragma once
// The parsed form of one XML part (an OOXML or ODF part, an EPUB document,
// an embedded drawing) and the queries readers run over it. Names compare
// as namespace URI plus local name, so prefixes never matter, and Strict
// OOXML parts answer to the transitional URIs.
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovrel/error.h"

namespace dovrel {

inline constexpr std::string_view kMarkupCompatibilityNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A namespace URI, shared by every element and attribute of one part that
// is in it; empty for "no namespace".
class XmlNamespace {
 public:
  XmlNamespace() = default;
  explicit XmlNamespace(std::string uri) : uri_(std::make_shared<const std::string>(std::move(uri))) {}
  // A namespace over text that lives for the whole process (the table of
  // common URIs): copies share no count, so building and dropping trees
  // in it costs no atomic traffic.
  static XmlNamespace of_static(const std::string& uri) {
    XmlNamespace ns;
    ns.uri_ = std::shared_ptr<const std::string>(std::shared_ptr<const std::string>(), &uri);
    return ns;
  }
  bool has_value() const { return uri_ != nullptr; }
  std::string_view uri() const { return uri_ ? std::string_view(*uri_) : std::string_view(); }
  // True when there is a namespace and it is `uri`.
  bool is(std::string_view uri) const { return uri_ && *uri_ == uri; }
  // True when both hold the very same text (not merely equal texts).
  bool shares_text_with(const XmlNamespace& other) const { return uri_ && uri_ == other.uri_; }
  friend bool operator==(const XmlNamespace& a, const XmlNamespace& b) {
    return a.has_value() == b.has_value() && a.uri() == b.uri();
  }

 private:
  std::shared_ptr<const std::string> uri_;
};

struct XmlAttribute {
  std::string local_name;  // without its prefix
  std::string value;       // decoded
  XmlNamespace ns;         // none without a prefix or for an unbound one
};

// A qualified-name key: namespace URI and local name.
struct XmlName {
  std::string_view ns;
  std::string_view local;
};

class XmlNode;
class XmlNamedDescendants;

// An element. Move-only; destroying one never recurses, however deep the
// tree (trees built in code may be deeper than parsed ones).
class XmlElement {
 public:
  std::string local_name;               // without its prefix; empty for the document node
  std::vector<XmlAttribute> attributes;  // document order, namespace declarations left out
  std::vector<XmlNode> children;         // document order
  XmlNamespace ns;                       // none when the prefix or default namespace is unbound

  XmlElement();
  explicit XmlElement(std::string local_name, XmlNamespace ns = {});
  XmlElement(XmlElement&& other) noexcept;
  XmlElement& operator=(XmlElement&& other) noexcept;
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;
  ~XmlElement();

  // True when the element has a namespace equal to `ns` and its local name
  // is `local`; an element without a namespace never matches.
  // The local name is tested first: it is short and usually differs.
  bool matches(std::string_view ns, std::string_view local) const { return local_name == local && this->ns.is(ns); }
  static bool name_eq(XmlName key, const XmlElement& element) { return element.matches(key.ns, key.local); }

  // The first direct child element that matches, or null.
  const XmlElement* child(std::string_view ns, std::string_view local) const;
  // Every matching element below this one (not itself), depth-first in
  // document order, walked lazily with an explicit stack.
  XmlNamedDescendants descendants_named(std::string_view ns, std::string_view local) const;
  // The first of descendants_named, or null.
  const XmlElement* find_descendant(std::string_view ns, std::string_view local) const;

  // The attribute with that namespace and local name; failing that, one
  // with that local name and no namespace.
  std::optional<std::string_view> attr(std::string_view ns, std::string_view local) const;
  // Exactly that namespace and local name.
  std::optional<std::string_view> attr_ns(std::string_view ns, std::string_view local) const;
  // That local name and no namespace.
  std::optional<std::string_view> attr_unqualified(std::string_view local) const;
  // That local name in any namespace.
  std::optional<std::string_view> attr_local(std::string_view local) const;

  // Every descendant text node, concatenated in document order.
  std::string text_content() const;

 private:
  void release_children() noexcept;
};

// A text node or an element.
class XmlNode {
 public:
  XmlNode(std::string text) : value_(std::in_place_index<0>, std::move(text)) {}
  XmlNode(XmlElement&& element) : value_(std::in_place_index<1>, std::move(element)) {}

  bool is_text() const { return value_.index() == 0; }
  bool is_element() const { return value_.index() == 1; }
  const std::string* text() const { return std::get_if<0>(&value_); }
  std::string* text() { return std::get_if<0>(&value_); }
  const XmlElement* element() const { return std::get_if<1>(&value_); }
  XmlElement* element() { return std::get_if<1>(&value_); }

 private:
  std::variant<std::string, XmlElement> value_;
};

// Inline so that building and moving trees pays no call for the usual
// element: a moved-from or leaf element has no children to release.
inline XmlElement::XmlElement(XmlElement&& other) noexcept = default;
inline XmlElement::~XmlElement() {
  if (!children.empty()) release_children();
}

// The document-order walk below an element: each call yields the next node
// (text nodes too), null at the end.
class XmlDescendants {
 public:
  explicit XmlDescendants(const XmlElement& root);
  const XmlNode* next();

 private:
  std::vector<const XmlNode*> stack_;
};

// The elements below an element that match one name; see
// XmlElement::descendants_named.
class XmlNamedDescendants {
 public:
  class iterator {
   public:
    using value_type = XmlElement;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const XmlElement& operator*() const { return *current_; }
    const XmlElement* operator->() const { return current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.current_ == nullptr; }

   private:
    friend class XmlNamedDescendants;
    iterator(const XmlElement& root, XmlName name) : walk_(std::make_shared<XmlDescendants>(root)), name_(name) {
      advance();
    }
    void advance();
    std::shared_ptr<XmlDescendants> walk_;
    XmlName name_;
    const XmlElement* current_ = nullptr;
  };

  XmlNamedDescendants(const XmlElement& root, XmlName name) : root_(&root), name_(name) {}
  iterator begin() const { return iterator(*root_, name_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  const XmlElement* root_;
  XmlName name_;
};

// Parses the bytes of one part into its document node: an element with an
// empty local name whose children are the part's top-level nodes (the root
// element among them). The encoding comes from a byte-order mark or the
// declaration; unclosed and mismatched elements are repaired (with a
// warning); a declared DTD is skipped, so its entities stay literal. Fails
// with ResourceLimit (max_xml_depth, max_xml_nodes, max_xml_attributes) or
// with Malformed "unparseable xml: ..." for what cannot be tokenized.
DocResult<XmlElement> parse_xml(std::string_view data);

// Elements a reader never looks into, by name, and the names it looks up
// at any depth; see parse_xml_pruned.
struct XmlPruning {
  std::span<const XmlName> skip;
  std::span<const XmlName> wanted;
};

// parse_xml for a reader that needs little of a large part: elements named
// in `pruning.skip` are left out with all they hold, while the whole text is
// still tokenized, counted, limited and repaired as parse_xml does it.
// Nothing when a left-out subtree holds an element named in `wanted`: the
// caller then parses whole, so lookups by those names see the same tree.
DocResult<std::optional<XmlElement>> parse_xml_pruned(std::string_view data, const XmlPruning& pruning);

// A Strict OOXML namespace URI ("http://purl.oclc.org/ooxml/<area>/<rest>")
// in its transitional form ("http://schemas.openxmlformats.org/<area>/2006/<rest>");
// any other URI unchanged.
std::string strict_to_transitional(std::string_view uri);

// The child of an mc:AlternateContent element to read: the first mc:Choice
// whose Requires names only namespaces in `understood` (or has no Requires),
// else the first mc:Fallback, else null.
const XmlElement* resolve_alternate_content(const XmlElement& element, std::span<const std::string_view> understood);

}  // namespace dovrel
