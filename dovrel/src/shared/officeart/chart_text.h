#pragma once
// The words of a DrawingML chart or SmartArt diagram, for readers that meet
// one in a document or on a slide: a chart's title and its cached data as a
// table (categories down, series across), a diagram's point texts as one
// bulleted list. Nothing is drawn; missing pieces give less output, never
// an error.
#include <string>
#include <vector>

#include "dovrel/model.h"
#include "dovrel/xml.h"

namespace dovrel {

// `root` is the parsed chart part (its document node or the c:chartSpace).
std::vector<Block> drawingml_chart_text(const XmlElement& root);
// `root` is the parsed diagram data part.
std::vector<Block> drawingml_diagram_text(const XmlElement& root);

// The paragraphs of a c:title joined by one space, else its cached c:v.
std::string chart_title_text(const XmlElement& title);
// The cached c:v texts below a c:cat or c:val, in document order.
std::vector<std::string> chart_point_values(const XmlElement& element);

}  // namespace dovrel
