#pragma once
// The document-structure collector's slot in the walk. The handlers report
// paragraphs, headings, images and code blocks to it; what it records comes with the structure
// output.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vornet {

class StructureCollector {
 public:
  void add_paragraph(std::string_view /*text*/) {}
  void add_image(std::optional<std::string_view> /*source*/, std::optional<std::string_view> /*alt*/) {}
  void add_code_block(std::string_view /*code*/, std::optional<std::string_view> /*language*/) {}
  void add_heading(std::uint8_t /*level*/, std::string_view /*text*/, std::optional<std::string_view> /*id*/) {}
};

}  // namespace vornet
