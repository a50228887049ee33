/*
 * Reflows Markdown in a single pass over its lines. finalize_markdown copies a leading
 * front-matter block when metadata extraction is on, then hands the remaining lines to a WrapPass,
 * which writes some at once and holds paragraph and quote text back until a line of another kind
 * shows that it has ended. Held text goes through split_words and the greedy lay_out, which
 * wrap_text and wrap_list_item share. The pass carries state from line to line, so lines must come
 * in order and finish must follow the last, or held text is lost.
 */
#include "wrapper/utils.h"

#include <vector>

#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace vornet {

namespace {

// Byte length of the white-space character at pos, 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
  std::size_t next = pos;
  const char32_t cp = platform::utf8::next_code_point(text, next);
  return platform::unicode::is_white_space(cp) ? next - pos : 0;
}

// The words are views into text, which must outlive them. Leading, trailing and repeated white
// space gives no empty words.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t ws = white_space_at(text, pos);
    if (ws > 0) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
      pos += ws;
    } else {
      if (start == std::string_view::npos) start = pos;
      ++pos;
    }
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// Greedy layout: lines handed to emit, none empty.
template <typename Emit>
void lay_out(const std::vector<std::string_view>& words, std::uint64_t width, Emit emit) {
  // The sum counts the joining space: at width 10, "aaaa" takes "bbbbb" (4 + 1 + 5) but not
  // "bbbbbb". A word longer than the width gets a line to itself. The line's buffer is reused, so
  // emit must copy what it keeps.
  std::string line;
  for (std::string_view word : words) {
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ';
      line += word;
    } else {
      emit(line);
      line = word;
    }
  }
  if (!line.empty()) emit(line);
}

std::string_view first_word(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos)
    if (white_space_at(text, pos) > 0) return text.substr(0, pos);
  return text;
}

// A list-item line whose whole content is one link stays unbroken.
bool is_single_link(std::string_view content) {
  if (!content.starts_with('[') || !content.ends_with(')')) return false;
  const std::size_t open = content.find("](");
  if (open == std::string_view::npos) return false;
  // The length cannot wrap below zero: the closing parenthesis checked above lies after the "]("
  // found here.
  const std::string_view target = content.substr(open + 2, content.size() - 1 - (open + 2));
  for (std::size_t pos = 0; pos < target.size(); ++pos)
    if (white_space_at(target, pos) > 0) return false;
  // Two links side by side, as in "[a](/x)[b](/y)", pass the white-space test; the second "]("
  // rules them out.
  return content.substr(open + 2).find("](") == std::string_view::npos;
}

// A front-matter block at the very start: "---", entry lines, "---".
std::size_t front_matter_length(std::string_view text) {
  if (!text.starts_with("---\n")) return 0;
  // The search starts at the line feed that ends the opening "---", so a block without entries,
  // "---\n---", is found too.
  const std::size_t close = text.find("\n---", 3);
  if (close == std::string_view::npos) return 0;
  const std::size_t end = close + 4;
  if (end == text.size()) return end;
  if (text[end] == '\n') return end + 1;
  if (text.substr(end).starts_with("\r\n")) return end + 2;
  return 0;
}

// At most one of paragraph_ and quote_ holds text at a time, since each is flushed before the
// other grows; that keeps the output in input order.
class WrapPass {
 public:
  WrapPass(std::string& out, std::uint64_t width) : out_(out), width_(width) {}

  void line(std::string_view line) {
    const std::string_view trimmed = platform::unicode::trim_white_space_start(line);
    const bool fence = trimmed.starts_with("```");
    if (line.starts_with("    ")) {
      // Four leading spaces mean code unless a marker follows: nested list items can be indented
      // as deeply and still have to be wrapped.
      const bool structural = trimmed.starts_with('*') || trimmed.starts_with('+') || trimmed.starts_with('-') ||
                              trimmed.starts_with('#') || trimmed.starts_with('>') || trimmed.starts_with('|') ||
                              is_ordered_marker(trimmed);
      if (!structural) return verbatim(line, fence);
    }
    if (fence) return verbatim(line, true);
    // The opening fence flushed both buffers, so lines inside it can be written directly. This
    // comes before the quote and list tests, which would otherwise reflow code that looks like
    // Markdown.
    if (in_fence_) return append_line(line);
    if (auto quote = split_quote_prefix(line)) {
      flush_paragraph();
      std::string prefix(quote->prefix);
      // With the space added, ">a" and "> b" share the prefix "> " and join into one quote
      // paragraph.
      if (!prefix.ends_with(' ')) prefix += ' ';
      if (!quote->content.empty()) {
        // quote_prefix_ outlives a flush, so it counts only while quote_ holds text.
        if (!quote_.empty() && quote_prefix_ == prefix) {
          quote_ += ' ';
          quote_ += quote->content;
        } else {
          flush_quote();
          quote_.assign(quote->content);
          quote_prefix_ = std::move(prefix);
        }
      } else {
        flush_quote();
        append_line(platform::unicode::trim_white_space_end(prefix));
      }
      return;
    }
    // The line is no quote, so a held quote ends here. A held paragraph stays, because this line
    // may continue it.
    flush_quote();
    if (auto item = parse_list_item(line)) {
      flush_paragraph();
      out_ += wrap_list_item(item->indent, item->marker, item->content, width_);
      return;
    }
    if (trimmed.starts_with('#') || trimmed.starts_with('=') || trimmed.starts_with('|')) {
      flush_paragraph();
      return append_line(line);
    }
    if (trimmed.empty()) {
      // flush_paragraph already writes the blank line after the text, so this one is not written
      // again; further blank lines each add a line feed.
      if (!paragraph_.empty()) return flush_paragraph();
      out_ += '\n';
      return;
    }
    if (!paragraph_.empty()) paragraph_ += ' ';
    paragraph_ += platform::unicode::trim_white_space_end(trimmed);
  }

  void finish() {
    flush_quote();
    flush_paragraph();
  }

 private:
  void append_line(std::string_view line) {
    out_ += line;
    out_ += '\n';
  }
  void verbatim(std::string_view line, bool fence) {
    flush_paragraph();
    flush_quote();
    append_line(line);
    if (fence) in_fence_ = !in_fence_;
  }
  void flush_paragraph() {
    if (paragraph_.empty()) return;
    out_ += wrap_text(paragraph_, width_);
    out_ += "\n\n";
    paragraph_.clear();
  }
  void flush_quote() {
    if (quote_.empty()) return;
    out_ += wrap_with_prefix(quote_prefix_, quote_, width_);
    out_ += '\n';
    quote_.clear();
  }

  std::string& out_;
  std::uint64_t width_;
  std::string paragraph_;
  std::string quote_;
  std::string quote_prefix_;
  bool in_fence_ = false;
};

}  // namespace

std::string finalize_markdown(std::string_view markdown, const HtmlOptions& options) {
  if (!options.wrap) return std::string(markdown);
  std::string out;
  out.reserve(markdown.size());
  std::string_view rest = markdown;
  // The front matter's entry lines are no paragraph: joined, they would
  // stop being a block.
  if (options.extract_metadata) {
    const std::size_t head = front_matter_length(rest);
    for (std::string_view block = rest.substr(0, head); !block.empty();) {
      const std::size_t lf = block.find('\n');
      std::string_view line = block.substr(0, lf);
      if (line.ends_with('\r')) line.remove_suffix(1);
      out += line;
      out += '\n';
      block = lf == std::string_view::npos ? std::string_view() : block.substr(lf + 1);
    }
    rest.remove_prefix(head);
  }
  WrapPass pass(out, options.wrap_width);
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    // A carriage return goes only as part of CR LF; one at the very end of the text, with no line
    // feed after it, stays in the line.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    pass.line(line);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
  }
  pass.finish();
  return out;
}

std::string wrap_text(std::string_view text, std::uint64_t width) {
  // A text that fits keeps its inner white space and line feeds; a longer one comes out with
  // single spaces and new breaks.
  if (text.size() <= width) return std::string(text);
  std::string out;
  out.reserve(text.size());
  lay_out(split_words(text), width, [&](std::string_view line) {
    if (!out.empty()) out += '\n';
    out += line;
  });
  return out;
}

std::string wrap_with_prefix(std::string_view prefix, std::string_view text, std::uint64_t width) {
  // The prefix counts towards the width: "> " at width 20 leaves 18 bytes for text. A prefix that
  // fills the width leaves 1, which puts each word on its own line.
  const std::uint64_t inner = prefix.size() < width ? width - prefix.size() : 1;
  const std::string wrapped = wrap_text(text, inner);
  std::string out;
  std::string_view rest = wrapped;
  // The body runs before the end test, so an empty text still yields the prefix once.
  while (true) {
    const std::size_t lf = rest.find('\n');
    out += prefix;
    out += rest.substr(0, lf);
    if (lf == std::string_view::npos) break;
    out += '\n';
    rest.remove_prefix(lf + 1);
  }
  return out;
}

std::string wrap_list_item(std::string_view indent, std::string_view marker, std::string_view content,
                           std::uint64_t width) {
  std::string out(indent);
  const std::string_view trimmed = platform::unicode::trim_white_space(content);
  if (content.empty()) {
    out += platform::unicode::trim_white_space_end(marker);
    out += '\n';
    return out;
  }
  if (is_single_link(trimmed)) {
    out += marker;
    out += trimmed;
    out += '\n';
    return out;
  }
  const std::string first_prefix = std::string(indent) + std::string(marker);
  const std::string next_prefix = std::string(indent) + std::string(marker.size(), ' ');
  // With indent "  " and marker "12. " the prefix is 6 bytes, so width 20 leaves 14 and later
  // lines start with six spaces. When the prefix fills the width, the text gets the full width
  // instead.
  const std::uint64_t available = first_prefix.size() < width ? width - first_prefix.size() : width;
  const std::vector<std::string_view> words = split_words(content);
  // Both prefixes already contain the indent, so the copy made at the start is dropped.
  out.clear();
  // Content of white space alone comes out like empty content: the marker without its trailing
  // space.
  if (words.empty()) {
    out += platform::unicode::trim_white_space_end(first_prefix);
    out += '\n';
    return out;
  }
  bool first = true;
  lay_out(words, available, [&](std::string_view line) {
    out += first ? first_prefix : next_prefix;
    out += line;
    out += '\n';
    first = false;
  });
  return out;
}

std::optional<ListItemParts> parse_list_item(std::string_view line) {
  const std::string_view trimmed = platform::unicode::trim_white_space_start(line);
  const std::string_view indent = line.substr(0, line.size() - trimmed.size());
  if (trimmed.empty()) return std::nullopt;
  const char b = trimmed[0];
  // The space after the bullet separates items from emphasis such as "*a*" or "**b**"; a bullet
  // alone is an item with empty content.
  if ((b == '*' || b == '+' || b == '-') && (trimmed.size() == 1 || trimmed[1] == ' '))
    return ListItemParts{indent, std::string(1, b) + ' ', platform::unicode::trim_white_space_start(trimmed.substr(1))};
  if (!is_ordered_marker(trimmed)) return std::nullopt;
  const std::string_view word = first_word(trimmed);
  // The marker is rebuilt with exactly one space, so "1.   a" is written as "1. a".
  return ListItemParts{indent, std::string(word) + ' ',
                       platform::unicode::trim_white_space_start(trimmed.substr(word.size()))};
}

bool is_ordered_marker(std::string_view text) {
  // Only the closing run of dots and parentheses is stripped, so an inner dot fails the digit
  // test.
  std::string_view word = first_word(text);
  if (!word.ends_with('.') && !word.ends_with(')')) return false;
  while (!word.empty() && (word.back() == '.' || word.back() == ')')) word.remove_suffix(1);
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<QuoteParts> split_quote_prefix(std::string_view line) {
  const std::string_view trimmed = platform::unicode::trim_white_space_start(line);
  if (!trimmed.starts_with('>')) return std::nullopt;
  // trimmed is a suffix of line, so the size difference is the offset of the first ">".
  std::size_t pos = line.size() - trimmed.size();
  // Each round takes one ">" and a space after it, so "> > a" splits into the prefix "> > " and
  // the content "a".
  while (pos < line.size() && line[pos] == '>') {
    ++pos;
    if (pos < line.size() && line[pos] == ' ') ++pos;
    while (pos + 1 < line.size() && line[pos] == ' ' && line[pos + 1] == '>') ++pos;
  }
  return QuoteParts{line.substr(0, pos), platform::unicode::trim_white_space(line.substr(pos))};
}

}  // namespace vornet
