#pragma once
// What the PPTX converters share while one presentation converts: the part
// being read with its relationships, the inherited list styles of its
// layout and master, and the state that runs across slides.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"
#include "dovrel/xml.h"
#include "package/archive.h"
#include "package/relationships.h"
#include "shared/assets.h"
#include "shared/drawingml_lists.h"

namespace dovrel::pptx {

inline constexpr std::string_view kPresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kDrawingNs = kDrawingMlNs;
inline constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kMarkupCompatibilityNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view kA14Ns = "http://schemas.microsoft.com/office/drawing/2010/main";
inline constexpr std::string_view kMathNs = "http://schemas.openxmlformats.org/officeDocument/2006/math";
inline constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view kDiagramNs = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr std::string_view kLogTarget = "dovrel::formats::pptx";

using ListStyle = std::array<ListLevelStyle, 9>;

// A shape's placeholder: its type ("body" when unstated) and optional idx.
struct PlaceholderInfo {
  std::string type;
  std::optional<std::string> idx;
};

struct PlaceholderStyle {
  PlaceholderInfo placeholder;
  ListStyle list_style{};
};

struct MasterStyles {
  std::vector<PlaceholderStyle> placeholders;
  ListStyle title_style{}, body_style{}, other_style{};
};

struct LayoutEntry {
  std::vector<PlaceholderStyle> placeholders;
  std::optional<std::string> master_path;
};

struct PptxContext {
  Package& package;
  const Relationships& relationships;
  std::string part_path;
  AssetStore& assets;
  const ListStyle& default_text_style;
  std::uint64_t& text_body_counter;
  const std::unordered_map<std::string, std::string>& slide_anchors;
  const std::vector<PlaceholderStyle>* layout_placeholders = nullptr;
  const MasterStyles* master = nullptr;
  // Reads the layout and master on the first paragraph that shows text, so
  // a slide without text leaves them unread. A failure is kept here and
  // returned once the slide's shapes are done.
  std::function<DocResult<void>(PptxContext&)> load_inherited{};
  std::optional<DocError> inherited_error{};
};

// Runs the context's pending load of inherited styles, if any.
void load_inherited_styles(PptxContext& context);

// The first descendant p:ph of a shape, if any.
std::optional<PlaceholderInfo> placeholder_of(const XmlElement& shape);

// Inheritance of bullets, numbering and run flags. Masters and layouts are
// read with inherited_styles_pruning: only what the lookups below need.
const XmlPruning& inherited_styles_pruning();
std::vector<PlaceholderStyle> collect_placeholders(const XmlElement& shape_tree);
DocResult<MasterStyles> load_slide_master(Package& package, std::string_view path);
const PlaceholderStyle* match_placeholder(const std::vector<PlaceholderStyle>& entries, const PlaceholderInfo& shape);
ListLevelStyle resolve_level_style(const PptxContext& context, const PlaceholderInfo* placeholder,
                                   const ListStyle& own, std::uint64_t level);

// Shapes and text bodies.
DocResult<void> pptx_shapes_to_blocks(std::span<const XmlNode> nodes, PptxContext& context, std::vector<Block>& out);
void pptx_text_body_to_blocks(const XmlElement& body, PptxContext& context, const PlaceholderInfo* placeholder,
                              std::vector<Block>& out);
std::vector<Inline> pptx_runs_to_inlines(const XmlElement& paragraph, const PptxContext& context,
                                         const ListLevelStyle& defaults);
std::optional<std::string> autonumber_label(NumberDelimiter delimiter, ListKind format, std::uint64_t number);

// Pictures and graphic frames.
DocResult<void> pptx_picture_to_blocks(const XmlElement& picture, PptxContext& context, std::vector<Block>& out);
DocResult<void> pptx_graphic_frame_to_blocks(const XmlElement& frame, PptxContext& context, std::vector<Block>& out);

}  // namespace dovrel::pptx
