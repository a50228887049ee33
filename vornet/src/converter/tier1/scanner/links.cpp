#include "converter/tier1/scanner/links.h"

#include <cstring>
#include <string>
#include <string_view>

#include "converter/handler_helpers.h"
#include "platform/unicode_props.h"
#include "text/ascii.h"
#include "text/byte_search.h"
#include "text/link_label_escape.h"

namespace vornet::tier1 {

namespace {

bool has_scheme(std::string_view href) {
  if (href.size() < 2 || !ascii::is_letter(static_cast<unsigned char>(href[0]))) return false;
  for (std::size_t i = 1; i < href.size(); ++i) {
    const auto c = static_cast<unsigned char>(href[i]);
    if (c == ':') return true;
    if (!(ascii::is_letter(c) || ascii::is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return false;
}

// Whether the bytes of `needle` occur in `haystack` in order.
bool is_subsequence(std::string_view needle, std::string_view haystack) {
  std::size_t i = 0;
  for (const char c : haystack)
    if (i < needle.size() && c == needle[i]) ++i;
  return i == needle.size();
}

// Removes the "[" written at the start tag: the last one before `start`.
void remove_open_bracket(std::string& buf, std::size_t start) {
  if (start == 0) return;
  const std::size_t at = buf.rfind('[', start - 1);
  if (at != std::string::npos) buf.erase(at, 1);
}

void append_quoted_title(std::string& out, std::string_view title) {
  for (const char c : title) {
    if (c == '"') out += "&quot;";
    else out += c;
  }
}

}  // namespace

void push_link(ScannerState& state, std::optional<std::string_view> target, std::optional<std::string> title,
               bool label_has_tag) {
  PendingLink& link = state.links.emplace_back();
  link.target_start = state.link_targets.size();
  if (target) {
    state.link_targets += *target;
    link.target_length = target->size();
    link.has_target = true;
  }
  link.title = std::move(title);
  link.label_has_tag = label_has_tag;
}

std::expected<void, Tier2Reason> close_link(ScannerState& state, std::size_t output_start, LinkOptions options) {
  // Read where it is, and dropped with its target on every way out: nothing
  // below opens or closes a link.
  PendingLink none;
  none.target_start = state.link_targets.size();
  const bool pending = !state.links.empty();
  PendingLink& link = pending ? state.links.back() : none;
  struct DropLink {
    ScannerState& state;
    PendingLink& link;
    bool pending;
    ~DropLink() {
      state.link_targets.resize(link.target_start);
      if (pending) state.links.pop_back();
    }
  } drop{state, link, pending};
  std::string& buf = state.current_buffer();
  const std::size_t s = floor_char_boundary(buf, output_start);
  const std::string_view tail = std::string_view(buf).substr(s);
  // A label that ends in a visible ASCII byte has nothing to trim.
  if (tail.empty() || !(tail.back() > ' ' && static_cast<unsigned char>(tail.back()) < 0x80))
    buf.resize(s + platform::unicode::trim_white_space_end(tail).size());
  // The label stays where it was written unless it changes; `owned` holds
  // it once it does, and `label` views one or the other.
  std::string owned;
  std::string_view label = std::string_view(buf).substr(s);
  const auto replace_label = [&](std::string text) {
    owned = std::move(text);
    label = owned;
  };
  if (label.find("\xC2\xA0") != std::string_view::npos) {
    std::string plain;
    plain.reserve(label.size());
    append_with_nbsp_as_space(label, plain);
    replace_label(std::move(plain));
  }
  // Writes `text` as the label in the buffer.
  const auto put_label = [&](std::string_view text) {
    if (text.data() == buf.data() + s && text.size() == buf.size() - s) return;  // already there
    std::string copy(text);
    buf.resize(s);
    buf += copy;
  };

  if (!link.has_target) {
    put_label(label);
    remove_open_bracket(buf, s);
    return {};
  }
  // Nothing below writes to the targets: the view holds.
  const std::string_view href = std::string_view(state.link_targets).substr(link.target_start, link.target_length);

  if (options.autolinks && !options.suppress_autolinks && has_scheme(href)) {
    const bool mail = href.size() >= 7 && href.starts_with("mailto:");
    const std::string_view address = mail ? href.substr(7) : std::string_view();
    if (link.label_has_tag && (is_subsequence(href, label) || (mail && is_subsequence(address, label))))
      return std::unexpected(Tier2Reason::of(Tier2Reason::Kind::AutolinkNestedTag));
    const bool same = label == href;
    if (same || (mail && label == address)) {
      const std::string text(same ? href : address);
      buf.resize(s);
      remove_open_bracket(buf, s);
      buf += '<';
      buf += text;
      buf += '>';
      return {};
    }
  }

  if (href.starts_with('#') && label == "^") replace_label("\xE2\x86\x91");
  // Most labels hold no bracket, and escaping leaves those as they are.
  if (bytes::find_first_of3(label, '[', ']', ']', 0, label.size()) != bytes::npos) {
    const CowText escaped = escape_link_brackets(label);
    put_label(escaped.view());
  } else {
    put_label(label);
  }
  if (!link.title) {
    // Most links have no title: the target and its brackets in one write.
    const std::size_t at = buf.size(), size = href.size() + 3;
    buf.resize_and_overwrite(at + size, [&](char* p, std::size_t) {
      p[at] = ']';
      p[at + 1] = '(';
      std::memcpy(p + at + 2, href.data(), href.size());
      p[at + size - 1] = ')';
      return at + size;
    });
    return {};
  }
  buf += "](";
  buf += href;
  if (link.title) {
    buf += " \"";
    append_quoted_title(buf, *link.title);
    buf += '"';
  }
  buf += ')';
  return {};
}

}  // namespace vornet::tier1
