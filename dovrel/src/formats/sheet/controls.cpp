/*
 * Finds a worksheet's VML drawings through its relationships and files the label and state of
 * their checkboxes under the cell where each anchor starts. read_form_controls gathers the drawing
 * paths and passes every shape to read_shape, which adds to one shared map. A shape that is no
 * checkbox, is hidden or can't be read is left out without failing the call, while an error from
 * the package layer ends it.
 */
#include "formats/sheet/controls.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "package/paths.h"
#include "package/relationships.h"
#include "platform/log.h"
#include "platform/unicode_props.h"
#include "shared/text_clean.h"

namespace dovrel::sheet {
namespace {

constexpr std::string_view kLogTarget = "dovrel::formats::sheet::controls";
constexpr std::string_view kVmlNs = "urn:schemas-microsoft-com:vml";
constexpr std::string_view kExcelNs = "urn:schemas-microsoft-com:office:excel";
constexpr std::string_view kVmlDrawingRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";

std::optional<std::uint32_t> parse_anchor_field(std::string_view field) {
  field = platform::unicode::trim_white_space(field);
  // from_chars takes no leading plus sign, so one is removed here.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The number must fill the whole field: "12" and "+3" pass, while "4px", "-1" and values past 32
  // bits give nothing.
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// Column and row of an anchor "col, dx, row, dy, ...".
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_anchor(std::string_view text) {
  std::uint32_t fields[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',');
    // Only the third field may end the text; the first two need a comma after them.
    if (comma == std::string_view::npos && i < 2) return std::nullopt;
    auto value = parse_anchor_field(text.substr(0, comma));
    if (!value) return std::nullopt;
    fields[i] = *value;
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  // The row comes first: "2, 15, 4, 10" gives {4, 2}. The offset 15 is not returned, yet it must
  // parse as well.
  return std::pair{fields[2], fields[0]};
}

bool hidden_by_style(const XmlElement& shape) {
  auto style = shape.attr_unqualified("style");
  if (!style) return false;
  // Spaces are dropped so that "visibility: hidden" matches too.
  std::string compact;
  for (char c : *style)
    if (c != ' ') compact.push_back(c);
  return compact.find("visibility:hidden") != std::string::npos;
}

void read_shape(const XmlElement& shape, FormControlMap& controls) {
  const XmlElement* data = shape.child(kExcelNs, "ClientData");
  // A missing ObjectType compares unequal as well, so such shapes also end here.
  if (data == nullptr || data->attr_unqualified("ObjectType") != std::optional<std::string_view>("Checkbox")) return;
  if (hidden_by_style(shape)) return;
  const XmlElement* anchor_element = data->child(kExcelNs, "Anchor");
  std::optional<std::pair<std::uint32_t, std::uint32_t>> anchor;
  if (anchor_element != nullptr) anchor = parse_anchor(anchor_element->text_content());
  if (!anchor) {
    LOG_DEBUG(kLogTarget, "skipping a checkbox with no readable anchor");
    return;
  }
  // Without a Checked element the box counts as unchecked. With one, "1" and "0" decide, and other
  // text, even empty, drops the control.
  bool checked = false;
  if (const XmlElement* state = data->child(kExcelNs, "Checked")) {
    const std::string text = state->text_content();
    const std::string_view trimmed = platform::unicode::trim_white_space(text);
    if (trimmed == "1") {
      checked = true;
    } else if (trimmed != "0") {
      return;
    }
  }
  std::string label;
  if (const XmlElement* box = shape.child(kVmlNs, "textbox")) {
    label = std::string(platform::unicode::trim_white_space(collapse_whitespace(clean_text(box->text_content()))));
  }
  // Checkboxes anchored at the same cell add up in the order they are read, and one without a
  // textbox keeps an empty label.
  controls[cell_key(anchor->first, anchor->second)].push_back(FormControl{std::move(label), checked});
}

}  // namespace

DocResult<FormControlMap> read_form_controls(Package& package, std::string_view sheet_path) {
  auto relationships = read_relationships(package, rels_path_for(sheet_path));
  if (!relationships) return std::unexpected(std::move(relationships.error()));
  std::vector<std::string> paths;
  for (const auto& [id, relationship] : *relationships) {
    if (relationship.external || relationship.type != kVmlDrawingRelType) continue;
    auto resolved = resolve_part_path(sheet_path, relationship.target);
    if (resolved) paths.push_back(std::move(resolved->path));
  }
  // Sorting makes the reading order depend on the paths alone and puts equal ones side by side for
  // unique; a drawing named by two relationships would otherwise add its checkboxes twice.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  FormControlMap controls;
  for (const std::string& path : paths) {
    auto part = package.read_xml_part(path);
    if (!part) return std::unexpected(std::move(part.error()));
    if (!*part) continue;
    for (const XmlElement& shape : (*part)->descendants_named(kVmlNs, "shape")) read_shape(shape, controls);
  }
  return controls;
}

}  // namespace dovrel::sheet
