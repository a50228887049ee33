/*
 * Turns img elements and inline svg elements into Markdown images in the scanner's current buffer,
 * and decodes numeric references in link titles. write_image checks source, alternative text and
 * title before it writes a byte, so a returned Tier2Reason leaves the buffer as it was.
 * write_inline_svg finds the end of the element in the raw input, then parses that slice as a
 * document of its own to get a title and the markup for the data address. Whether the document
 * holds custom elements is remembered in the ScannerState, which spares a second search.
 */
#include "converter/tier1/scanner/images.h"

#include <vector>

#include "convert_api.h"
#include "converter/media/svg.h"
#include "converter/tier1/scanner/char_refs.h"
#include "converter/tier1/scanner/implied_ends.h"
#include "converter/tier1/scanner/lists.h"
#include "parser/parse.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/ascii.h"
#include "text/link_label_escape.h"

namespace vornet::tier1 {

namespace {

Tier2Reason forced() { return Tier2Reason::of(Tier2Reason::Kind::ClassifierForced); }

// The result is a view into the argument, and an input of white space alone gives an empty view.
std::string_view trim_ascii_space(std::string_view v) {
  while (!v.empty() && ascii::is_html_space(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && ascii::is_html_space(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  return v;
}

// The value of the first attribute of that name, absent when it has none.
std::optional<std::string_view> value_of(std::span<const TagAttribute> attributes, std::string_view name) {
  const TagAttribute* a = first_attribute(attributes, name);
  if (!a) return std::nullopt;
  return a->value;
}

// decode_attribute_value, escape_html_attribute, and the round trip unless
// custom elements are present.
std::expected<std::string, Tier2Reason> checked_text(ScannerState& state, std::string_view input,
                                                     std::string_view raw) {
  // Raw "a &amp; b" decodes to "a & b" and escapes back to the same bytes, so it passes. A raw "a
  // & b" escapes to "a &amp; b", which differs, and is accepted only in a document with custom
  // elements. Either way the caller gets the escaped form, not the decoded one.
  auto decoded = decode_attribute_value(raw);
  if (!decoded) return std::unexpected(forced());
  std::string escaped(escape_html_attribute(*decoded).view());
  if (escaped != raw) {
    // Text that reads back unchanged is written the same either way, so the
    // document is searched for custom elements only here.
    if (!state.custom_elements_checked) {
      state.has_custom_elements = has_custom_element_tag(input);
      state.custom_elements_checked = true;
    }
    if (!state.has_custom_elements) return std::unexpected(forced());
  }
  return escaped;
}

// Parses the number of a numeric reference body; none when invalid.
std::optional<char32_t> numeric_value(std::string_view body) {
  unsigned base = 10;
  // "x41" is read in base 16 and gives 65, as does "65" in base 10. The base letter has to go
  // before the sign is looked for, so "x+41" is accepted and "+x41" is not.
  if (!body.empty() && (body[0] == 'x' || body[0] == 'X')) {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.starts_with('+')) body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : body) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    v = v * base + d;
    // Tested after each digit, so v is below 2^32 before the next multiplication and the 64-bit
    // value can't wrap, however many digits follow.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  // Surrogates and values above U+10FFFF are no code points that UTF-8 can encode.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(v);
}

// Depth-first search in document order. An explicit stack is used instead of recursion, so deep
// nesting doesn't use up the call stack.
NodeId first_svg(const ParsedDocument& doc) {
  std::vector<NodeId> stack(doc.roots().rbegin(), doc.roots().rend());
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (!doc.is_element(id)) continue;
    if (ascii::iequals(doc.tag_name(id), "svg")) return id;
    const auto children = doc.children(id);
    // Pushed in reverse so that the first child is popped first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return kNoNode;
}

// Looks only at title elements that are direct children of the svg, and joins only the text nodes
// directly inside the title.
std::string svg_alt(const ParsedDocument& doc, NodeId svg) {
  for (const NodeId child : doc.children(svg)) {
    if (!doc.is_element(child) || !ascii::iequals(doc.tag_name(child), "title")) continue;
    std::string text;
    for (const NodeId t : doc.children(child))
      if (doc.is_text(t)) text += doc.text(t);
    const std::string_view trimmed = platform::unicode::trim_white_space(text);
    if (!trimmed.empty()) return std::string(trimmed);
    // The first title decides: when it is blank the fallback text is used, even if another title
    // follows.
    break;
  }
  return "SVG Image";
}

}  // namespace

CowText escape_html_attribute(std::string_view text) {
  // 0xC2 is the first UTF-8 byte of U+00A0, so the search can't miss one. It also stops at other
  // characters with that lead byte, such as U+00A9, which the loop below copies unchanged.
  if (text.find_first_of("\"&<>\xC2") == std::string_view::npos) return CowText::borrowed(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
          out += "&nbsp;";
          // Steps over the second byte of the two-byte character, which "&nbsp;" already stands
          // for.
          ++i;
        } else {
          out += c;
        }
    }
  }
  return CowText::owned(std::move(out));
}

std::expected<void, Tier2Reason> attribute_round_trips(std::string_view raw, std::string_view decoded) {
  if (escape_html_attribute(decoded).view() == raw) return {};
  return std::unexpected(forced());
}

std::expected<void, Tier2Reason> write_image(ScannerState& state, std::span<const TagAttribute> attributes,
                                             std::string_view input) {
  const std::optional<std::string_view> raw_src = value_of(attributes, "src");
  const std::string_view src = trim_ascii_space(raw_src.value_or(""));
  // An empty or data: source may be a placeholder for an image loaded later. One of the listed
  // attributes with a value then hands the document to the other tier; one without a value doesn't
  // count.
  if (src.empty() || src.starts_with("data:")) {
    for (const std::string_view lazy : {"data-src", "data-lazy-src", "data-original", "data-srcset", "srcset"})
      if (value_of(attributes, lazy)) return std::unexpected(Tier2Reason::of(Tier2Reason::Kind::LazyImage));
  }
  // Decodes the value as written, white space included; the trimmed view serves only the test
  // above. The source needs valid UTF-8 but no round trip.
  auto source = decode_attribute_value(raw_src.value_or(""));
  if (!source) return std::unexpected(forced());
  auto alt = checked_text(state, input, value_of(attributes, "alt").value_or(""));
  if (!alt) return std::unexpected(std::move(alt.error()));
  std::optional<std::string> title;
  if (const auto raw_title = value_of(attributes, "title")) {
    auto t = checked_text(state, input, *raw_title);
    if (!t) return std::unexpected(std::move(t.error()));
    title = std::move(*t);
  }
  std::string& buf = state.current_buffer();
  buf += "![";
  buf += escape_link_brackets(*alt).view();
  buf += "](";
  buf += *source;
  if (title) {
    buf += " \"";
    // Needs no further quoting: checked_text returned the escaped form, in which a double quote is
    // already "&quot;".
    buf += *title;
    buf += '"';
  }
  buf += ')';
  state.image_emitted = true;
  return {};
}

std::expected<std::size_t, Tier2Reason> write_inline_svg(ScannerState& state, std::string_view input, std::size_t lt,
                                                         std::size_t name_end, const ScanSettings& settings) {
  const auto tag_end = quote_aware_tag_end(input, name_end);
  // A start tag that never ends takes the rest of the document with it, and nothing is written.
  if (!tag_end) return input.size();
  std::size_t end = *tag_end;
  // tag_end lies just after the '>', so two bytes back is the one before it. In "<svg/>" at offset
  // 0, tag_end is 6 and input[4] is '/': the element ends with its own tag.
  if (input[*tag_end - 2] != '/') {
    const auto [found, after] = find_matching_close_tag(input, *tag_end, "svg");
    end = found ? after : input.size();
  }
  const std::string_view element = input.substr(lt, end - lt);
  // Comes before the skip_images test, so a CDATA section is reported even when the image itself
  // wouldn't be written.
  if (element.find("<![CDATA[") != std::string_view::npos) {
    Tier2Reason r = Tier2Reason::of(Tier2Reason::Kind::CdataSection);
    r.a = lt;
    return std::unexpected(std::move(r));
  }
  if (settings.skip_images) return end;
  std::string source;
  source.reserve(element.size() + 27);
  source += "<html><body>";
  source += element;
  source += "</body></html>";
  auto doc = parse_html(std::move(source));
  // From here on a failure only loses the image; scanning still resumes after the element.
  if (!doc) return end;
  const NodeId svg = first_svg(*doc);
  if (svg == kNoNode) return end;
  const std::string alt = svg_alt(*doc, svg);
  const std::string markup = serialize_raw_html(svg, *doc, 0, 64);
  std::string& buf = state.current_buffer();
  buf += "![";
  buf += escape_link_brackets(alt).view();
  buf += "](data:image/svg+xml;base64,";
  buf += base64_encode(markup);
  buf += ')';
  return end;
}

std::string decode_link_title(std::string_view value) {
  // Without "&#" there is no numeric reference, and the value is copied whole.
  if (value.find("&#") == std::string_view::npos) return std::string(value);
  std::string out;
  out.reserve(value.size());
  std::size_t pos = 0;
  while (pos < value.size()) {
    const std::size_t amp = value.find('&', pos);
    if (amp == std::string_view::npos) {
      out += value.substr(pos);
      break;
    }
    out += value.substr(pos, amp - pos);
    if (amp + 1 >= value.size() || value[amp + 1] != '#') {
      out += '&';
      pos = amp + 1;
      continue;
    }
    const std::size_t semi = value.find(';', amp + 2);
    // No ';' remains anywhere ahead, so no later reference can be complete either and the rest is
    // copied as written.
    if (semi == std::string_view::npos) {
      out += value.substr(amp);
      break;
    }
    // In "a&#66;c" amp is 1 and semi is 5, so body is the 2 bytes "66", 'B' is appended and pos
    // becomes 6. A body that is no valid number is copied with its "&#" and ';'.
    const std::string_view body = value.substr(amp + 2, semi - amp - 2);
    if (const auto cp = numeric_value(body)) platform::utf8::append_code_point(out, *cp);
    else out += value.substr(amp, semi + 1 - amp);
    pos = semi + 1;
  }
  return out;
}

}  // namespace vornet::tier1
