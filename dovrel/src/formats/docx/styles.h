#pragma once
// Word paragraph and character styles: what a style (or any style it is
// based on) says about headings, quotes and code, list numbering and run
// emphasis. Answers are memoised per style, so a long w:basedOn chain is
// walked once however many paragraphs use it; a chain that loops fails
// every query that reaches the loop.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "dovrel/error.h"
#include "dovrel/xml.h"
#include "shared/blockstyle.h"

namespace dovrel::docx {

struct NumInstance;

enum class ToggleState : std::uint8_t { False = 0, True = 1, Absent = 2 };

// The emphasis flags of Text inlines.
struct StyleFlags {
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool code = false;
  friend bool operator==(const StyleFlags&, const StyleFlags&) = default;
};

struct DirectRunFlags {
  ToggleState bold = ToggleState::Absent;
  ToggleState italic = ToggleState::Absent;
  ToggleState strikethrough = ToggleState::Absent;
};

// The heading answer of a style chain.
struct HeadingAnswer {
  enum class Kind : std::uint8_t { Level, NotHeading, Undecided };
  Kind kind = Kind::Undecided;
  std::uint8_t level = 0;
  friend bool operator==(const HeadingAnswer&, const HeadingAnswer&) = default;
};

struct StyleEntry {
  const XmlElement* element = nullptr;  // in the parsed styles part, which outlives the table
  std::optional<std::string> based_on;
};

class StyleTable {
 public:
  std::unordered_map<std::string, StyleEntry> styles;
  StyleFlags defaults;  // bold, italic, strikethrough of the document's run defaults

  DocResult<StyleFlags> run_toggles(std::string_view id);
  DocResult<BlockStyleKind> block_kind(std::string_view id);
  DocResult<HeadingAnswer> heading_level(std::string_view id);
  DocResult<std::optional<std::uint64_t>> num_id(std::string_view id);
  // The style's own numbering instance, without inheritance.
  std::optional<std::uint64_t> own_num_id(std::string_view id) const;
  // The lowest level of `instance` bound to the style or one of its bases.
  DocResult<std::optional<std::uint8_t>> list_level(std::string_view id, std::uint64_t instance_id,
                                                    const NumInstance& instance);

  template <typename T>
  struct Memo {
    std::unordered_map<std::string, DocResult<T>> answers;
    // The answer last handed out and its key: paragraphs in a row mostly
    // ask about the same style. Entries are never removed, so it stays put.
    std::string last_key;
    const DocResult<T>* last = nullptr;
  };

 private:
  Memo<StyleFlags> toggles_memo_;
  Memo<BlockStyleKind> block_memo_;
  Memo<HeadingAnswer> heading_memo_;
  Memo<std::optional<std::uint64_t>> num_memo_;
  Memo<std::optional<std::uint8_t>> level_memo_;  // keyed by instance id and style id
};

// The table of a w:styles element; an empty one for none.
StyleTable read_styles(const XmlElement* styles);
ToggleState toggle_property(const XmlElement& element, std::string_view local);
bool toggle_on(const XmlElement& element, std::string_view local);
DirectRunFlags direct_run_flags(const XmlElement& rpr);

// Unsigned decimal with an optional "+"; none for anything else.
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<std::uint8_t> parse_u8(std::string_view text);

}  // namespace dovrel::docx
