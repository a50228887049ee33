#include "text/lines.h"

#include <algorithm>
#include <cstring>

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
  // In place: the write position never passes the read position.
  char* const data = buffer.data();
  const std::size_t n = buffer.size();
  std::size_t write = 0, start = 0;
  while (start <= n) {
    const void* hit = start < n ? std::memchr(data + start, '\n', n - start) : nullptr;
    const std::size_t lf = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
    std::size_t keep = lf;
    while (keep > start && (data[keep - 1] == ' ' || data[keep - 1] == '\t')) --keep;
    const bool hard_break = lf - start >= 2 && data[lf - 1] == ' ' && data[lf - 2] == ' ' && keep > start;
    if (keep > start) {
      if (write != start) std::memmove(data + write, data + start, keep - start);
      write += keep - start;
    }
    if (hard_break) {
      data[write++] = ' ';
      data[write++] = ' ';
    }
    if (!hit) break;
    data[write++] = '\n';
    start = lf + 1;
  }
  buffer.resize(write);
  while (!buffer.empty() && buffer.back() == '\n') buffer.pop_back();
  if (!buffer.empty()) buffer += '\n';
}

void collapse_blank_line_runs(std::string& buffer) {
  char* const data = buffer.data();
  const std::size_t n = buffer.size();
  std::size_t write = 0, read = 0;
  while (read < n) {
    const void* hit = std::memchr(data + read, '\n', n - read);
    const std::size_t lf = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : n;
    if (write != read) std::memmove(data + write, data + read, lf - read);
    write += lf - read;
    if (!hit) break;
    std::size_t run = lf;
    while (run < n && data[run] == '\n') ++run;
    const std::size_t keep = std::min<std::size_t>(run - lf, 2);
    for (std::size_t i = 0; i < keep; ++i) data[write++] = '\n';
    read = run;
  }
  buffer.resize(write);
}

}  // namespace vornet
