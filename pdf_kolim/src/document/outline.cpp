#include "pdf_kolim/outline.h"

namespace pdf_kolim {

OutlineItem::~OutlineItem() {
  if (children.empty()) return;
  // Flatten the subtree so that a deep outline is freed without recursion.
  std::vector<OutlineItem> pending = std::move(children);
  while (!pending.empty()) {
    OutlineItem item = std::move(pending.back());
    pending.pop_back();
    for (auto& child : item.children) pending.push_back(std::move(child));
    item.children.clear();  // moved-from children hold no children of their own
  }
}

void collect_bookmark_entries(const std::vector<OutlineItem>& entries, std::uint32_t depth, std::uint32_t mode,
                              std::uint32_t max_depth, std::vector<BookmarkEntry>& out) {
  const std::uint32_t limit = max_depth == 0 ? 1 : max_depth;
  auto included = [&](std::uint64_t d) {
    if (mode == 0) return d == 1;
    if (mode == 1) return d <= limit;
    return true;
  };
  struct Level {
    const std::vector<OutlineItem>* items;
    std::size_t next;
    std::uint64_t depth;
  };
  std::vector<Level> stack{{&entries, 0, depth}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.items->size()) {
      stack.pop_back();
      continue;
    }
    const OutlineItem& item = (*level.items)[level.next++];
    const std::uint64_t d = level.depth;
    if (included(d)) out.push_back({item.title, item.dest ? item.dest->page_index() : std::nullopt});
    if (!item.children.empty()) stack.push_back({&item.children, 0, d + 1});
  }
}

}  // namespace pdf_kolim
