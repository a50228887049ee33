#pragma once
// Words and lines of a page: a word owns its characters and text, a line
// owns its words.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf_kolim/error.h"
#include "pdf_kolim/text_span.h"

namespace pdf_kolim {

struct Word {
  std::vector<TextChar> chars;
  std::string text;
  std::string font_name;
  std::optional<std::uint32_t> mcid;
  Rect bbox;
  std::uint64_t sequence = 0;
  float font_size = 0;
  float rotation = 0;
  bool is_bold = false;
  bool is_italic = false;
  friend bool operator==(const Word&, const Word&) = default;
};

struct TextLine {
  std::vector<Word> words;
  std::string text;  // the words joined with single spaces
  Rect bbox;         // union of the word boxes

  // Refuses an empty list with "Cannot create TextLine from empty words".
  static PdfResult<TextLine> from_words(std::vector<Word> words);
};

// A page's words in output order; `attached[i]` tells that word i follows
// the previous word of its span with no white space between them.
struct PageWords {
  std::vector<Word> words;
  std::vector<bool> attached;
};

}  // namespace pdf_kolim
