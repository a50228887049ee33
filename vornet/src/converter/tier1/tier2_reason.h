#pragma once
// Why the one-pass scanner hands a document to the tree path. Never an
// error: the router logs its display text and converts on the tree path.
#include <cstdint>
#include <string>

namespace vornet {

struct Tier2Reason {
  enum class Kind : std::uint8_t {
    ClassifierForced,
    DepthMismatch,         // tag, a = expected, b = got
    UnclosedAtEof,         // a = count
    LiteralLessThan,       // a = offset
    CdataSection,          // a = offset
    UnknownCustomElement,  // tag, a = offset
    AdjacentScriptStyle,   // a = offset
    CellSpan,
    BlockInTableCell,
    NestedTable,
    CaptionInTable,
    TableSectionOrder,
    NestingDepth,   // a = depth, b = limit
    UnknownEntity,  // tag = entity name, a = offset
    HiddenElement,  // a = offset
    OrderedListNesting,
    ListItemBlockShape,
    LazyImage,
    AutolinkNestedTag,
  };
  Kind kind = Kind::ClassifierForced;
  std::string tag;
  std::uint64_t a = 0;
  std::uint64_t b = 0;

  std::string display() const;

  // A reason without payload.
  static Tier2Reason of(Kind kind) {
    Tier2Reason r;
    r.kind = kind;
    return r;
  }
};

}  // namespace vornet
