#include "formats/rtf/lexer.h"

#include <limits>

namespace dovrel::rtf {
namespace {

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view RtfLexer::take_text_run() {
  const std::size_t start = pos_;
  std::size_t p = pos_;
  while (p < size_) {
    const auto c = static_cast<unsigned char>(data_[p]);
    if (c == '\\' || c == '{' || c == '}' || c == '\n' || c == '\r' || c == 0) break;
    ++p;
  }
  pos_ = p;
  return std::string_view(data_ + start, p - start);
}

std::optional<RtfToken> RtfLexer::next_token() {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(data_[i]); };
  while (pos_ < size_ && (at(pos_) == 0 || at(pos_) == '\n' || at(pos_) == '\r')) ++pos_;
  if (pos_ >= size_) return std::nullopt;
  RtfToken token;
  const unsigned char c = at(pos_);
  if (c == '{' || c == '}') {
    token.kind = c == '{' ? RtfToken::Kind::GroupStart : RtfToken::Kind::GroupEnd;
    ++pos_;
    return token;
  }
  if (c != '\\') {
    token.byte = c;
    ++pos_;
    return token;
  }
  if (pos_ + 1 >= size_) {
    pos_ = size_;
    return std::nullopt;
  }
  const unsigned char next = at(pos_ + 1);
  if (next == '\n' || next == '\r') {
    token.kind = RtfToken::Kind::ControlWord;
    token.name = "par";
    pos_ += 2;
    return token;
  }
  if (next == '\'') {
    if (size_ - pos_ < 4) {
      pos_ = size_;
      return std::nullopt;
    }
    const int hi = hex_value(at(pos_ + 2)), lo = hex_value(at(pos_ + 3));
    if (hi >= 0 && lo >= 0) {
      token.kind = RtfToken::Kind::HexByte;
      token.byte = static_cast<unsigned char>(hi * 16 + lo);
      pos_ += 4;
    } else {
      token.byte = '\'';
      pos_ += 2;
    }
    return token;
  }
  if (!is_letter(next)) {
    token.kind = RtfToken::Kind::ControlSymbol;
    token.byte = next;
    pos_ += 2;
    return token;
  }
  std::size_t p = pos_ + 1;
  const std::size_t name_start = p;
  while (p < size_ && is_letter(at(p))) ++p;
  token.kind = RtfToken::Kind::ControlWord;
  token.name = std::string_view(data_ + name_start, p - name_start);
  bool negative = false;
  if (p + 1 < size_ && at(p) == '-' && is_digit(at(p + 1))) {
    negative = true;
    ++p;
  }
  if (p < size_ && is_digit(at(p))) {
    std::uint64_t value = 0;
    bool overflow = false;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    while (p < size_ && is_digit(at(p))) {
      const unsigned digit = at(p) - '0';
      if (!overflow && value > (kMax - digit) / 10) overflow = true;
      if (!overflow) value = value * 10 + digit;
      ++p;
    }
    if (!overflow) {
      std::int64_t v = static_cast<std::int64_t>(value);
      if (negative) v = -v;
      if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
      if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
      token.param = static_cast<std::int32_t>(v);
    }
  }
  if (p < size_ && at(p) == ' ') ++p;
  pos_ = p;
  if (token.name == "bin") {
    const std::size_t want = token.param && *token.param > 0 ? static_cast<std::size_t>(*token.param) : 0;
    const std::size_t take = std::min(want, size_ - pos_);
    token.kind = RtfToken::Kind::Binary;
    token.name = std::string_view(data_ + pos_, take);
    token.param.reset();
    pos_ += take;
  }
  return token;
}

std::vector<std::vector<std::string_view>> find_destination_groups(std::string_view input,
                                                                   std::span<const std::string_view> names) {
  struct Open {
    std::size_t content_start = 0;
    std::uint64_t depth = 0;
    bool active = false;
  };
  std::vector<std::vector<std::string_view>> out(names.size());
  std::vector<Open> open(names.size());
  std::size_t open_count = 0;
  RtfLexer lexer(input);
  std::uint64_t depth = 0;
  bool at_group_start = false;
  std::size_t last_end = 0;  // end of the previous token
  for (;;) {
    // Plain text only ends a group-start position; skip it as one run.
    if (!lexer.take_text_run().empty()) {
      at_group_start = false;
      last_end = lexer.position();
    }
    const auto token = lexer.next_token();
    if (!token) break;
    switch (token->kind) {
      case RtfToken::Kind::GroupStart:
        ++depth;
        at_group_start = true;
        break;
      case RtfToken::Kind::ControlSymbol:
        if (token->byte != '*') at_group_start = false;
        break;
      case RtfToken::Kind::ControlWord:
        if (at_group_start)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (!open[i].active && token->name == names[i]) {
              open[i] = Open{lexer.position(), depth, true};
              ++open_count;
            }
        at_group_start = false;
        break;
      case RtfToken::Kind::GroupEnd:
        if (open_count > 0)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (open[i].active && open[i].depth == depth) {
              const std::size_t end = std::max(last_end, open[i].content_start);
              out[i].push_back(input.substr(open[i].content_start, end - open[i].content_start));
              open[i].active = false;
              --open_count;
            }
        if (depth > 0) --depth;
        at_group_start = false;
        break;
      default: at_group_start = false; break;
    }
    last_end = lexer.position();
  }
  return out;
}

std::vector<std::string_view> find_destination_groups(std::string_view input, std::string_view name) {
  return std::move(find_destination_groups(input, std::span<const std::string_view>(&name, 1)).front());
}

}  // namespace dovrel::rtf
