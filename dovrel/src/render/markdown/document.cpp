// The document pass: notes numbered, heading slugs assigned, the body
// written, then the footnote definitions.
#include <algorithm>

#include "dovrel/markdown.h"
#include "platform/log.h"
#include "render/markdown/blocks.h"
#include "render/markdown/notes.h"
#include "render/markdown/slugs.h"

namespace dovrel {

std::string render_markdown(const DocumentModel& model) {
  using namespace markdown;
  RenderContext context;
  const NoteIndex index = index_notes(model.notes);
  // One walk of the body finds both heading slugs and note references.
  std::vector<std::string_view> body_note_refs;
  context.anchors = assign_heading_slugs(model, index.empty() ? nullptr : &body_note_refs);
  const std::vector<std::string_view> order = order_notes(body_note_refs, model.notes, index);
  for (std::size_t i = 0; i < order.size(); ++i) context.note_numbers.emplace(std::string(order[i]), i + 1);

  std::string out;
  auto append_part = [&](std::string_view part) {
    if (!out.empty()) out += "\n\n";
    out += part;
  };
  // Written straight into the output; a first part rendered on its own
  // becomes the output without a copy (a large table would otherwise be
  // held twice).
  for (const Block& b : model.blocks) append_joined_block(out, 0, b, context);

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

}  // namespace dovrel
