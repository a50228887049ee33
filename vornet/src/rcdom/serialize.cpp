/*
 * Turns a DOM subtree into HTML text appended to a string the caller owns. The traversal walks the
 * nodes with its own stack and calls the serializer once per opening, closing or leaf node. The
 * serializer in turn keeps one flag per open element, which decides whether text is escaped, so
 * start_element and end_element must be called in pairs, void elements included.
 */
#include "rcdom/serialize.h"

#include <array>
#include <variant>

#include "text/tag_tests.h"

namespace vornet {

namespace {

// Parents whose text is written as it stands. noscript is not among them:
// the tree builder parses with scripting off, so its content is markup.
bool is_raw_text_parent(const QualName& name) {
  static constexpr std::array<std::string_view, 7> kRaw{"style",   "script",   "xmp",      "iframe",
                                                        "noembed", "noframes", "plaintext"};
  // The namespace matters: text in an SVG style element is escaped, while text in an HTML one is
  // not.
  if (name.ns != Namespace::Html) return false;
  for (std::string_view r : kRaw)
    if (name.local == r) return true;
  return false;
}

// Copies unchanged stretches in one go: run marks the first byte not yet written. For "a<b" in
// text mode, the '<' at 1 flushes "a", adds "&lt;" and sets run to 2; the final append writes "b".
void escape(std::string& out, std::string_view text, bool attribute_mode) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* rep = nullptr;
    std::size_t len = 1;
    if (c == '&') rep = "&amp;";
    else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') rep = "&nbsp;", len = 2;
    else if (attribute_mode && c == '"') rep = "&quot;";
    else if (!attribute_mode && c == '<') rep = "&lt;";
    else if (!attribute_mode && c == '>') rep = "&gt;";
    if (!rep) continue;
    out.append(text.data() + run, i - run);
    out.append(rep);
    run = i + len;
    // The loop adds one itself, so this skips only the second byte of a two-byte U+00A0. A 0xC2
    // byte starting another character is copied as it stands.
    i += len - 1;
  }
  out.append(text.data() + run, text.size() - run);
}

// For the XML, XLink and XMLNS namespaces the written prefix is fixed and the stored one ignored.
// A plain xmlns attribute stays "xmlns", while local name "xlink" in that namespace becomes
// "xmlns:xlink".
void append_attribute_name(std::string& out, const QualName& name) {
  switch (name.ns) {
    case Namespace::Xml: out += "xml:"; break;
    case Namespace::XLink: out += "xlink:"; break;
    case Namespace::Xmlns:
      if (name.local != "xmlns") out += "xmlns:";
      break;
    default:
      if (!name.prefix.empty()) out += name.prefix + ":";
      break;
  }
  out += name.local;
}

}  // namespace

bool HtmlSerializer::is_void(const QualName& name) { return name.ns == Namespace::Html && is_void_element(name.local); }

void HtmlSerializer::start_element(const QualName& name, const std::vector<RcAttribute>& attributes) {
  out_ += '<';
  out_ += name.local;
  for (const RcAttribute& a : attributes) {
    out_ += ' ';
    append_attribute_name(out_, a.name);
    out_ += "=\"";
    escape(out_, a.value, true);
    out_ += '"';
  }
  out_ += '>';
  raw_text_parent_.push_back(is_raw_text_parent(name));
}

void HtmlSerializer::end_element(const QualName& name) {
  // Popped before the void check because start_element pushes a flag for void elements too;
  // returning first would leave a stale flag for the text that follows.
  if (!raw_text_parent_.empty()) raw_text_parent_.pop_back();
  if (is_void(name)) return;
  out_ += "</";
  out_ += name.local;
  out_ += '>';
}

void HtmlSerializer::write_text(std::string_view text) {
  // Only the innermost open element counts. With none open, the text is escaped.
  if (!raw_text_parent_.empty() && raw_text_parent_.back()) out_.append(text);
  else escape(out_, text, false);
}

void HtmlSerializer::write_comment(std::string_view text) {
  out_ += "<!--";
  out_.append(text);
  out_ += "-->";
}

void HtmlSerializer::write_doctype(std::string_view name) {
  out_ += "<!DOCTYPE ";
  out_.append(name);
  out_ += '>';
}

void HtmlSerializer::write_processing_instruction(std::string_view target, std::string_view data) {
  out_ += "<?";
  out_.append(target);
  out_ += ' ';
  out_.append(data);
  out_ += '>';
}

// The stack holds plain pointers, so the tree must stay alive and unchanged during the walk. On
// failure, output written so far remains in the string.
std::expected<void, std::string> serialize_dom_node(const Handle& node, HtmlSerializer& serializer,
                                                    TraversalScope scope) {
  struct Step {
    const RcNode* node;
    bool close;
  };
  std::vector<Step> stack;  // the next step is at the back
  if (scope == TraversalScope::IncludeNode) {
    stack.push_back(Step{node.get(), false});
  } else {
    // Pushed in reverse, because the stack hands out the last entry first and the children must
    // come out in document order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(Step{it->get(), false});
  }
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const RcNode& n = *step.node;
    if (const RcElement* e = n.element()) {
      if (step.close) {
        serializer.end_element(e->name);
        continue;
      }
      serializer.start_element(e->name, e->attributes);
      // The closing step goes below the children and so runs after all of them. A void element
      // needs it as well, to drop its flag, but its children are skipped.
      stack.push_back(Step{&n, true});
      if (HtmlSerializer::is_void(e->name)) continue;
      for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(Step{it->get(), false});
      continue;
    }
    if (const auto* t = std::get_if<RcText>(&n.kind)) serializer.write_text(t->contents);
    else if (const auto* c = std::get_if<RcComment>(&n.kind)) serializer.write_comment(c->contents);
    else if (const auto* d = std::get_if<RcDoctype>(&n.kind)) serializer.write_doctype(d->name);
    else if (const auto* p = std::get_if<RcProcessingInstruction>(&n.kind))
      serializer.write_processing_instruction(p->target, p->contents);
    else return std::unexpected(std::string("Can't serialize Document node itself"));
  }
  return {};
}

}  // namespace vornet
