#include "formats/csv/record_parser.h"

#include <cstring>

namespace dovrel::csv {

bool RecordParser::next() {
  buffer_.clear();
  ends_.clear();
  const char* p = text_.data();
  const std::size_t n = text_.size();
  // Line ends between records (empty lines included) start nothing.
  while (pos_ < n && (p[pos_] == '\n' || p[pos_] == '\r')) ++pos_;
  if (pos_ >= n) return false;

  const char delim = delimiter_;
  for (;;) {
    // Start of a field.
    if (pos_ < n && p[pos_] == '"') {
      ++pos_;
      for (;;) {
        const void* q = pos_ < n ? std::memchr(p + pos_, '"', n - pos_) : nullptr;
        if (!q) {  // unbalanced quote: the rest of the text is the field
          buffer_.append(p + pos_, n - pos_);
          pos_ = n;
          break;
        }
        const std::size_t at = static_cast<const char*>(q) - p;
        buffer_.append(p + pos_, at - pos_);
        pos_ = at + 1;
        if (pos_ < n && p[pos_] == '"') {  // doubled quote
          buffer_.push_back('"');
          ++pos_;
          continue;
        }
        break;
      }
    }
    // Unquoted text, or what follows a closing quote, up to the field's end.
    const std::size_t start = pos_;
    while (pos_ < n) {
      const char c = p[pos_];
      if (c == delim || c == '\n' || c == '\r') break;
      ++pos_;
    }
    buffer_.append(p + start, pos_ - start);
    ends_.push_back(buffer_.size());
    if (pos_ >= n) return true;
    const char c = p[pos_++];
    if (c == delim) continue;
    if (c == '\r' && pos_ < n && p[pos_] == '\n') ++pos_;
    return true;
  }
}

}  // namespace dovrel::csv
