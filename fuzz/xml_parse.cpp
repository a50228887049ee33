// One XML part's bytes to a tree: a tree or a DocError, never a crash; a
// tree holds only well-formed UTF-8 and stays within the nesting limit, and
// its queries and destruction run without recursion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "dovrel/limits.h"
#include "dovrel/xml.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = dovrel::parse_xml(bytes);
  if (!doc) {
    if (doc.error().display().empty()) std::abort();
    return 0;
  }
  struct Item {
    const dovrel::XmlElement* element;
    std::size_t depth;
  };
  std::vector<Item> stack{{&*doc, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.depth > dovrel::limits::kMaxXmlDepth.value + 1) std::abort();
    const dovrel::XmlElement& e = *item.element;
    if (!platform::utf8::is_valid(e.local_name) || !platform::utf8::is_valid(e.ns.uri())) std::abort();
    for (const dovrel::XmlAttribute& a : e.attributes)
      if (!platform::utf8::is_valid(a.local_name) || !platform::utf8::is_valid(a.value)) std::abort();
    for (const dovrel::XmlNode& n : e.children) {
      if (const dovrel::XmlString* t = n.text()) {
        if (!platform::utf8::is_valid(*t)) std::abort();
      } else {
        stack.push_back({n.element(), item.depth + 1});
      }
    }
    if (e.ns.has_value()) (void)e.find_descendant(e.ns.uri(), e.local_name);
    if (e.local_name == "AlternateContent") (void)dovrel::resolve_alternate_content(e, {});
  }
  (void)doc->text_content();
  return 0;
}
