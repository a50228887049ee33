#pragma once
// Reading the text of math elements, shared by both converters.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dovrel/xml.h"

namespace dovrel::math {

// Counts code points of valid UTF-8.
std::size_t code_point_count(std::string_view text);

// True for a non-empty text of ASCII letters only.
bool is_ascii_letters(std::string_view text);

// The element's own text nodes (not those of its descendants), joined.
std::string direct_text(const XmlElement& element);

// Answers, per element, whether its whole text content trimmed of white
// space is exactly one character, and which. Answers are remembered, so a
// chain of nested scripts that each ask about the rest of the chain reads
// every text node once.
class SingleCharCache {
 public:
  std::optional<char32_t> single_char(const XmlElement& element);

 private:
  struct Summary {
    unsigned char count = 0;  // non-white-space characters seen, up to 2
    char32_t first = 0;
  };
  static void add_text(Summary& s, std::string_view text);
  static void add(Summary& s, Summary other);
  std::unordered_map<const XmlElement*, Summary> summaries_;
};

}  // namespace dovrel::math
