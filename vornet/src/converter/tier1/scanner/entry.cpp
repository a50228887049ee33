#include "converter/head_metadata.h"
#include "converter/tier1/convert_tier1.h"
#include "converter/tier1/scanner/main_loop.h"

namespace vornet {

std::expected<std::string, Tier2Reason> convert_tier1(std::string_view html,
                                                      std::optional<std::pair<std::size_t, std::size_t>> head_range,
                                                      const HtmlOptions& options) {
  auto scan = tier1::scan_tier1(html, options);
  if (!scan) return std::unexpected(std::move(scan.error()));
  const auto range = scan->head_range ? scan->head_range : head_range;
  std::optional<std::string> block = metadata_from_head_source(html, range, options);
  if (!block) return std::move(scan->markdown);
  // The block goes in front of the body in its own buffer: a fresh buffer
  // for both would be written and faulted in once more.
  std::string& body = scan->markdown;
  if (!body.empty() && !body.starts_with('\n') && !block->ends_with("\n\n")) *block += '\n';
  body.insert(0, *block);
  return std::move(body);
}

}  // namespace vornet
