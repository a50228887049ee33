#pragma once
// Nested List blocks from the flat run of list paragraphs a reader collects.
#include <cstdint>
#include <vector>

#include "dovrel/model.h"

namespace dovrel {

// List nesting kept in the output; items nested deeper join the list of
// the deepest kept level, in order.
inline constexpr std::size_t kMaxListNesting = 32;

// One list paragraph waiting for assembly.
struct PendingListItem {
  ListItem item;
  std::uint64_t list_id = 0;  // items of one List share it (DOCX: the numbering instance)
  ListKind kind = ListKind::Bullet;
  std::uint64_t level = 0;    // smaller is further out; need not be contiguous
  std::uint64_t number = 0;   // the counter value an ordered list shows
};

// Assembles the items into List blocks; the walk keeps its own stack, so
// levels that rise item after item cost no call depth.
std::vector<Block> assemble_lists(std::vector<PendingListItem> items);

// Assembles and appends every pending item to `out`, leaving `pending` empty.
void assemble_pending_list_items(std::vector<Block>& out, std::vector<PendingListItem>& pending);
// Inline: readers ask at every paragraph, and mostly nothing is pending.
inline void flush_pending_list_items(std::vector<Block>& out, std::vector<PendingListItem>& pending) {
  if (!pending.empty()) assemble_pending_list_items(out, pending);
}

}  // namespace dovrel
