/*
 * Builds words from characters in two ways and joins finished words. One builder inspects each
 * character to settle font, flags, mcid and rotation; the other copies these from the span the
 * characters were cut from. Both take the box and mean size from a WordExtent and write the text
 * through the same helper, then move the characters into the word as the last step, since
 * everything before it still reads them.
 */
#include "layout/text_blocks.h"

#include <cmath>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/utf8.h"

namespace pdf_kolim {

namespace {

// A NaN coordinate on one side yields the other side's value.
float low(float a, float b) { return b < a || std::isnan(a) ? b : a; }
float high(float a, float b) { return b > a || std::isnan(a) ? b : a; }

// A word's text from its characters. Most words are ASCII: one byte a
// character, written in one go.
void take_text(Word& w, const std::vector<TextChar>& chars) {
  bool ascii = true;
  // A single code point of 0x80 or more sends the whole word to the UTF-8 path, because the fast
  // path writes exactly one byte per character.
  for (const TextChar& c : chars) ascii = ascii && c.ch < 0x80;
  if (ascii) {
    const std::size_t at = w.text.size();
    w.text.resize(at + chars.size());
    char* out = w.text.data() + at;
    for (const TextChar& c : chars) *out++ = static_cast<char>(c.ch);
  } else {
    // Only a lower bound: code points from 0x80 up take two to four bytes, so the string may still
    // grow.
    w.text.reserve(w.text.size() + chars.size());
    for (const TextChar& c : chars) platform::utf8::append_code_point(w.text, c.ch);
  }
}

// A word's text, box and mean character size from its (non-empty) characters.
void take_text_box_and_size(Word& w, const std::vector<TextChar>& chars) {
  WordExtent extent;
  for (const TextChar& c : chars) extent.add(c.bbox, c.font_size);
  w.bbox = extent.box();
  // The mean divides by the character count, which is why callers reject an empty list first.
  w.font_size = extent.mean_size();
  take_text(w, chars);
}

}  // namespace

Word text_block_from_chars(std::vector<TextChar> chars) {
  if (chars.empty()) throw std::logic_error("Cannot create TextBlock from empty chars");
  Word w;
  take_text_box_and_size(w, chars);
  // Most words have one font; the count is only kept when they do not.
  bool one_font = true;
  // If the first character has no mcid the word gets none, whatever the later ones hold.
  bool same_mcid = chars.front().mcid.has_value();
  bool same_rotation = true;
  for (const TextChar& c : chars) {
    one_font = one_font && c.font_name == chars.front().font_name;
    same_mcid = same_mcid && c.mcid == chars.front().mcid;
    same_rotation = same_rotation && c.rotation_degrees == chars.front().rotation_degrees;
    // One bold or italic character marks the whole word, while mcid and rotation need all
    // characters to agree.
    w.is_bold = w.is_bold || is_bold_weight(c.font_weight);
    w.is_italic = w.is_italic || c.is_italic;
  }
  if (one_font) {
    w.font_name = chars.front().font_name;
  } else {
    // Ties between equally frequent names go to the bytewise smallest.
    std::map<std::string, std::size_t> names;
    for (const TextChar& c : chars) ++names[c.font_name];
    std::size_t best = 0;
    // The map runs through names in ascending order and only a strictly greater count replaces the
    // best, so with "A" and "B" at two each, "A" stays.
    for (const auto& [name, count] : names) {
      if (count > best) {
        best = count;
        w.font_name = name;
      }
    }
  }
  if (same_mcid) w.mcid = chars.front().mcid;
  w.rotation = same_rotation ? chars.front().rotation_degrees : 0.0f;
  w.chars = std::move(chars);
  return w;
}

Word text_block_from_span_chars(const TextSpan& span, std::vector<TextChar> chars) {
  if (chars.empty()) throw std::logic_error("Cannot create TextBlock from empty chars");
  WordExtent extent;
  // The extent is complete before the call below, so moving the characters away there cannot
  // affect it.
  for (const TextChar& c : chars) extent.add(c.bbox, c.font_size);
  return text_block_from_span_chars(span, std::move(chars), extent.box(), extent.mean_size());
}

Word text_block_from_span_chars(const TextSpan& span, std::vector<TextChar> chars, const Rect& bbox, float font_size) {
  if (chars.empty()) throw std::logic_error("Cannot create TextBlock from empty chars");
  Word w;
  w.bbox = bbox;
  w.font_size = font_size;
  take_text(w, chars);
  w.font_name = span.font_name;
  w.mcid = span.mcid;
  // A NaN rotation never equals itself, so such a word is upright.
  w.rotation = span.rotation_degrees == span.rotation_degrees ? span.rotation_degrees : 0.0f;
  w.is_bold = is_bold_weight(span.font_weight);
  w.is_italic = span.is_italic;
  w.sequence = span.sequence;
  w.chars = std::move(chars);
  return w;
}

void merge_text_block(Word& into, Word&& other) {
  const float x0 = low(into.bbox.x, other.bbox.x), y0 = low(into.bbox.y, other.bbox.y);
  // Right and bottom edges are compared as edges, then turned back into sizes: x 10 width 5 and x
  // 18 width 4 give x 10, width 12.
  const float x1 = high(into.bbox.x + into.bbox.width, other.bbox.x + other.bbox.width);
  const float y1 = high(into.bbox.y + into.bbox.height, other.bbox.y + other.bbox.height);
  into.bbox = Rect{x0, y0, x1 - x0, y1 - y0};
  // Both counts must be read before the characters are appended below, as they weight the mean:
  // three characters at 10 and one at 14 give 11. Two empty words keep the size of `into`.
  const float n = static_cast<float>(into.chars.size()), m = static_cast<float>(other.chars.size());
  if (n + m > 0) into.font_size = (into.font_size * n + other.font_size * m) / (n + m);
  if (into.chars.size() < other.chars.size()) into.font_name = std::move(other.font_name);
  // A word with an mcid joined to one without also loses it. Rotation and sequence are not
  // touched, so those of `into` stand.
  if (into.mcid != other.mcid) into.mcid.reset();
  into.text += other.text;
  into.chars.insert(into.chars.end(), std::make_move_iterator(other.chars.begin()),
                    std::make_move_iterator(other.chars.end()));
  into.is_bold = into.is_bold || other.is_bold;
  into.is_italic = into.is_italic || other.is_italic;
}

}  // namespace pdf_kolim
