#include "converter/list/utils.h"

namespace vornet {

bool ends_with_bare_marker(std::string_view text) {
  const std::size_t lf = text.rfind('\n');
  std::string_view line = lf == std::string_view::npos ? text : text.substr(lf + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty()) return false;
  while (!line.empty()) {
    if (line.size() >= 2 && (line[0] == '*' || line[0] == '+' || line[0] == '-') && line[1] == ' ') {
      line.remove_prefix(2);
      continue;
    }
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits > 0 && line.size() >= digits + 2 && line[digits] == '.' && line[digits + 1] == ' ') {
      line.remove_prefix(digits + 2);
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace vornet
