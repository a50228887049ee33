/*
 * Gathers the CSS that applies to one chapter into the caller's rule set, walking the elements in
 * document order so that later rules are added after earlier ones. Text in style elements is
 * parsed straight into those rules, while a linked sheet is resolved against the chapter's path
 * and fetched through the cache. Chapters that share one cache share its parsed sheets, which is
 * why they are handed out as pointers to const.
 */
#include "formats/epub/stylesheets.h"

#include <vector>

#include "package/paths.h"
#include "platform/utf8.h"
#include "shared/white_space.h"

namespace dovrel::epub {
namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The attribute is a list of tokens compared without regard to ASCII case: "alternate StyleSheet"
// matches, "stylesheets" does not.
bool names_stylesheet(std::string_view rel) {
  bool found = false;
  for_each_white_space_piece(rel, [&](std::string_view token) { found = found || ascii_iequals(token, "stylesheet"); });
  return found;
}

}  // namespace

DocResult<std::shared_ptr<const html::StyleSheet>> StylesheetCache::get(Package& package, const std::string& path) {
  if (auto it = sheets_.find(path); it != sheets_.end()) return it->second;
  auto bytes = package.read_entry(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::shared_ptr<const html::StyleSheet> sheet;
  // An absent entry leaves the pointer null, and that null is cached as well, so later links to
  // the same path skip the lookup. A read error returns earlier and is not cached.
  if (*bytes) sheet = html::StyleSheet::parse(platform::utf8::decode_lossy((*bytes)->view()));
  sheets_.emplace(path, sheet);
  return sheet;
}

DocResult<void> collect_chapter_rules(const XmlElement& document, std::string_view chapter_path, Package& package,
                                      StylesheetCache& cache, html::RuleSet& rules) {
  // Pre-order, children pushed in reverse so they pop in document order.
  std::vector<const XmlElement*> stack;
  auto push_children = [&stack](const XmlElement& element) {
    for (auto it = element.children.rbegin(); it != element.children.rend(); ++it)
      if (const XmlElement* child = it->element()) stack.push_back(child);
  };
  push_children(document);
  while (!stack.empty()) {
    const XmlElement& element = *stack.back();
    stack.pop_back();
    if (element.local_name == "style") {
      html::parse_css_stylesheet(rules, element.text_content());
    } else if (element.local_name == "link") {
      const auto rel = element.attr_local("rel");
      const auto href = element.attr_local("href");
      if (!rel || !href || !names_stylesheet(*rel)) continue;
      auto resolved = resolve_part_path(chapter_path, *href);
      // An href that does not resolve only drops this link, whereas a read error below ends the
      // whole collection.
      if (!resolved) continue;
      auto sheet = cache.get(package, resolved->path);
      if (!sheet) return std::unexpected(std::move(sheet.error()));
      if (*sheet) rules.append(*sheet);
    } else {
      push_children(element);
    }
  }
  return {};
}

}  // namespace dovrel::epub
