#pragma once
// Operator keywords to kinds, by exact byte comparison: one table lookup
// for one-byte keywords, one hashed lookup and one compare for two- and
// three-byte ones, so that no jump depends on which operator it is.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "pdf_kolim/operator.h"

namespace pdf_kolim::content_detail {

namespace keyword_tables {

using K = OperatorKind;

inline constexpr std::array<K, 256> kOneByte = [] {
  std::array<K, 256> t{};
  t.fill(K::Other);
  const std::pair<char, K> entries[] = {
      {'\'', K::NextLineShowText}, {'"', K::NextLineShowTextSpaced}, {'q', K::SaveState},  {'Q', K::RestoreState},
      {'g', K::SetFillGray},       {'G', K::SetStrokeGray},          {'k', K::SetFillCmyk}, {'K', K::SetStrokeCmyk},
      {'m', K::MoveTo},            {'l', K::LineTo},                 {'c', K::CurveTo},     {'v', K::CurveToV},
      {'y', K::CurveToY},          {'h', K::ClosePath},              {'S', K::Stroke},      {'f', K::Fill},
      {'F', K::Fill},              {'s', K::CloseStroke},            {'b', K::CloseFillStroke}, {'B', K::FillStroke},
      {'n', K::EndPath},           {'W', K::Clip},                   {'w', K::SetLineWidth}, {'d', K::SetDash},
      {'J', K::SetLineCap},        {'j', K::SetLineJoin},            {'M', K::SetMiterLimit}, {'i', K::SetFlatness},
  };
  for (const auto& [c, kind] : entries) t[static_cast<unsigned char>(c)] = kind;
  return t;
}();

// The bytes of a keyword of two or three bytes, the first lowest, and its
// length in the top byte.
constexpr std::uint32_t key_of(std::string_view k) {
  std::uint32_t v = static_cast<std::uint32_t>(k.size()) << 24;
  for (std::size_t i = 0; i < k.size(); ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(k[i])) << (8 * i);
  return v;
}
// Multiplicative hash into 128 slots; the multiplier was chosen so that
// the keywords below land in distinct slots (checked as the table is made).
constexpr std::uint32_t slot_of(std::uint32_t key) { return (key * 0xdeb8fc4du) >> 25; }

struct Entry {
  std::uint32_t key = 0;
  K kind = K::Other;
};

inline constexpr std::array<Entry, 128> kLonger = [] {
  std::array<Entry, 128> t{};
  const std::pair<std::string_view, K> entries[] = {
      {"Td", K::MoveText},          {"TD", K::MoveTextSetLeading}, {"Tm", K::SetTextMatrix},
      {"T*", K::NextLine},          {"Tj", K::ShowText},           {"TJ", K::ShowTextArray},
      {"Tc", K::SetCharSpacing},    {"Tw", K::SetWordSpacing},     {"Tz", K::SetHorizontalScaling},
      {"TL", K::SetLeading},        {"Tf", K::SetFont},            {"Tr", K::SetTextRenderMode},
      {"Ts", K::SetTextRise},       {"cm", K::ConcatMatrix},       {"cs", K::SetFillColorSpace},
      {"rg", K::SetFillRgb},        {"re", K::Rectangle},          {"ri", K::SetRenderingIntent},
      {"RG", K::SetStrokeRgb},      {"CS", K::SetStrokeColorSpace}, {"sc", K::SetFillColor},
      {"sh", K::PaintShading},      {"SC", K::SetStrokeColor},     {"BT", K::BeginText},
      {"B*", K::FillStrokeEvenOdd}, {"BI", K::InlineImage},        {"ET", K::EndText},
      {"Do", K::PaintXObject},      {"f*", K::FillEvenOdd},        {"b*", K::CloseFillStrokeEvenOdd},
      {"W*", K::ClipEvenOdd},       {"gs", K::SetExtGState},       {"scn", K::SetFillColorN},
      {"SCN", K::SetStrokeColorN},  {"BMC", K::BeginMarkedContent}, {"BDC", K::BeginMarkedContentProps},
      {"EMC", K::EndMarkedContent},
  };
  for (const auto& [word, kind] : entries) {
    Entry& e = t[slot_of(key_of(word))];
    if (e.key != 0) throw "two keywords share a slot";  // not a constant expression: the build fails
    e = Entry{key_of(word), kind};
  }
  return t;
}();

}  // namespace keyword_tables

// The kind of a keyword; InlineImage for "BI", Other for anything unlisted.
inline OperatorKind keyword_kind(std::string_view k) {
  using namespace keyword_tables;
  if (k.size() == 1) return kOneByte[static_cast<unsigned char>(k[0])];
  if (k.size() - 2 > 1) return K::Other;
  std::uint32_t key = static_cast<std::uint32_t>(k.size()) << 24 | static_cast<unsigned char>(k[0]) |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(k[1])) << 8;
  if (k.size() == 3) key |= static_cast<std::uint32_t>(static_cast<unsigned char>(k[2])) << 16;
  const Entry& e = kLonger[slot_of(key)];
  return e.key == key ? e.kind : K::Other;
}

}  // namespace pdf_kolim::content_detail
