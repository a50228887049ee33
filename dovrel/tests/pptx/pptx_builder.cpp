/*
 * Builds a PPTX package as a zip of XML parts glued together from strings. Small helpers wrap
 * caller markup in shapes, paragraphs, slide trees and relationship lists, and the main function
 * names the parts and links them by relationship ids. Text goes in without escaping, so callers
 * must pass valid XML content, or deliberately broken content when a test wants it.
 */
#include "pptx/pptx_builder.h"

#include <string_view>

#include "builders/zip_builder.h"

namespace dovrel::testing {
namespace {

constexpr std::string_view kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(kRelTypes) + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}

std::string rels(std::string_view inner) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         std::string(inner) + "</Relationships>";
}

// The namespace constant begins with a space, so it can follow the element name directly. Slides,
// layouts and notes share this frame and differ only in the root name.
std::string tree(std::string_view root, std::string_view shapes) {
  return "<p:" + std::string(root) + kPptxNamespaces + "><p:cSld><p:spTree>" + std::string(shapes) +
         "</p:spTree></p:cSld></p:" + std::string(root) + ">";
}

}  // namespace

// An empty `ph` leaves p:nvPr without children, which makes the shape an ordinary one and not a
// placeholder.
std::string pptx_shape(std::string_view ph, std::string_view paragraphs, std::string_view list_style) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + std::string(ph) +
         "</p:nvPr></p:nvSpPr><p:txBody><a:bodyPr/>" +
         (list_style.empty() ? "" : "<a:lstStyle>" + std::string(list_style) + "</a:lstStyle>") +
         std::string(paragraphs) + "</p:txBody></p:sp>";
}

// `properties` goes ahead of the run because a:pPr has to be the first child of a:p.
std::string pptx_paragraph(std::string_view text, std::string_view properties) {
  return "<a:p>" + std::string(properties) + "<a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p>";
}

std::string build_pptx(const PptxDeck& deck) {
  ZipBuilder zip;
  zip.add("_rels/.rels", rels(relationship("rId1", "officeDocument", "ppt/presentation.xml")));
  std::string list, main_rels;
  // Order governs only the slide list; parts and relationships are still written once per slide.
  // Numbers must lie between 1 and the slide count, or the list names a relationship that does not
  // exist.
  std::vector<std::size_t> order = deck.order;
  if (order.empty())
    for (std::size_t n = 1; n <= deck.slides.size(); ++n) order.push_back(n);
  for (std::size_t n = 1; n <= deck.slides.size(); ++n)
    main_rels += relationship("rId" + std::to_string(n), "slide", "slides/slide" + std::to_string(n) + ".xml");
  if (!deck.empty_slide_list) {
    // An entry with a one-digit slide number takes 31 characters, so 40 leaves room for longer
    // numbers in lists of a thousand repeats.
    list.reserve(order.size() * 40);
    for (std::size_t n : order) list += "<p:sldId id=\"256\" r:id=\"rId" + std::to_string(n) + "\"/>";
  }
  zip.add("ppt/presentation.xml", std::string("<p:presentation") + kPptxNamespaces + "><p:sldIdLst>" + list +
                                      "</p:sldIdLst><p:defaultTextStyle>" + deck.default_text_style +
                                      "</p:defaultTextStyle></p:presentation>");
  zip.add("ppt/_rels/presentation.xml.rels", rels(main_rels));
  for (std::size_t n = 1; n <= deck.slides.size(); ++n) {
    const PptxSlide& slide = deck.slides[n - 1];
    const std::string name = std::to_string(n) + ".xml";
    std::string slide_rels;
    if (!slide.layout.empty()) {
      // Targets are relative to ppt/slides/, hence the step up. Slide 2 gets its own
      // slideLayout2.xml, so layouts are not shared between slides.
      slide_rels += relationship("rIdL", "slideLayout", "../slideLayouts/slideLayout" + name);
      zip.add("ppt/slideLayouts/slideLayout" + name, tree("sldLayout", slide.layout));
    }
    if (!slide.notes.empty()) {
      slide_rels += relationship("rIdN", "notesSlide", "../notesSlides/notesSlide" + name);
      zip.add("ppt/notesSlides/notesSlide" + name, tree("notes", slide.notes));
    }
    for (const std::string& extra : slide.extra_rels) slide_rels += extra;
    // A raw part replaces the slide's XML only; its relationships, layout and notes are still
    // written.
    zip.add("ppt/slides/slide" + name, slide.raw_part.empty() ? tree("sld", slide.shapes) : slide.raw_part);
    zip.add("ppt/slides/_rels/slide" + name + ".rels", rels(slide_rels));
  }
  for (const auto& [name, bytes] : deck.extra_parts) zip.add(name, bytes);
  return zip.build();
}

}  // namespace dovrel::testing
