/*
 * Builds inline, block, table and document values from plain strings, so that a test can nest
 * calls such as doc({para("x")}) instead of filling in structures by hand; arguments are taken by
 * value and moved into the result.
 */
#pragma once
// Short builders of model values for the writer's tests.
#include <string>
#include <utility>
#include <vector>

#include "dovrel/model.h"

namespace dovrel::test {

inline Inline text(std::string s) { return Text{std::move(s)}; }
inline Inline bold(std::string s) {
  Text t{std::move(s)};
  t.bold = true;
  return t;
}
inline Inline italic(std::string s) {
  Text t{std::move(s)};
  t.italic = true;
  return t;
}
inline Inline code(std::string s) {
  Text t{std::move(s)};
  t.code = true;
  return t;
}
inline Inline link(LinkTarget::Kind kind, std::string target, std::vector<Inline> children) {
  return Link{LinkTarget{kind, std::move(target)}, std::move(children)};
}
inline Block para(std::vector<Inline> inlines) { return Paragraph{std::move(inlines)}; }
// Naming the vector type selects the other overload.
inline Block para(std::string s) { return para(std::vector<Inline>{text(std::move(s))}); }
inline Block heading(std::string s, std::uint8_t level = 1) {
  return Heading{{text(std::move(s))}, std::nullopt, level};
}
// Both spans are 1; tests needing wider cells must build the slot themselves.
inline TableSlot cell(std::vector<Block> blocks) { return TableSlot{TableSlot::Cell{std::move(blocks), 1, 1}}; }
inline TableSlot cell(std::string s) {
  std::vector<Block> blocks;
  // An empty string gives a cell with no blocks, not one holding an empty paragraph.
  if (!s.empty()) blocks.push_back(para(std::move(s)));
  return cell(std::move(blocks));
}
inline DocumentModel doc(std::vector<Block> blocks, std::vector<Note> notes = {}) {
  DocumentModel m;
  m.blocks = std::move(blocks);
  m.notes = std::move(notes);
  return m;
}

}  // namespace dovrel::test
