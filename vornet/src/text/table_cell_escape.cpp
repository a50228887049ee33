#include "text/table_cell_escape.h"

#include <unordered_map>

#include "text/byte_search.h"

namespace vornet {

namespace {

std::size_t backtick_run(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && text[end] == '`') ++end;
  return end - pos;
}

// Finds the run of exactly n backticks that closes a code span. Once one
// search has read to the end of the text, the last run of each length is
// known, so a span that cannot close is refused without reading again.
class CodeSpanCloser {
 public:
  explicit CodeSpanCloser(std::string_view text) : text_(text) {}

  // Start of the first run of exactly n backticks at or after `from`, or npos.
  std::size_t find(std::size_t from, std::size_t n) {
    if (read_to_end_) {
      auto it = last_run_.find(n);
      if (it == last_run_.end() || it->second < from) return std::string_view::npos;
    }
    std::size_t pos = from;
    while (pos < text_.size()) {
      const std::size_t start = bytes::find(text_, '`', pos);
      if (start == std::string_view::npos) break;
      const std::size_t len = backtick_run(text_, start);
      if (!read_to_end_) last_run_[len] = start;
      if (len == n) return start;
      pos = start + len;
    }
    read_to_end_ = true;
    return std::string_view::npos;
  }

 private:
  std::string_view text_;
  std::unordered_map<std::size_t, std::size_t> last_run_;  // run length -> start of its last run
  bool read_to_end_ = false;
};

// `text` with a backslash before every pipe, copied a run at a time.
void append_escaping_pipes(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t pipe = bytes::find(text, '|', i);
    if (pipe == bytes::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, pipe - i));
    out.append("\\|");
    i = pipe + 1;
  }
}

}  // namespace

std::string escape_table_cell_pipes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  CodeSpanCloser closer(text);
  std::size_t i = 0;
  while (i < text.size()) {
    // The bytes up to the next backslash, pipe or backtick are copied as
    // one run.
    const std::size_t special = bytes::find_first_of3(text, '\\', '|', '`', i, text.size());
    const std::size_t run_end = special == bytes::npos ? text.size() : special;
    out.append(text.substr(i, run_end - i));
    i = run_end;
    if (i == text.size()) break;
    const char c = text[i];
    if (c == '\\') {
      out.append(text.substr(i, 2));
      i += 2;
    } else if (c == '|') {
      out.append("\\|");
      ++i;
    } else if (c == '`') {
      const std::size_t n = backtick_run(text, i);
      const std::size_t close = closer.find(i + n, n);
      if (close == std::string_view::npos) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
      append_escaping_pipes(out, text.substr(i, close + n - i));
      i = close + n;
    }
  }
  return out;
}

}  // namespace vornet

namespace vornet {

std::string escape_all_pipes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  append_escaping_pipes(out, text);
  return out;
}

}  // namespace vornet
