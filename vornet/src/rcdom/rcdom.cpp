/*
 * Implements the tree operations through which a tree builder creates, links, moves and merges
 * nodes. Ownership runs downward through child lists and template contents, while the weak parent
 * link leads back up. The operations therefore keep two facts in step: a node's parent link and
 * its place in that parent's child list. Adjacent text is joined on insertion where possible, and
 * broken links surface as InternalError.
 */
#include "rcdom/rcdom.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "internal_error.h"

namespace vornet {

namespace {

Handle make_node(RcNode::Kind kind) { return std::make_shared<RcNode>(std::move(kind)); }

// Takes the text of a NodeOrText, or null for a node.
const std::string* as_text(const NodeOrText& child) { return std::get_if<std::string>(&child); }

// Returns false when the node is not text, which tells the caller to create a text node instead.
bool append_to_existing_text(const Handle& node, const std::string& text) {
  RcText* t = node->text();
  if (!t) return false;
  t->contents += text;
  return true;
}

// Whether a parent link was set, followable or not (an empty weak pointer
// shares no owner with anything).
bool has_link(const std::weak_ptr<RcNode>& link) {
  // Comparing owners, not calling expired(), tells a link that was never set from one whose parent
  // has been released. The second still counts as a link, so parent_and_index can report it as
  // dangling.
  const std::weak_ptr<RcNode> none;
  return link.owner_before(none) || none.owner_before(link);
}

struct QualNameHash {
  // Mixes the same three fields that QualName's equality compares, so equal names hash alike. The
  // shift keeps a local name and an equal prefix from cancelling each other out.
  std::size_t operator()(const QualName& q) const {
    return std::hash<std::string>()(q.local) ^ (std::hash<std::string>()(q.prefix) << 1) ^
           static_cast<std::size_t>(q.ns);
  }
};

}  // namespace

// Children are moved into a work list before release, so that no node's
// destructor has children of its own left to destroy: deep trees are
// released without recursion.
RcNode::~RcNode() {
  std::vector<Handle> work = std::move(children);
  if (RcElement* e = element(); e && e->template_contents) work.push_back(std::move(e->template_contents));
  while (!work.empty()) {
    Handle h = std::move(work.back());
    work.pop_back();
    // A count of 1 means the work list holds the last owner, so the node dies at the end of this
    // iteration and its children can be taken. With another owner left, the subtree must stay
    // intact, and only this handle is dropped.
    if (h.use_count() == 1) {
      std::move(h->children.begin(), h->children.end(), std::back_inserter(work));
      h->children.clear();
      if (RcElement* e = h->element(); e && e->template_contents) work.push_back(std::move(e->template_contents));
    }
  }
}

RcDom::RcDom() : document_(make_node(RcDocument{})) {}

const QualName& RcDom::element_name(const Handle& node) const {
  const RcElement* e = node->element();
  if (!e) throw InternalError("not an element!");
  return e->name;
}

Handle RcDom::create_element(QualName name, std::vector<RcAttribute> attributes, ElementFlags flags) {
  RcElement e;
  e.name = std::move(name);
  e.attributes = std::move(attributes);
  // Template contents hang off the element and not its child list, and this document node gets no
  // parent link. Walks over children therefore do not reach them.
  if (flags.is_template) e.template_contents = make_node(RcDocument{});
  e.annotation_xml_integration_point = flags.annotation_xml_integration_point;
  return make_node(std::move(e));
}

Handle RcDom::create_comment(std::string text) { return make_node(RcComment{std::move(text)}); }

void RcDom::append_doctype(std::string name, std::string public_id, std::string system_id) {
  attach_child(document_, make_node(RcDoctype{std::move(name), std::move(public_id), std::move(system_id)}));
}

// Precondition: the node has never been linked or has been detached since. Even a link to a
// released parent is refused, which keeps a node from standing in two child lists.
void RcDom::attach_child(const Handle& parent, Handle node) {
  if (has_link(node->parent)) throw InternalError("attach_child: node already has a parent");
  node->parent = parent;
  parent->children.push_back(std::move(node));
}

// Gives nullopt only for a node without a link. A link whose parent is gone, or whose parent does
// not list the node, breaks the tree's invariant and throws. The search is linear in the number of
// siblings.
std::optional<RcDom::Position> RcDom::parent_and_index(const Handle& node) {
  if (!has_link(node->parent)) return std::nullopt;
  Handle parent = node->parent.lock();
  if (!parent) throw InternalError("dangling weak pointer");
  const auto it = std::find(parent->children.begin(), parent->children.end(), node);
  if (it == parent->children.end()) throw InternalError("have parent but couldn't find in parent's children!");
  const auto index = static_cast<std::size_t>(it - parent->children.begin());
  return Position{std::move(parent), index};
}

// Does nothing for a node without a parent. The by-value handle keeps the node alive after the
// erase drops the list's own handle, so the link can still be reset; that reset is what lets
// attach_child accept the node again.
void RcDom::detach_from_parent(Handle node) {
  const auto pos = parent_and_index(node);
  if (!pos) return;
  pos->parent->children.erase(pos->parent->children.begin() + static_cast<std::ptrdiff_t>(pos->index));
  node->parent.reset();
}

// Text joins a last child that is already text: "ab" followed by "cd" leaves one node, "abcd". A
// node is not detached first, unlike in append_before_sibling, so one that still has a parent
// makes attach_child throw.
void RcDom::append(const Handle& parent, NodeOrText child) {
  if (const std::string* text = as_text(child)) {
    if (!parent->children.empty() && append_to_existing_text(parent->children.back(), *text)) return;
    attach_child(parent, make_node(RcText{std::move(std::get<std::string>(child))}));
    return;
  }
  attach_child(parent, std::move(std::get<Handle>(child)));
}

void RcDom::append_based_on_parent(const Handle& element, const Handle& previous_element, NodeOrText child) {
  // With a parent link the child goes in just before the element; without one it becomes the last
  // content of previous_element.
  if (has_link(element->parent)) append_before_sibling(element, std::move(child));
  else append(previous_element, std::move(child));
}

void RcDom::append_before_sibling(Handle sibling, NodeOrText child) {
  const auto pos = parent_and_index(sibling);
  if (!pos) throw InternalError("append_before_sibling called on node without parent");
  const Handle& parent = pos->parent;
  Handle node;
  if (const std::string* text = as_text(child)) {
    // Only the node directly before the sibling can take the text. Text after it, or the sibling
    // itself, is not joined.
    if (pos->index > 0 && append_to_existing_text(parent->children[pos->index - 1], *text)) return;
    node = make_node(RcText{std::move(std::get<std::string>(child))});
  } else {
    node = std::move(std::get<Handle>(child));
  }
  detach_from_parent(node);
  // Found again after the detach: the node may have stood before the
  // sibling in the same list, which shifts the sibling's position.
  const auto at = std::find(parent->children.begin(), parent->children.end(), sibling);
  // Linked by hand because attach_child can only add at the end of the list.
  node->parent = parent;
  parent->children.insert(at, std::move(node));
}

const Handle& RcDom::template_contents(const Handle& element) const {
  const RcElement* e = element->element();
  if (!e || !e->template_contents) throw InternalError("not a template element!");
  return e->template_contents;
}

void RcDom::add_missing_attributes(const Handle& element, std::vector<RcAttribute> attributes) {
  RcElement* e = element->element();
  if (!e) throw InternalError("not an element");
  std::unordered_set<QualName, QualNameHash> present;
  // Only the names present beforehand are collected, so an existing attribute keeps its value.
  // Names differing just in namespace or prefix count as different.
  for (const RcAttribute& a : e->attributes) present.insert(a.name);
  for (RcAttribute& a : attributes)
    if (!present.contains(a.name)) e->attributes.push_back(std::move(a));
}

// Moves the children in order behind those new_parent already has: [a, b] moved to [x] gives [x,
// a, b]. Text nodes that meet at the join stay separate. Links are rewritten here and handles
// moved below, since both sides of the relation must change.
void RcDom::reparent_children(const Handle& node, const Handle& new_parent) {
  for (const Handle& child : node->children) {
    if (!has_link(child->parent))
      throw InternalError("invariant: child must have a parent during reparenting");
    const Handle previous = child->parent.lock();
    if (!previous) throw InternalError("dangling weak");
    if (previous != node) throw InternalError("invariant: reparented child's parent is not the node");
    child->parent = new_parent;
  }
  auto& to = new_parent->children;
  to.insert(to.end(), std::make_move_iterator(node->children.begin()), std::make_move_iterator(node->children.end()));
  // Moving left null handles in the old list; clearing removes them, so later walks do not meet
  // them.
  node->children.clear();
}

bool RcDom::is_annotation_xml_integration_point(const Handle& element) const {
  const RcElement* e = element->element();
  if (!e) throw InternalError("not an element!");
  return e->annotation_xml_integration_point;
}

}  // namespace vornet
