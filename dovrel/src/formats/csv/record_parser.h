#pragma once
// A delimited-text record reader: one-byte delimiter, records of any length,
// double-quote quoting with doubled quotes inside, records ended by CR, LF
// or CR LF, nothing trimmed. Empty lines are no records. Pulls one record at
// a time, so a caller may stop after a few.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dovrel::csv {

class RecordParser {
 public:
  RecordParser(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
    stops_[static_cast<unsigned char>(delimiter)] = stops_['\n'] = stops_['\r'] = true;
  }

  // Reads the next record; false at the end of the text. The fields stay
  // valid until the next call.
  bool next();
  std::size_t field_count() const { return fields_.size(); }
  std::string_view field(std::size_t i) const {
    const Span& f = fields_[i];
    return (f.unquoted ? text_ : std::string_view(buffer_)).substr(f.begin, f.size);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  char delimiter_;
  std::array<bool, 256> stops_{};  // the bytes that end an unquoted field
  // A field: a view of the text when it has no quotes, else its unquoted
  // form in buffer_.
  struct Span {
    std::size_t begin = 0;
    std::size_t size = 0;
    bool unquoted = false;
  };
  std::string buffer_;  // the record's quoted fields, unquoted, back to back
  std::vector<Span> fields_;
};

}  // namespace dovrel::csv
