// The lightweight HTML parser and the tree path's tables on arbitrary
// bytes: the parse succeeds (the node limit is out of reach here), every
// node sits in its parent's child list, and the node tables, the misnesting
// check, text collection and selector queries run without crashing. The
// input's first line doubles as a selector.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "converter/dom_context.h"
#include "converter/misnesting.h"
#include "converter/utility/content/inline_text.h"
#include "parser/parse.h"
#include "parser/selector.h"
#include "platform/utf8.h"
#include "text/tag_tests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto parsed = vornet::parse_html(std::string(raw));
  if (!parsed) std::abort();
  const vornet::ParsedDocument& doc = *parsed;
  const vornet::DomContext dom = vornet::DomContext::build(doc);
  if (dom.size() != doc.node_count()) std::abort();

  std::size_t listed = doc.roots().size();
  for (vornet::NodeId id = 0; id < doc.node_count(); ++id) {
    for (const vornet::NodeId c : doc.children(id)) {
      if (c <= id || doc.parent(c) != id || dom.parent(c) != id) std::abort();
      ++listed;
    }
    if (!dom.reached(id)) std::abort();
    // Every view lies inside the source.
    const std::string_view v = doc.is_element(id) ? doc.tag_name(id) : doc.text(id);
    if (!v.empty() && (v.data() < doc.source().data() || v.data() + v.size() > doc.source().data() + size)) std::abort();
    (void)dom.tag_name(id, doc);
    (void)dom.next_element_sibling_name(id, doc);
    (void)dom.previous_element_sibling_name(id, doc);
    (void)dom.next_sibling_is_inline(id, doc);
    (void)dom.previous_sibling_is_inline(id, doc);
    (void)dom.followed_by_blank_text(id, doc);
    (void)vornet::first_source_src(doc.children(id), doc);
  }
  if (listed != doc.node_count()) std::abort();

  (void)vornet::has_misnested_structure(dom, doc);
  const vornet::LinkLabelParts label = vornet::collect_inline_text(doc.roots(), doc, dom);
  if (!platform::utf8::is_valid(label.text)) std::abort();
  for (const vornet::NodeId r : doc.roots())
    if (!platform::utf8::is_valid(vornet::collect_text_content(doc, dom, r))) std::abort();

  const std::string_view first_line = raw.substr(0, raw.find('\n'));
  if (const auto selectors = vornet::SelectorList::parse(first_line)) {
    for (const vornet::NodeId id : vornet::select_all(doc, *selectors))
      if (!selectors->matches(doc, id)) std::abort();
  }
  return 0;
}
