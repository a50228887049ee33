#pragma once
// Short constructors of model values for the builders' tests.
#include <string>
#include <vector>

#include "dovrel/model.h"

namespace dovrel::test {

inline Inline text(std::string t) { return Inline{Text{std::move(t)}}; }
inline Block para(std::string t) { return Block{Paragraph{{text(std::move(t))}}}; }
inline std::vector<Block> paras(std::vector<std::string> texts) {
  std::vector<Block> out;
  for (std::string& t : texts) out.push_back(para(std::move(t)));
  return out;
}
// The text of a paragraph block, "" for anything else.
inline std::string para_text(const Block& b) {
  const Paragraph* p = b.get_if<Paragraph>();
  if (!p || p->inlines.empty()) return {};
  const Text* t = p->inlines[0].get_if<Text>();
  return t ? t->text : std::string();
}

}  // namespace dovrel::test
