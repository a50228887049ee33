/*
 * Text helpers that append to buffers owned by the caller or return new values. Emphasis is
 * handled at two stages: open markers are closed while a line is built, and text with its markers
 * in place is scanned for pairs around right-to-left letters. The pieces of a split are views into
 * the input, which must outlive them.
 */
#include "pipeline/converters/markdown_writing.h"

#include <cstring>

#include "pdf_kolim/bidi.h"
#include "pipeline/converters/converter_text.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

// First occurrence of `needle` at or after the searched position, for
// positions that only grow: a found occurrence (or none) is reused until
// the position passes it, so the text is scanned once overall.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}
  // `from` must not decrease between calls, or a nearer occurrence would be missed. A result of
  // npos is final: a search from further on could not find more.
  std::size_t at_or_after(std::size_t from) {
    if (searched_ && (found_ == std::string_view::npos || found_ >= from)) return found_;
    searched_ = true;
    found_ = text_.find(needle_, from);
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view needle_;
  // Tells "not searched yet" from a search that found nothing, since both leave npos in `found_`.
  bool searched_ = false;
  std::size_t found_ = std::string_view::npos;
};

void write_emphasis(std::string& out, std::string_view marker, std::string_view inner) {
  if (contains_rtl_chars(inner)) {
    out.append(inner);
    return;
  }
  out.append(marker);
  out.append(inner);
  out.append(marker);
}

}  // namespace

// With indents 50 and 70, an item at 72 passes 53 but not 73, so it gets one level: "  - ".
void push_list_bullet(std::string& line, float item_x, std::span<const float> list_indents) {
  if (line.empty())
    for (const float indent : list_indents)
      if (item_x > indent + 3.0F) line.append("  ");
  line.append("- ");
}

void flush_code_block(std::vector<std::string>& code_lines, std::vector<std::string>& blocks) {
  if (code_lines.empty()) return;
  std::string joined;
  for (std::size_t i = 0; i < code_lines.size(); ++i) {
    if (i > 0) joined.push_back('\n');
    joined.append(code_lines[i]);
  }
  code_lines.clear();
  if (platform::unicode::trim_white_space(joined).empty()) return;
  blocks.push_back("```\n" + joined + "\n```");
}

void push_block(std::string& output, std::string_view text, bool mark) {
  if (mark && !text.empty()) {
    output.push_back('\0');
    output.append(text);
    output.push_back('\0');
  } else {
    output.append(text);
  }
  output.append("\n\n");
}

// Markers after a space would not close: "**word " becomes "**word** ", with the space kept
// outside.
void close_open_emphasis(std::string& line, bool& bold_open, bool& italic_open) {
  if (!bold_open && !italic_open) return;
  const std::size_t kept = platform::unicode::trim_white_space_end(line).size();
  const std::string tail = line.substr(kept);
  line.resize(kept);
  if (italic_open) line.push_back('*');
  if (bold_open) line.append("**");
  italic_open = bold_open = false;
  line.append(tail);
}

std::string remove_asterisks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text)
    if (c != '*') out.push_back(c);
  return out;
}

std::string strip_rtl_emphasis(std::string_view text) {
  if (text.find('*') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  ForwardFinder next_double(text, "**");
  ForwardFinder next_single(text, "*");
  std::size_t b = 0;  // start of the text not yet written
  std::size_t i = text.find('*');
  // `i` is the next possible opening marker. A pair is written together with the text before it,
  // and the scan goes on after its closing marker, so markers inside a pair are copied as they
  // are. `i` only moves forward, which both finders rely on.
  while (i != std::string_view::npos && i < text.size()) {
    if (i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t j = next_double.at_or_after(i + 2);
      if (j != std::string_view::npos) {
        out.append(text.substr(b, i - b));
        write_emphasis(out, "**", text.substr(i + 2, j - i - 2));
        b = j + 2;
        i = text.find('*', b);
        continue;
      }
    }
    // An opening "**" with no later "**" comes here too: its second asterisk closes the first, and
    // the empty pair is written back unchanged.
    const std::size_t j = next_single.at_or_after(i + 1);
    // No further asterisk follows, so the loop ends and the rest, this marker included, is
    // appended below.
    if (j == std::string_view::npos) {
      i = text.find('*', i + 1);
      continue;
    }
    out.append(text.substr(b, i - b));
    write_emphasis(out, "*", text.substr(i + 1, j - i - 1));
    b = j + 1;
    i = text.find('*', b);
  }
  out.append(text.substr(b));
  return out;
}

std::string text_piece_to_string(const TextPiece& piece) {
  if (const auto* text = std::get_if<std::string_view>(&piece)) return std::string(*text);
  std::string out;
  platform::utf8::append_code_point(out, std::get<char32_t>(piece));
  return out;
}

bool is_new_text(std::string_view reference, std::string_view item) {
  const std::string_view trimmed = platform::unicode::trim_white_space(item);
  if (trimmed.empty()) return false;
  // White space is ignored on both sides: "Total sales" is not new when the reference holds
  // "Totalsales".
  const std::string needle = remove_whitespace(trimmed);
  if (needle.empty()) return false;
  // memmem is linear in the worst case, unlike a naive substring search.
  return ::memmem(reference.data(), reference.size(), needle.data(), needle.size()) == nullptr;
}

std::vector<std::string_view> split_trimmed_nonempty(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  auto keep = [&](std::string_view piece) {
    piece = platform::unicode::trim_white_space(piece);
    if (!piece.empty()) out.push_back(piece);
  };
  // An empty separator would be found at `pos` itself and never advance the loop below, so it is
  // handled apart.
  if (separator.empty()) {
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t start = pos;
      platform::utf8::next_code_point(text, pos);
      keep(text.substr(start, pos - start));
    }
    return out;
  }
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find(separator, pos);
    if (at == std::string_view::npos) {
      keep(text.substr(pos));
      return out;
    }
    keep(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
}

}  // namespace pdf_kolim
