#include "pipeline/converters/label_value_lines.h"

#include "pipeline/converters/list_markers.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"

namespace pdf_kolim {
namespace {

constexpr std::size_t kMaxValueLineBytes = 30;

using platform::unicode::trim_white_space;

bool is_blank(std::string_view line) { return trim_white_space(line).empty(); }

// The piece of `text` from `pos` to the next '\n' (or the end); `pos` moves
// past the '\n'. `more` tells whether a piece starts at `pos` at all.
struct Pieces {
  std::string_view text;
  std::size_t pos = 0;
  bool more = true;
  std::string_view next() {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      more = false;
      return text.substr(pos);
    }
    const std::string_view piece = text.substr(pos, nl - pos);
    pos = nl + 1;
    return piece;
  }
};

}  // namespace

bool is_value_line(std::string_view line) {
  const std::string_view t = trim_white_space(line);
  if (t.empty() || t.size() > kMaxValueLineBytes) return false;
  if (parse_list_marker(t).is_marker || starts_with_bullet(t)) return false;
  std::size_t pos = 0;
  const char32_t c = platform::utf8::next_code_point(t, pos);
  if ((c >= '0' && c <= '9') || c == '$' || c == '(' || c == 0x00A3 || c == 0x00A5 || c == 0x20AC) return true;
  if (c == '-' || c == '.') return pos < t.size() && t[pos] != ' ';
  return false;
}

bool is_label_line(std::string_view line) {
  const std::string_view t = trim_white_space(line);
  if (t.empty() || is_value_line(line)) return false;
  std::size_t pos = platform::utf8::previous_boundary(t, t.size());
  const char32_t c = platform::utf8::next_code_point(t, pos);
  return platform::unicode::is_alphabetic(c) || platform::unicode::is_numeric(c) || c == ')' || c == ':';
}

namespace {

// A line that is_value_line could take: short once trimmed, opening with a
// digit, '$', '(', a character beyond ASCII, or '-' or '.' without a space
// after it (so a "- " list line is none).
bool may_be_value_line(std::string_view line) {
  const std::string_view t = trim_white_space(line);
  if (t.empty() || t.size() > kMaxValueLineBytes) return false;
  const auto b = static_cast<unsigned char>(t[0]);
  if (b == '-' || b == '.') return t.size() > 1 && t[1] != ' ';
  return (b >= '0' && b <= '9') || b == '$' || b == '(' || b >= 0x80;
}

}  // namespace

std::string join_label_value_lines(std::string_view text) {
  std::string out;
  if (!join_label_value_lines_into(text, out)) out.assign(text);
  return out;
}

bool join_label_value_lines_into(std::string_view text, std::string& out) {
  if (text.find('\n') == std::string_view::npos) return false;
  // Nothing joins without a value line; the text is then given back as it
  // is (the pieces below rejoin to the same bytes).
  {
    Pieces scan{text};
    bool any = false;
    while (scan.more && !any) any = may_be_value_line(scan.next());
    if (!any) return false;
  }
  out.clear();
  out.reserve(text.size() + 1);
  // A window of up to three pieces slides over the text once.
  Pieces pieces{text};
  std::string_view window[3];
  std::size_t held = 0;
  auto fill = [&] {
    while (held < 3 && pieces.more) window[held++] = pieces.next();
  };
  auto drop = [&](std::size_t k) {
    for (std::size_t i = k; i < held; ++i) window[i - k] = window[i];
    held -= k;
  };
  auto emit_joined = [&](std::string_view label, std::string_view value) {
    out.append(platform::unicode::trim_white_space_end(label));
    out.push_back(' ');
    out.append(platform::unicode::trim_white_space_start(value));
    out.push_back('\n');
  };
  fill();
  while (held > 0) {
    const bool label = held >= 2 && is_label_line(window[0]);
    if (label && is_value_line(window[1])) {
      emit_joined(window[0], window[1]);
      drop(2);
    } else if (label && held >= 3 && is_blank(window[1]) && is_value_line(window[2])) {
      emit_joined(window[0], window[2]);
      drop(3);
    } else {
      out.append(window[0]);
      out.push_back('\n');
      drop(1);
    }
    fill();
  }
  const std::size_t last = text.find_last_not_of('\n');
  const std::size_t trailing = last == std::string_view::npos ? text.size() : text.size() - last - 1;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  out.append(trailing, '\n');
  return true;
}

}  // namespace pdf_kolim
