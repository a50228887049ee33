#pragma once
// A delimited-text record reader: one-byte delimiter, records of any length,
// double-quote quoting with doubled quotes inside, records ended by CR, LF
// or CR LF, nothing trimmed. Empty lines are no records. Pulls one record at
// a time, so a caller may stop after a few.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel::csv {

class RecordParser {
 public:
  RecordParser(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // Reads the next record; false at the end of the text. The fields stay
  // valid until the next call.
  bool next();
  std::size_t field_count() const { return ends_.size(); }
  std::string_view field(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(buffer_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  char delimiter_;
  std::string buffer_;             // the record's unquoted fields, back to back
  std::vector<std::size_t> ends_;  // where each field ends in buffer_
};

}  // namespace dovrel::csv
