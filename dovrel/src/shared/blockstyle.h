#pragma once
// Word-processing formats mark quotes and code with paragraph styles; runs
// of such paragraphs become one Quote or one CodeBlock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovrel/model.h"

namespace dovrel {

enum class BlockStyleKind : std::uint8_t { Quote = 0, Preformatted = 1, None = 2 };

// "Quote", "Intense_20_Quote" (ODF spelling), "Source Code", ...; ASCII
// case and surrounding white space do not matter.
BlockStyleKind block_style_kind_of_name(std::string_view style_name);

// The pending group of one block container a reader walks: flush it before
// the container's own blocks and at its end.
class BlockStyleState {
 public:
  // Adds a paragraph of kind Quote or Preformatted, first flushing a group
  // of the other kind.
  void push(BlockStyleKind kind, std::vector<Inline> inlines, std::vector<Block>& out);
  // Emits the pending group, if it holds anything, and becomes idle.
  // Inline: readers ask at every paragraph, and mostly nothing is pending.
  void flush(std::vector<Block>& out) {
    if (!idle()) flush_group(out);
  }
  bool idle() const { return std::holds_alternative<std::monostate>(group_); }

 private:
  void flush_group(std::vector<Block>& out);
  struct QuoteGroup {
    std::vector<Block> blocks;
  };
  struct PreformattedGroup {
    std::vector<std::string> lines;
  };
  std::variant<std::monostate, QuoteGroup, PreformattedGroup> group_;
};

// The TeX texts of a paragraph that holds only math (blank text and line
// breaks aside); none otherwise.
std::optional<std::vector<std::string>> display_math_of_paragraph(const std::vector<Inline>& inlines);

}  // namespace dovrel
