/*
 * Holds the namespace names and small lookup helpers with which the reader finds WordprocessingML
 * elements and attributes. The constants are compared with the namespaces in the XML, so they are
 * fixed identifiers and must keep their exact spelling.
 */
#pragma once
// Namespaces the DOCX reader matches elements in.
#include <array>
#include <string_view>

#include "dovrel/xml.h"

namespace dovrel::docx {

inline constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kMathNs = "http://schemas.openxmlformats.org/officeDocument/2006/math";
// The namespace of attributes such as r:id. The relationship types in entry.cpp start with the
// same text plus a slash.
inline constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kWpNs = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view kDiagramNs = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr std::string_view kVmlNs = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view kOfficeNs = "urn:schemas-microsoft-com:office:office";

// What an mc:AlternateContent choice may require for us to read it.
inline constexpr std::array<std::string_view, 11> kUnderstoodNamespaces = {
    kWordNs,
    kDrawingNs,
    "http://schemas.openxmlformats.org/drawingml/2006/picture",
    kWpNs,
    kMarkupCompatibilityNs,
    kChartNs,
    kDiagramNs,
    kVmlNs,
    kOfficeNs,
    "http://schemas.microsoft.com/office/word/2010/wordprocessingShape",
    "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup",
};

// Looks at direct children only and gives null when there is none.
inline const XmlElement* w_child(const XmlElement& e, std::string_view local) { return e.child(kWordNs, local); }
inline std::optional<std::string_view> w_attr(const XmlElement& e, std::string_view local) {
  return e.attr(kWordNs, local);
}
// The w:val of the first child of that name.
inline std::optional<std::string_view> w_child_val(const XmlElement& e, std::string_view local) {
  // A missing child and a child without w:val both give nothing. On/off elements, where presence
  // alone means on, therefore need toggle_on instead.
  const XmlElement* c = w_child(e, local);
  return c ? w_attr(*c, "val") : std::nullopt;
}

// Calls `f` with every element child, in document order.
template <typename F>
void for_each_child_element(const XmlElement& e, F&& f) {
  // Text nodes between the elements are passed over, and grandchildren are not visited.
  for (const XmlNode& n : e.children)
    if (const XmlElement* c = n.element()) f(*c);
}

}  // namespace dovrel::docx
