#pragma once
// State one ODF conversion shares between its walkers (text, lists, tables,
// pages): the style sheet, the open package, the assets and notes found so
// far, and the numbering that ODF spreads over the whole document.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dovrel/model.h"
#include "formats/odf/styles.h"
#include "package/archive.h"
#include "shared/assets.h"
#include "shared/blockstyle.h"

namespace dovrel::odf {

inline constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
inline constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr std::string_view kDrawNs = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
inline constexpr std::string_view kSvgNs = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
inline constexpr std::string_view kPresentationNs = "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0";
inline constexpr std::string_view kFormNs = "urn:oasis:names:tc:opendocument:xmlns:form:1.0";
inline constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view kMathNs = "http://www.w3.org/1998/Math/MathML";
inline constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// (list style name, zero-based level)
using ListContinuationKey = std::pair<std::string, std::uint64_t>;

struct OdfContext {
  OdfContext(const OdfStyleSheet& styles, Package& package, AssetStore& assets)
      : styles(styles), package(package), assets(assets) {}

  const OdfStyleSheet& styles;
  Package& package;
  AssetStore& assets;
  std::vector<Note> notes;
  std::map<ListContinuationKey, std::uint64_t> list_continuations;
  std::unordered_map<std::string, std::uint64_t> list_ids;
  std::array<std::uint64_t, 10> outline_counters{};
  std::array<bool, 10> outline_seen{};
};

// The entry: a whole ODT, ODS or ODP document.
DocResult<DocumentModel> read_odf(std::string_view data);

// Text content (text.cpp).
DocResult<std::vector<Block>> odf_text_to_blocks(const XmlElement& element, OdfContext& ctx);
DocResult<void> odf_block_element(const XmlElement& element, OdfContext& ctx, std::vector<Block>& out,
                                  BlockStyleState& state);
DocResult<void> odf_frame_content(const XmlElement& frame, OdfContext& ctx, std::vector<Inline>& inlines,
                                  std::vector<Block>& hoisted);
DocResult<std::optional<std::string>> odf_object_tex(const XmlElement& object, OdfContext& ctx);
std::optional<std::uint8_t> parse_outline_level(std::string_view text);
// An unsigned decimal with an optional "+" that fits `max`; none otherwise.
std::optional<std::uint64_t> parse_odf_unsigned(std::string_view text, std::uint64_t max = UINT64_MAX);

// Lists and outline numbering (lists.cpp).
DocResult<std::vector<Block>> odf_list_to_blocks(const XmlElement& list, OdfContext& ctx, std::uint64_t level,
                                                 const std::optional<std::string>& inherited_style,
                                                 const std::vector<std::uint64_t>& enclosing);
std::optional<std::string> odf_heading_number(const XmlElement& heading, std::uint8_t level, OdfContext& ctx);
std::optional<std::string> expand_list_label(const std::vector<LabelPart>& label_template, ListNumberStyle style,
                                             std::uint64_t number, const std::array<ListLevel, 10>& levels,
                                             const std::vector<std::uint64_t>& numbers);

// Tables and sheets (table.cpp).
DocResult<std::vector<Block>> read_odf_table(const XmlElement& table, OdfContext& ctx);
DocResult<std::vector<Block>> read_odf_spreadsheet(const XmlElement& body, OdfContext& ctx);
std::string format_odf_duration(std::string_view text);
// The text a blank cell shows for its typed value; none without one.
std::optional<std::string> odf_typed_cell_text(const XmlElement& cell);
// Shortest round-trip digits in positional form ("2.5", "0.0000001").
std::string format_odf_number(double value);

// Presentation pages (pages.cpp).
DocResult<std::vector<Block>> odf_presentation_to_blocks(const XmlElement& presentation, OdfContext& ctx);

}  // namespace dovrel::odf
