/*
 * Text helpers for math elements, and a memo of whether an element's whole text is one visible
 * character. single_char walks the tree with its own stack, feeds text nodes to add_text and
 * finished children to add, and stores a Summary per element. The memo is keyed by element
 * address, so the tree must stay in place and unchanged while a cache is in use.
 */
#include "shared/math/element_text.h"

#include <vector>

#include "platform/utf8.h"
#include "shared/white_space.h"

namespace dovrel::math {

std::size_t code_point_count(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts once.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

bool is_ascii_letters(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

std::string direct_text(const XmlElement& element) {
  std::string out;
  for (const XmlNode& n : element.children)
    if (const XmlString* t = n.text()) out += *t;
  return out;
}

void SingleCharCache::add_text(Summary& s, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && s.count < 2) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (is_white_space(c)) continue;
    if (s.count++ == 0) s.first = c;
  }
}

void SingleCharCache::add(Summary& s, Summary other) {
  if (other.count == 0) return;
  if (s.count == 0) s.first = other.first;
  // Saturates at 2, which already means "more than one": 1 + 1 and 2 + 2 both give 2.
  s.count = static_cast<unsigned char>(std::min(2, s.count + other.count));
}

std::optional<char32_t> SingleCharCache::single_char(const XmlElement& element) {
  // Post-order walk with an explicit stack; a finished summary is stored
  // for every element, and two characters end an element's walk early.
  struct Frame {
    const XmlElement* element;
    std::size_t next = 0;
    Summary summary;
  };
  Summary result;
  if (const auto it = summaries_.find(&element); it != summaries_.end()) {
    result = it->second;
  } else {
    std::vector<Frame> stack{{&element, 0, {}}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.element->children.size() || top.summary.count >= 2) {
        // Copied before the pop, which destroys the frame that top refers to.
        const Frame done = top;
        stack.pop_back();
        summaries_.emplace(done.element, done.summary);
        if (stack.empty()) result = done.summary;
        else add(stack.back().summary, done.summary);
        continue;
      }
      const XmlNode& node = top.element->children[top.next++];
      if (const XmlString* t = node.text()) {
        add_text(top.summary, *t);
      } else if (const XmlElement* child = node.element()) {
        // A push may move the frames and leave top dangling, so nothing touches top after it.
        if (const auto it = summaries_.find(child); it != summaries_.end()) add(top.summary, it->second);
        else stack.push_back({child, 0, {}});
      }
    }
  }
  if (result.count == 1) return result.first;
  return std::nullopt;
}

}  // namespace dovrel::math
