#pragma once
// The HTML converter's entry: HTML text and options in, Markdown (or
// Djot-flavoured Markdown, or plain text) out.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vornet/structure.h"

namespace vornet {

enum class OutputFormat : std::uint8_t { Markdown = 0, Djot = 1, Plain = 2 };
enum class TierStrategy : std::uint8_t { Auto = 0, Tier2 = 1 };
enum class HeadingStyle : std::uint8_t { Underlined = 0, Atx = 1, AtxClosed = 2 };
enum class ListIndentType : std::uint8_t { Spaces = 0, Tabs = 1 };
enum class NewlineStyle : std::uint8_t { Spaces = 0, Backslash = 1 };
enum class HighlightStyle : std::uint8_t { DoubleEqual = 0, Html = 1, Bold = 2, None = 3 };
enum class CodeBlockStyle : std::uint8_t { Indented = 0, Backticks = 1, Tildes = 2 };
enum class PreprocessingPreset : std::uint8_t { Minimal = 0, Standard = 1, Aggressive = 2 };

// Everything that shapes one conversion. Read-only while it runs.
struct HtmlOptions {
  OutputFormat output_format = OutputFormat::Markdown;
  TierStrategy tier_strategy = TierStrategy::Auto;
  // Depth limit of the tree walk: 64 when absent, else min(value, 1024).
  std::optional<std::uint64_t> max_depth;
  bool wrap = false;
  std::uint64_t wrap_width = 80;
  bool inline_mode = false;
  bool extract_metadata = true;
  bool extract_images = false;  // recorded in the log span only
  bool collect_structure = false;
  bool reference_links = false;
  HeadingStyle heading_style = HeadingStyle::Atx;
  std::string bullets = "-*+";
  ListIndentType list_indent_type = ListIndentType::Spaces;
  std::uint64_t list_indent_width = 2;
  char32_t strong_em_symbol = U'*';
  NewlineStyle newline_style = NewlineStyle::Spaces;
  HighlightStyle highlight_style = HighlightStyle::DoubleEqual;
  std::string sub_symbol;
  std::string sup_symbol;
  CodeBlockStyle code_block_style = CodeBlockStyle::Backticks;
  std::string code_language;
  bool escape_asterisks = false;
  bool escape_underscores = false;
  bool escape_misc = false;
  bool escape_ascii = false;
  bool preserve_whitespace = false;
  bool strip_newlines = false;
  bool autolinks = true;
  bool default_title = false;
  bool encode_urls = false;
  bool skip_images = false;
  std::vector<std::string> inline_image_tags;
  bool br_in_tables = false;
  bool skip_table_measure = false;
  // Tag lists compare, exactly as written, with lower-case tag names.
  std::vector<std::string> strip_tags;
  // Elements written through as raw HTML, markup and all, because the caller
  // asks for them: nothing in them is escaped or made safe.
  std::vector<std::string> preserve_tags;
  std::vector<std::string> exclude_selectors;
  bool preprocess = true;
  bool remove_navigation = true;
  bool remove_forms = true;
  PreprocessingPreset preprocessing_preset = PreprocessingPreset::Standard;
  bool reserved_flag = false;
};

// 64 without max_depth, else the value capped at 1024.
std::uint64_t effective_depth_limit(const HtmlOptions& options);

struct ConversionWarning {
  std::string message;
  std::uint8_t kind = 0;
};
inline constexpr std::uint8_t kDepthLimitWarning = 5;

struct ConversionResult {
  std::optional<std::string> content;
  std::vector<ConversionWarning> warnings;
  // With collect_structure: the outline, and every table with its cells.
  std::optional<DocumentStructure> document{};
  std::vector<StructureTable> tables{};
};

struct ConversionError {
  enum class Kind : std::uint8_t { Parse, Sanitization, Config, Io, Panic, InvalidInput, Other };
  Kind kind;
  std::string text;
  // "HTML parsing error: ...", "Invalid input: ...", ...
  std::string display() const;
};

// Never throws for bad input; an internal fault comes back as Panic.
// std::bad_alloc goes to the caller.
std::expected<ConversionResult, ConversionError> convert(std::string_view html, const HtmlOptions& options);

}  // namespace vornet
