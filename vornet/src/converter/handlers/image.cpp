/*
 * Turns image attributes into a Markdown image, a numbered reference image or bare alt text. The
 * img handler gathers the attributes in one pass, picks a source from them, prepares it as a link
 * target and passes it to write_image, which chooses the form from the context and options. Values
 * are borrowed from the document where their bytes can be used as they stand, so the document must
 * outlive them. What was written is also reflected in the shared document-start flag, which is
 * cleared once an image adds output.
 */
#include "converter/handlers/image.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "converter/inline/link.h"
#include "platform/unicode_props.h"
#include "platform/utf8.h"
#include "text/link_label_escape.h"
#include "text/link_target.h"
#include "text/trim.h"

namespace vornet {

namespace {


bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A decimal number as a descriptor writes it: digits with an optional
// fraction and exponent (no locale, no hex, no inf / nan).
std::optional<double> parse_decimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const bool negative = i > 0 && text[0] == '-';
  double value = 0;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and a lone
  // sign are not.
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool minus = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int exponent = 0;
    std::size_t exponent_digits = 0;
    // The cap keeps a long exponent from overflowing int. It loses nothing for ordinary numbers,
    // as 10 to the power of 400 is already beyond the range of a double.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++exponent_digits)
      exponent = std::min(exponent * 10 + (text[i] - '0'), 400);
    // An "e" must be followed by at least one digit, so "2e" and "2e+" are refused.
    if (exponent_digits == 0) return std::nullopt;
    value *= std::pow(10.0, minus ? -exponent : exponent);
  }
  // The number must use up the whole text: "1.5a" gives none rather than 1.5.
  if (i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

// The descriptor's number: at least two bytes, ending in "w" or "x".
std::optional<double> descriptor_value(std::string_view d) {
  // "640w" gives 640 and "1.5x" gives 1.5. The two units are not told apart, so the caller
  // compares bare numbers.
  if (d.size() < 2 || (d.back() != 'w' && d.back() != 'x')) return std::nullopt;
  return parse_decimal(d.substr(0, d.size() - 1));
}

// The first attribute of each name an img is read for, found in one pass
// over its attributes instead of a search per name.
struct ImageAttributes {
  // These point into the document's own attributes; null means that the element lacks the name.
  const Attribute* src = nullptr;
  const Attribute* data_src = nullptr;
  const Attribute* data_lazy_src = nullptr;
  const Attribute* data_original = nullptr;
  const Attribute* data_srcset = nullptr;
  const Attribute* srcset = nullptr;
  const Attribute* alt = nullptr;
  const Attribute* title = nullptr;

  ImageAttributes(NodeId node, const ParsedDocument& doc) {
    for (const Attribute& a : doc.attributes(node)) {
      const Attribute** slot = nullptr;
      const std::string_view n = a.name;
      // Switching on the length first means that a name is compared with two candidates at most,
      // and with none when no wanted name has that length. A new name must go under the case of
      // its exact length.
      switch (n.size()) {
        case 3:
          slot = n == "src" ? &src : n == "alt" ? &alt : nullptr;
          break;
        case 5:
          slot = n == "title" ? &title : nullptr;
          break;
        case 6:
          slot = n == "srcset" ? &srcset : nullptr;
          break;
        case 8:
          slot = n == "data-src" ? &data_src : nullptr;
          break;
        case 11:
          slot = n == "data-srcset" ? &data_srcset : nullptr;
          break;
        case 13:
          slot = n == "data-lazy-src" ? &data_lazy_src : n == "data-original" ? &data_original : nullptr;
          break;
        default:
          break;
      }
      // A filled slot is not overwritten, so the first of several attributes with the same name
      // counts.
      if (slot && !*slot) *slot = &a;
    }
  }
};

std::optional<CowText> attribute_value_cow(const Attribute* a, bool known_utf8) {
  // An attribute written without a value is treated like a missing one, which lets the callers go
  // on to their next choice.
  if (!a || !a->has_value) return std::nullopt;
  // The borrowed form points at the attribute's bytes; replacing invalid UTF-8 makes a new string,
  // which the result has to own.
  if (known_utf8 || platform::utf8::is_valid(a->value)) return CowText::borrowed(a->value);
  return CowText::owned(platform::utf8::decode_lossy(a->value));
}

CowText image_source_of(const ImageAttributes& attrs, bool known_utf8) {
  CowText src = attribute_value_cow(attrs.src, known_utf8).value_or(CowText());
  const std::string_view trimmed = trim_white_space(src.view());
  // The trimmed view serves the test alone; src is returned with the white space it had. A data
  // address falls through, so src "data:..." with data-src "a.jpg" gives "a.jpg", and without any
  // better choice the data address is still returned at the end.
  if (!trimmed.empty() && !trimmed.starts_with("data:")) return src;
  for (const Attribute* lazy : {attrs.data_src, attrs.data_lazy_src, attrs.data_original}) {
    if (auto value = attribute_value_cow(lazy, known_utf8); value && !trim_white_space(value->view()).empty())
      return std::move(*value);
  }
  for (const Attribute* set : {attrs.data_srcset, attrs.srcset}) {
    // The best candidate is a view into value, which ends with this statement. A borrowed value
    // points into the document, so the view can be passed on; an owned one must be copied or the
    // result would dangle.
    if (auto value = attribute_value_cow(set, known_utf8))
      if (const auto best = best_srcset_candidate(value->view()))
        return value->is_borrowed() ? CowText::borrowed(*best) : CowText::owned(std::string(*best));
  }
  return src;
}

}  // namespace

std::optional<CowText> attribute_cow(NodeId node, const ParsedDocument& doc, std::string_view name,
                                     bool known_utf8) {
  return attribute_value_cow(doc.find_attribute(node, name), known_utf8);
}

std::optional<std::string> attribute_text(NodeId node, const ParsedDocument& doc, std::string_view name) {
  auto text = attribute_cow(node, doc, name);
  if (!text) return std::nullopt;
  return std::move(*text).into_string();
}

std::optional<std::string_view> best_srcset_candidate(std::string_view srcset) {
  // The fallback for lists without a usable descriptor: "a.jpg, b.jpg" gives "a.jpg".
  std::optional<std::string_view> first;
  std::optional<std::string_view> best;
  double best_value = 0;
  std::size_t start = 0;
  // The bound includes the size so that the last piece is handled like the others. With no comma
  // left, comma becomes the size and start moves one past it, which ends the loop; an empty list
  // takes one pass and yields none.
  while (start <= srcset.size()) {
    std::size_t comma = srcset.find(',', start);
    if (comma == std::string_view::npos) comma = srcset.size();
    const std::string_view piece = trim_white_space(srcset.substr(start, comma - start));
    // Moved on before the empty piece is skipped, as the loop would otherwise stay on the same
    // piece forever.
    start = comma + 1;
    if (piece.empty()) continue;
    std::size_t url_end = 0;
    while (url_end < piece.size() && !is_space(piece[url_end])) ++url_end;
    const std::string_view url = piece.substr(0, url_end);
    if (!first) first = url;
    std::size_t d = url_end;
    while (d < piece.size() && is_space(piece[d])) ++d;
    std::size_t d_end = d;
    while (d_end < piece.size() && !is_space(piece[d_end])) ++d_end;
    // In "a.jpg 480w, b.jpg 800w" the first sets 480 and the second replaces it, as 800 is larger.
    // The first usable descriptor is taken whatever its number, and on a tie the earlier candidate
    // stays. A piece without a descriptor passes an empty text here and is not considered.
    if (const auto value = descriptor_value(piece.substr(d, d_end - d)); value && (!best || *value > best_value)) {
      best = url;
      best_value = *value;
    }
  }
  return best ? best : first;
}

CowText image_source(NodeId node, const ParsedDocument& doc, bool known_utf8) {
  return image_source_of(ImageAttributes(node, doc), known_utf8);
}

std::string choose_image_source(NodeId node, const ParsedDocument& doc) {
  return std::move(image_source(node, doc)).into_string();
}

void write_image(std::string& out, std::string_view source, std::string_view alt,
                 std::optional<std::string_view> title, const HtmlOptions& options, const ConversionContext& ctx) {
  // Either keep flag forces a real image, even when the content is inline. Without them a heading
  // or inline context gets the alt text: a heading with both flags off writes "logo", while one
  // with heading_keeps_images writes "![logo](...)".
  const bool text_only = !(ctx.in_heading && ctx.heading_keeps_images) && !ctx.cell_keeps_images &&
                         ((ctx.in_heading && !ctx.heading_keeps_images) || ctx.inline_);
  ReferenceCollector* collector =
      options.reference_links && ctx.shared->references ? &*ctx.shared->references : nullptr;
  // The reference is numbered even when images are skipped.
  const std::uint64_t number = !text_only && collector ? collector->register_reference(source, title) : 0;
  if (options.skip_images) return;
  const std::size_t before = out.size();
  if (text_only) {
    out += alt;
  } else if (collector) {
    out += "![";
    out += escape_link_brackets(alt).view();
    out += "][";
    out += fmt::format_int(number).c_str();
    out += ']';
  } else {
    out += "![";
    out += escape_link_brackets(alt).view();
    out += "](";
    write_link_destination(out, source, options.encode_urls, title.has_value());
    if (title) {
      out += " \"";
      out += escape_link_title(*title).view();
      out += '"';
    }
    out += ')';
  }
  // An empty alt in text form writes nothing, and the document start then still lies ahead.
  if (out.size() != before) ctx.shared->at_document_start = false;
}

void handle_image(NodeId node, const ParsedDocument& doc, std::string& out, const HtmlOptions& options,
                  const ConversionContext& ctx, std::uint64_t /*depth*/, const DomContext& /*dom*/) {
  if (!doc.is_element(node)) return;
  const bool known_utf8 = ctx.shared->source_is_utf8;
  const ImageAttributes attrs(node, doc);
  // The values are held in locals because the views passed on below point into them or into the
  // document.
  const CowText chosen = image_source_of(attrs, known_utf8);
  const CowText source = markdown_link_target(chosen.view());
  const CowText alt_text = attribute_value_cow(attrs.alt, known_utf8).value_or(CowText());
  const std::string_view alt = alt_text.view();
  const CowText title = attribute_value_cow(attrs.title, known_utf8).value_or(CowText());
  // An empty title counts as none, which avoids an empty pair of quotes after the address.
  write_image(out, source.view(), alt, title.empty() ? std::nullopt : std::optional<std::string_view>(title.view()),
              options, ctx);
  // The image is recorded when a structure is being collected, even if skip_images or an inline
  // context kept its Markdown form out of the output. Empty values are recorded as absent.
  if (ctx.structure)
    ctx.structure->add_image(source.empty() ? std::nullopt : std::optional<std::string_view>(source.view()),
                                     alt.empty() ? std::nullopt : std::optional<std::string_view>(alt));
}

}  // namespace vornet
