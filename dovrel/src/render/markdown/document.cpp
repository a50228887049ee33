// The document pass: notes numbered, heading slugs assigned when links
// need them, the body written, then the footnote definitions.
#include <algorithm>
#include <utility>

#include "dovrel/markdown.h"
#include "platform/log.h"
#include "render/markdown/blocks.h"
#include "render/markdown/notes.h"
#include "render/markdown/slugs.h"

namespace dovrel {
namespace {

using namespace markdown;

// The buffer recycle_markdown_buffer keeps for the thread's next document.
constexpr std::size_t kKeptCapacity = std::size_t{2} << 20;
thread_local std::string kept_buffer;

// Asks for the runs of a paragraph or heading to be fetched into the cache
// while an earlier block is written: a large model streams from memory, each
// run list an allocation of its own, and the walk for note references would
// otherwise wait for every one. Inlined: as a call of its own the compiler
// takes it for one without effect and drops it.
[[gnu::always_inline]] inline void prefetch_runs(const Block& b) {
  const std::vector<Inline>* runs = nullptr;
  if (const Paragraph* p = b.get_if<Paragraph>()) runs = &p->inlines;
  else if (const Heading* h = b.get_if<Heading>()) runs = &h->inlines;
  if (runs == nullptr) return;
  const char* at = reinterpret_cast<const char*>(runs->data());
  const std::size_t bytes = std::min<std::size_t>(runs->size() * sizeof(Inline), 4096);
  for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(at + k);
}

// The body in one pass: each top-level block is searched for note
// references just before it is written, while it is still in the cache.
// Holds while no fragment link turns up (only links and the bookmarks they
// name need heading slugs and targets). Returns how many blocks were
// written; `anchor_ids` gets the bookmark ids they hold.
std::size_t render_body_in_one_pass(const DocumentModel& model, const NoteIndex& index, RenderContext& context,
                                    std::string& out, std::vector<std::string_view>& anchor_ids) {
  std::unordered_set<std::string> names;
  for (const Note& note : model.notes)
    for (const Block& b : note.blocks) collect_block_names_and_refs(b, names, nullptr);
  if (!names.empty()) return 0;
  NoteOrder order(index);
  std::vector<std::string_view> refs;
  auto number_new_notes = [&] {
    for (std::size_t i = context.note_numbers.size(); i < order.order().size(); ++i)
      context.note_numbers.emplace(std::string(order.order()[i]), i + 1);
  };
  for (std::size_t i = 0; i < model.blocks.size(); ++i) {
    const Block& b = model.blocks[i];
    // Two blocks ahead: the next one may be short.
    if (i + 2 < model.blocks.size()) prefetch_runs(model.blocks[i + 2]);
    refs.clear();
    const std::size_t known_anchors = anchor_ids.size();
    if (const Table* table = b.get_if<Table>(); table != nullptr && !table->single_cell) {
      // Searched a row at a time, each just before it is written: a large
      // table is then read from memory once, not once for its references
      // and again for its text. A row's citations still come before its
      // cells are written, as the whole table's would.
      bool stopped = false;
      append_joined_pipe_table(out, 0, *table, context, [&](const std::vector<TableSlot>& row) {
        refs.clear();
        collect_row_names_and_refs(row, names, index.empty() ? nullptr : &refs, &anchor_ids);
        if (!names.empty()) {
          stopped = true;
          return false;
        }
        for (const std::string_view id : refs) order.cite(id);
        number_new_notes();
        return true;
      });
      if (stopped) {
        anchor_ids.resize(known_anchors);
        return i;
      }
      continue;
    }
    collect_block_names_and_refs(b, names, index.empty() ? nullptr : &refs, &anchor_ids);
    if (!names.empty()) {
      anchor_ids.resize(known_anchors);
      return i;
    }
    for (const std::string_view id : refs) order.cite(id);
    number_new_notes();
    append_joined_block(out, 0, b, context);
  }
  if (!index.empty()) order.add_uncited(model.notes);
  number_new_notes();
  return model.blocks.size();
}

// Heading slugs and link targets first, then the body from block `first`
// on: the blocks before it are in `out` already, written without targets.
// They stay unless a bookmark among `anchor_ids` is written now.
void render_body_after_targets(const DocumentModel& model, const NoteIndex& index, RenderContext& context,
                               std::string& out, std::size_t first, const std::vector<std::string_view>& anchor_ids) {
  context = RenderContext{};
  // One walk of the body finds both heading slugs and note references.
  std::vector<std::string_view> body_note_refs;
  context.anchors = assign_heading_slugs(model, index.empty() ? nullptr : &body_note_refs);
  const std::vector<std::string_view> order = order_notes(body_note_refs, model.notes, index);
  for (std::size_t i = 0; i < order.size(); ++i) context.note_numbers.emplace(std::string(order[i]), i + 1);
  for (const std::string_view id : anchor_ids) {
    auto it = context.anchors.find(std::string(id));
    if (it != context.anchors.end() && it->second.emit) {
      out.clear();
      first = 0;
      break;
    }
  }
  // Written straight into the output; a first part rendered on its own
  // becomes the output without a copy (a large table would otherwise be
  // held twice).
  for (std::size_t i = first; i < model.blocks.size(); ++i) append_joined_block(out, 0, model.blocks[i], context);
}

}  // namespace

std::string render_markdown(const DocumentModel& model) {
  RenderContext context;
  const NoteIndex index = index_notes(model.notes);
  std::string out = std::exchange(kept_buffer, std::string());
  out.clear();
  std::vector<std::string_view> anchor_ids;
  const std::size_t blocks_written = render_body_in_one_pass(model, index, context, out, anchor_ids);
  if (blocks_written < model.blocks.size())
    render_body_after_targets(model, index, context, out, blocks_written, anchor_ids);
  auto append_part = [&](std::string_view part) {
    if (!out.empty()) out += "\n\n";
    out += part;
  };

  auto pairs = numbered_notes(model.notes, context.note_numbers);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::unordered_set<std::uint64_t> written;
  for (const auto& [note, number] : pairs) {
    const std::string body = render_blocks(note->blocks, context);
    if (body.empty()) continue;
    if (!written.insert(number).second) {
      LOG_DEBUG("dovrel::render::markdown", "duplicate note id {} dropped from output", note->id);
      continue;
    }
    append_part(footnote_definition(number, body));
  }
  if (!out.empty()) out += '\n';
  return out;
}

void recycle_markdown_buffer(std::string&& text) {
  if (text.capacity() > kKeptCapacity || text.capacity() <= kept_buffer.capacity()) return;
  kept_buffer = std::move(text);
}

}  // namespace dovrel
