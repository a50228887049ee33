#include "shared/lists.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace dovrel {
namespace {

constexpr std::uint64_t kNoListId = std::numeric_limits<std::uint64_t>::max();

struct OpenList {
  List list;
  std::uint64_t list_id = 0;
  std::uint64_t last_number = 0;
};

// One run of items assembled at its own base level: the items from where
// it began up to `end`.
struct Run {
  std::size_t end;
  std::uint64_t base;
  std::optional<OpenList> current;
  std::vector<Block> out;

  void close() {
    if (current && !current->list.items.empty()) out.emplace_back(std::move(current->list));
    current.reset();
  }
};

// The run that starts at `first` and holds the items deeper than `outer`.
Run nested_run(const std::vector<PendingListItem>& items, std::size_t first, std::size_t limit, std::uint64_t outer) {
  std::size_t end = first;
  std::uint64_t base = items[first].level;
  while (end < limit && items[end].level > outer) base = std::min(base, items[end++].level);
  return Run{end, base, std::nullopt, {}};
}

void add_base_item(Run& run, PendingListItem& p) {
  const bool continues = run.current && run.current->list_id == p.list_id && run.current->list.kind == p.kind &&
                         (p.kind == ListKind::Bullet ||
                          (run.current->last_number != std::numeric_limits<std::uint64_t>::max() &&
                           p.number == run.current->last_number + 1));
  if (!continues) {
    run.close();
    OpenList open;
    open.list.kind = p.kind;
    open.list.start = p.kind == ListKind::Bullet ? 1 : p.number;
    open.list_id = p.list_id;
    run.current = std::move(open);
  }
  run.current->list.items.push_back(std::move(p.item));
  run.current->last_number = p.number;
}

// The blocks of a finished nested run go into the last item of the list
// around them; without one, into an empty item of a new bullet list.
void adopt_nested(Run& run, std::vector<Block> blocks) {
  if (blocks.empty()) return;
  if (!run.current) {
    OpenList wrapper;
    wrapper.list.kind = ListKind::Bullet;
    wrapper.list.start = 1;
    wrapper.list_id = kNoListId;
    wrapper.last_number = 0;
    wrapper.list.items.emplace_back();
    run.current = std::move(wrapper);
  }
  std::vector<Block>& target = run.current->list.items.back().blocks;
  for (Block& b : blocks) target.push_back(std::move(b));
}

}  // namespace

std::vector<Block> assemble_lists(std::vector<PendingListItem> items) {
  if (items.empty()) return {};
  std::uint64_t base = items[0].level;
  for (const PendingListItem& p : items) base = std::min(base, p.level);
  std::vector<Run> stack;
  stack.push_back(Run{items.size(), base, std::nullopt, {}});
  std::size_t i = 0;
  for (;;) {
    Run& run = stack.back();
    if (i == run.end) {
      run.close();
      std::vector<Block> blocks = std::move(run.out);
      stack.pop_back();
      if (stack.empty()) return blocks;
      adopt_nested(stack.back(), std::move(blocks));
      continue;
    }
    if (items[i].level > run.base && stack.size() < kMaxListNesting) {
      stack.push_back(nested_run(items, i, run.end, run.base));
      continue;
    }
    add_base_item(run, items[i++]);
  }
}

void assemble_pending_list_items(std::vector<Block>& out, std::vector<PendingListItem>& pending) {
  std::vector<PendingListItem> items = std::move(pending);
  pending.clear();
  for (Block& b : assemble_lists(std::move(items))) out.push_back(std::move(b));
}

}  // namespace dovrel
