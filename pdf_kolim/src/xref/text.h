#pragma once
// Small text helpers of the cross-reference readers: their line-oriented
// parts look at text decoded as UTF-8 (invalid sequences replaced) and
// trimmed of Unicode white space.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_kolim::xref_text {

// The bytes decoded as UTF-8 with replacement; valid input is not copied.
class LossyText {
 public:
  explicit LossyText(std::string_view bytes);
  std::string_view view() const { return owned_ ? std::string_view(text_) : borrowed_; }

 private:
  std::string_view borrowed_;
  std::string text_;
  bool owned_ = false;
};

// Trimming and splitting on the Unicode White_Space property.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::vector<std::string_view> split_whitespace(std::string_view text);

// The first `n` bytes, cut back to a character boundary.
std::string_view prefix_on_char_boundary(std::string_view text, std::size_t n);

bool is_ascii_digits(std::string_view text);

// Iterates the lines of raw bytes the way split_lines cuts them (LF, CR LF,
// lone CR; a final unterminated piece only when not empty), remembering
// where each line starts.
class LineCursor {
 public:
  explicit LineCursor(std::string_view bytes) : bytes_(bytes) {}
  // False when no line is left.
  bool next(std::string_view& line);
  // Offset of the last line returned, and of the byte after its terminator.
  std::size_t line_start() const { return line_start_; }
  std::size_t position() const { return pos_; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
};

}  // namespace pdf_kolim::xref_text
