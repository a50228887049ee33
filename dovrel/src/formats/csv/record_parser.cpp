#include "formats/csv/record_parser.h"

#include <cstring>

namespace dovrel::csv {

bool RecordParser::next() {
  buffer_.clear();
  fields_.clear();
  const char* p = text_.data();
  const std::size_t n = text_.size();
  // Line ends between records (empty lines included) start nothing.
  while (pos_ < n && (p[pos_] == '\n' || p[pos_] == '\r')) ++pos_;
  if (pos_ >= n) return false;

  const char delim = delimiter_;
  for (;;) {
    // Start of a field.
    const bool quoted = pos_ < n && p[pos_] == '"';
    const std::size_t buffered = buffer_.size();
    if (quoted) {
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
    while (pos_ < n && !stops_[static_cast<unsigned char>(p[pos_])]) ++pos_;
    if (quoted) {
      buffer_.append(p + start, pos_ - start);
      fields_.push_back({buffered, buffer_.size() - buffered, false});
    } else {
      fields_.push_back({start, pos_ - start, true});
    }
    if (pos_ >= n) return true;
    const char c = p[pos_++];
    if (c == delim) continue;
    if (c == '\r' && pos_ < n && p[pos_] == '\n') ++pos_;
    return true;
  }
}

}  // namespace dovrel::csv
