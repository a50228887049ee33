#pragma once
// What one scan reads from the conversion options, taken once at its start.
#include <cstddef>
#include <string_view>

#include "vornet/convert.h"

namespace vornet::tier1 {

struct ScanSettings {
  std::size_t depth_limit = 64;
  bool preprocessing_active = true;
  bool remove_navigation = true;
  bool remove_forms = true;
  bool skip_images = false;
  CodeBlockStyle code_block_style = CodeBlockStyle::Backticks;
  std::string_view default_code_language;
  bool br_in_table_cells = false;
  bool autolinks = true;
  bool suppress_autolinks = false;

  static ScanSettings from(const HtmlOptions& options);
};

}  // namespace vornet::tier1
