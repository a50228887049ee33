#pragma once
// Splits RTF bytes into tokens without building a tree: every pass over a
// document (header tables, body) pulls tokens from here. Tokens borrow
// from the input; the lexer is three words.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dovrel::rtf {

struct RtfToken {
  enum class Kind : std::uint8_t { GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Text, Binary };
  Kind kind = Kind::Text;
  std::string_view name;            // ControlWord: ASCII letters; Binary: the data
  std::optional<std::int32_t> param;  // ControlWord
  unsigned char byte = 0;           // ControlSymbol, HexByte, Text

  bool is_word(std::string_view word) const { return kind == Kind::ControlWord && name == word; }
};

class RtfLexer {
 public:
  explicit RtfLexer(std::string_view input) : data_(input.data()), size_(input.size()) {}
  // The next token, or none once the input is exhausted (and ever after).
  std::optional<RtfToken> next_token();
  // The run of plain text bytes at the current position (possibly empty),
  // consumed: the bytes next_token would hand out one Text token at a time,
  // up to the next brace, backslash, line end or NUL.
  std::string_view take_text_run();
  std::size_t position() const { return pos_; }
  // Moves to `pos` (at most the end), which must start a token.
  void seek(std::size_t pos) { pos_ = pos < size_ ? pos : size_; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The content of every group whose first token is the control word `name`
// (or "\*" then that word), in input order; groups of the same name inside
// a match are part of it, and an unclosed match is dropped.
std::vector<std::string_view> find_destination_groups(std::string_view input, std::string_view name);

// The same for several names in one pass over the input: entry i holds the
// groups of names[i], each name matched independently of the others. When
// `first_param` is given it receives the parameter of the first occurrence
// of `first_word` that has one, anywhere in the input, so that the pass
// also settles a document-wide setting.
std::vector<std::vector<std::string_view>> find_destination_groups(std::string_view input,
                                                                   std::span<const std::string_view> names,
                                                                   std::string_view first_word = {},
                                                                   std::optional<std::int32_t>* first_param = nullptr);

}  // namespace dovrel::rtf
