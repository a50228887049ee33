// The XML tree's elements: construction, destruction without recursion, and
// the read-only queries readers use.
#include "dovrel/xml.h"

#include <algorithm>

#include "dovrel/limits.h"
#include "package/xml_storage.h"
#include "shared/white_space.h"

namespace dovrel {

XmlElement::XmlElement(std::string local_name, XmlNamespace ns) : local_name(std::move(local_name)), ns(std::move(ns)) {}

void XmlElement::StorageDeleter::operator()(XmlStorage* storage) const noexcept { delete storage; }

XmlElement& XmlElement::operator=(XmlElement&& other) noexcept {
  if (this != &other) {
    if (children.owns_items()) release_children();
    local_name = std::move(other.local_name);
    attributes = std::move(other.attributes);
    children = std::move(other.children);
    ns = std::move(other.ns);
    // Last: the old storage may hold what the old fields viewed.
    storage_ = std::move(other.storage_);
  }
  return *this;
}

namespace {

// Levels a release walks by recursion before it turns to a work list.
constexpr unsigned kRecursiveLevels = 64;

// Empties a subtree below the recursion budget through one work list: every
// element that owns children is moved there before its parent goes, so no
// destructor meets more than leaves, however deep the tree. Borrowed lists
// (parsed trees) hold nothing to release.
void release_iteratively(XmlList<XmlNode>& nodes) noexcept {
  try {
    std::vector<XmlElement> work;
    auto take = [&](XmlList<XmlNode>& from) {
      for (XmlNode& n : from)
        if (XmlElement* e = n.element(); e && e->children.owns_items()) work.push_back(std::move(*e));
    };
    take(nodes);
    nodes.clear();
    while (!work.empty()) {
      XmlElement e = std::move(work.back());
      work.pop_back();
      take(e.children);
    }
  } catch (...) {
    // Out of memory for the work list: the rest unwinds the ordinary way.
  }
}

// Empties children bottom-up, so each destructor finds its children gone.
void release(XmlList<XmlNode>& nodes, unsigned level) noexcept {
  if (level >= kRecursiveLevels) {
    release_iteratively(nodes);
    return;
  }
  for (XmlNode& n : nodes)
    if (XmlElement* e = n.element(); e && e->children.owns_items()) release(e->children, level + 1);
  nodes.clear();
}

}  // namespace

void XmlElement::release_children() noexcept {
  if (children.owns_items()) release(children, 0);
}

const XmlElement* XmlElement::child(std::string_view ns, std::string_view local) const {
  for (const XmlNode& n : children)
    if (const XmlElement* e = n.element(); e && e->matches(ns, local)) return e;
  return nullptr;
}

XmlNamedDescendants XmlElement::descendants_named(std::string_view ns, std::string_view local) const {
  return XmlNamedDescendants(*this, XmlName{ns, local});
}

namespace {

// Document order, as XmlDescendants walks, without its heap stack while the
// tree is no deeper than parsed trees can be; deeper levels take the walk.
const XmlElement* find_below(const XmlElement& root, std::string_view ns, std::string_view local, std::size_t depth) {
  if (depth >= limits::kMaxXmlDepth.value) {
    XmlDescendants walk(root);
    while (const XmlNode* n = walk.next())
      if (const XmlElement* e = n->element(); e && e->matches(ns, local)) return e;
    return nullptr;
  }
  for (const XmlNode& n : root.children)
    if (const XmlElement* e = n.element()) {
      if (e->matches(ns, local)) return e;
      if (const XmlElement* found = find_below(*e, ns, local, depth + 1)) return found;
    }
  return nullptr;
}

}  // namespace

const XmlElement* XmlElement::find_descendant(std::string_view ns, std::string_view local) const {
  return find_below(*this, ns, local, 0);
}

std::optional<std::string_view> XmlElement::attr(std::string_view ns, std::string_view local) const {
  if (auto v = attr_ns(ns, local)) return v;
  return attr_unqualified(local);
}

std::optional<std::string_view> XmlElement::attr_ns(std::string_view ns, std::string_view local) const {
  for (const XmlAttribute& a : attributes)
    if (same_name(a.local_name, local) && a.ns.is(ns)) return a.value;
  return std::nullopt;
}

std::optional<std::string_view> XmlElement::attr_unqualified(std::string_view local) const {
  for (const XmlAttribute& a : attributes)
    if (same_name(a.local_name, local) && !a.ns.has_value()) return a.value;
  return std::nullopt;
}

std::optional<std::string_view> XmlElement::attr_local(std::string_view local) const {
  for (const XmlAttribute& a : attributes)
    if (same_name(a.local_name, local)) return a.value;
  return std::nullopt;
}

std::string XmlElement::text_content() const {
  std::string out;
  // Most elements hold texts only, mostly one: they are joined in place,
  // without the walk's stack.
  const bool flat = std::none_of(children.begin(), children.end(), [](const XmlNode& n) { return n.element(); });
  if (flat) {
    for (const XmlNode& n : children)
      if (const XmlString* t = n.text()) out += t->view();
    return out;
  }
  XmlDescendants walk(*this);
  while (const XmlNode* n = walk.next())
    if (const XmlString* t = n->text()) out += t->view();
  return out;
}

XmlDescendants::XmlDescendants(const XmlElement& root) {
  stack_.reserve(root.children.size());
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack_.push_back(&*it);
}

const XmlNode* XmlDescendants::next() {
  if (stack_.empty()) return nullptr;
  const XmlNode* n = stack_.back();
  stack_.pop_back();
  if (const XmlElement* e = n->element())
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) stack_.push_back(&*it);
  return n;
}

void XmlNamedDescendants::iterator::advance() {
  current_ = nullptr;
  while (const XmlNode* n = walk_->next()) {
    const XmlElement* e = n->element();
    if (e && XmlElement::name_eq(name_, *e)) {
      current_ = e;
      return;
    }
  }
}

const XmlElement* resolve_alternate_content(const XmlElement& element, std::span<const std::string_view> understood) {
  for (const XmlNode& n : element.children) {
    const XmlElement* choice = n.element();
    if (!choice || !choice->matches(kMarkupCompatibilityNs, "Choice")) continue;
    const std::optional<std::string_view> requires_ = choice->attr(kMarkupCompatibilityNs, "Requires");
    if (!requires_) return choice;
    bool all = true;
    for_each_white_space_piece(*requires_, [&](std::string_view piece) {
      bool known = false;
      for (std::string_view u : understood) known = known || u == piece;
      all = all && known;
    });
    if (all) return choice;
  }
  for (const XmlNode& n : element.children)
    if (const XmlElement* e = n.element(); e && e->matches(kMarkupCompatibilityNs, "Fallback")) return e;
  return nullptr;
}

}  // namespace dovrel
