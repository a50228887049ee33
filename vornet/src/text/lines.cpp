#include "text/lines.h"

#include "platform/unicode_props.h"

namespace vornet {

std::vector<std::string_view> split_at_line_feeds(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

std::string join_cell_lines(std::string_view text, bool br) {
  std::string out;
  out.reserve(text.size());
  for (const std::string_view piece : split_at_line_feeds(text)) {
    const std::string_view t = platform::unicode::trim_white_space(piece);
    if (t.empty()) continue;
    if (!out.empty()) out += br ? "<br>" : " ";
    out += t;
  }
  return out;
}

void normalize_line_ends(std::string& buffer) {
  std::string out;
  out.reserve(buffer.size() + 1);
  std::size_t start = 0;
  const std::string_view text = buffer;
  while (start <= text.size()) {
    std::size_t lf = text.find('\n', start);
    const bool last = lf == std::string_view::npos;
    if (last) lf = text.size();
    const std::string_view line = text.substr(start, lf - start);
    const bool hard_break = line.ends_with("  ");
    std::size_t keep = line.size();
    while (keep > 0 && (line[keep - 1] == ' ' || line[keep - 1] == '\t')) --keep;
    out.append(line.substr(0, keep));
    if (hard_break && keep > 0) out += "  ";
    if (last) break;
    out += '\n';
    start = lf + 1;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (!out.empty()) out += '\n';
  buffer = std::move(out);
}

}  // namespace vornet
