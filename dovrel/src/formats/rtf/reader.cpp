/*
 * Checks the RTF signature, runs the body interpreter over one shared state, closes what the end
 * of input left open and moves the results into the model.
 */
#include "formats/rtf/reader.h"

#include "formats/rtf/state.h"

namespace dovrel {

DocResult<DocumentModel> read_rtf(std::string_view data) {
  if (data.size() < 5 || !data.starts_with("{\\rtf")) return std::unexpected(DocError::malformed("not an RTF file"));
  rtf::RtfBodyState state(data, rtf::read_header_tables(data));
  if (auto r = rtf::rtf_body_to_document(state); !r) return std::unexpected(std::move(r.error()));
  if (auto r = rtf::close_open_tables(state); !r) return std::unexpected(std::move(r.error()));
  // Both flushes work on state.blocks, so they must run before it is moved out.
  state.styled_run.flush(state.blocks);
  flush_pending_list_items(state.blocks, state.list_items);
  DocumentModel model;
  model.blocks = std::move(state.blocks);
  model.notes = std::move(state.notes);
  model.assets = state.assets.take_assets();
  return model;
}

}  // namespace dovrel
