#pragma once
// One parsed content-stream operation. Every consumer of page content (text
// extraction, graphics state, paths, images, redaction, content rewriting,
// compliance checks) works on these records; the serialiser writes them
// back. Numbers are single precision, names are text without "/", strings
// are raw bytes (the font decides what they mean). The rare, large payloads
// (an inline image's parameters and data, marked-content properties, the
// operands of an unlisted operator, a pattern name) sit behind their own
// allocation so a stream of operations stays a compact array.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

// A value held through its own allocation, copied deeply; may be empty.
template <typename T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;

  explicit operator bool() const { return p_ != nullptr; }
  bool has_value() const { return p_ != nullptr; }
  const T& operator*() const { return *p_; }
  T& operator*() { return *p_; }
  const T* operator->() const { return p_.get(); }
  T* operator->() { return p_.get(); }
  const T* get() const { return p_.get(); }
  void reset() { p_.reset(); }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

// An element of a TJ array: a string's bytes, or a position adjustment in
// thousandths of a unit of text space.
class TextArrayElement {
 public:
  enum class Kind : std::uint8_t { Text, Adjustment };

  static TextArrayElement text(std::string bytes) { return TextArrayElement(std::move(bytes)); }
  static TextArrayElement adjustment(float value) { return TextArrayElement(value); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_text() const { return kind() == Kind::Text; }
  bool is_adjustment() const { return kind() == Kind::Adjustment; }
  // The bytes of a Text element, else null.
  const std::string* as_text() const { return std::get_if<std::string>(&v_); }
  // The value of an Adjustment element, else null.
  const float* as_adjustment() const { return std::get_if<float>(&v_); }

  friend bool operator==(const TextArrayElement&, const TextArrayElement&) = default;

 private:
  explicit TextArrayElement(std::string bytes) : v_(std::move(bytes)) {}
  explicit TextArrayElement(float value) : v_(value) {}
  std::variant<std::string, float> v_;
};

// The kinds in their fixed order: the kind number is the variant index.
enum class OperatorKind : std::uint8_t {
  MoveText,                  // Td
  MoveTextSetLeading,        // TD
  SetTextMatrix,             // Tm
  NextLine,                  // T*
  ShowText,                  // Tj
  ShowTextArray,             // TJ
  NextLineShowText,          // '
  NextLineShowTextSpaced,    // "
  SetCharSpacing,            // Tc
  SetWordSpacing,            // Tw
  SetHorizontalScaling,      // Tz
  SetLeading,                // TL
  SetFont,                   // Tf
  SetTextRenderMode,         // Tr
  SetTextRise,               // Ts
  SaveState,                 // q
  RestoreState,              // Q
  ConcatMatrix,              // cm
  SetFillRgb,                // rg
  SetStrokeRgb,              // RG
  SetFillGray,               // g
  SetStrokeGray,             // G
  SetFillCmyk,               // k
  SetStrokeCmyk,             // K
  SetFillColorSpace,         // cs
  SetStrokeColorSpace,       // CS
  SetFillColor,              // sc
  SetStrokeColor,            // SC
  SetFillColorN,             // scn
  SetStrokeColorN,           // SCN
  BeginText,                 // BT
  EndText,                   // ET
  PaintXObject,              // Do
  MoveTo,                    // m
  LineTo,                    // l
  CurveTo,                   // c
  CurveToV,                  // v
  CurveToY,                  // y
  ClosePath,                 // h
  Rectangle,                 // re
  Stroke,                    // S
  Fill,                      // f (and F)
  FillEvenOdd,               // f*
  CloseStroke,               // s
  CloseFillStroke,           // b
  FillStroke,                // B
  FillStrokeEvenOdd,         // B*
  CloseFillStrokeEvenOdd,    // b*
  EndPath,                   // n
  Clip,                      // W
  ClipEvenOdd,               // W*
  SetLineWidth,              // w
  SetDash,                   // d
  SetLineCap,                // J
  SetLineJoin,               // j
  SetMiterLimit,             // M
  SetRenderingIntent,        // ri
  SetFlatness,               // i
  SetExtGState,              // gs
  PaintShading,              // sh
  InlineImage,               // BI ... ID ... EI
  BeginMarkedContent,        // BMC
  BeginMarkedContentProps,   // BDC
  EndMarkedContent,          // EMC
  Other,                     // any other keyword
};
inline constexpr std::size_t kOperatorKindCount = 65;

// The keyword of a kind ("Td", "'", "BI" for an inline image); empty for
// Other, whose keyword is held by the record.
std::string_view operator_keyword(OperatorKind kind);

// The payload of each kind. Defaults are those a missing operand gets.
namespace op {
struct MoveText { float tx = 0, ty = 0; friend bool operator==(const MoveText&, const MoveText&) = default; };
struct MoveTextSetLeading { float tx = 0, ty = 0; friend bool operator==(const MoveTextSetLeading&, const MoveTextSetLeading&) = default; };
struct SetTextMatrix { float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0; friend bool operator==(const SetTextMatrix&, const SetTextMatrix&) = default; };
struct NextLine { friend bool operator==(const NextLine&, const NextLine&) = default; };
struct ShowText { std::string text; friend bool operator==(const ShowText&, const ShowText&) = default; };
struct ShowTextArray { std::vector<TextArrayElement> elements; friend bool operator==(const ShowTextArray&, const ShowTextArray&) = default; };
struct NextLineShowText { std::string text; friend bool operator==(const NextLineShowText&, const NextLineShowText&) = default; };
struct NextLineShowTextSpaced {
  float word_spacing = 0, char_spacing = 0;
  std::string text;
  friend bool operator==(const NextLineShowTextSpaced&, const NextLineShowTextSpaced&) = default;
};
struct SetCharSpacing { float value = 0; friend bool operator==(const SetCharSpacing&, const SetCharSpacing&) = default; };
struct SetWordSpacing { float value = 0; friend bool operator==(const SetWordSpacing&, const SetWordSpacing&) = default; };
struct SetHorizontalScaling { float value = 100; friend bool operator==(const SetHorizontalScaling&, const SetHorizontalScaling&) = default; };
struct SetLeading { float value = 0; friend bool operator==(const SetLeading&, const SetLeading&) = default; };
struct SetFont { std::string font; float size = 12; friend bool operator==(const SetFont&, const SetFont&) = default; };
struct SetTextRenderMode { std::uint8_t mode = 0; friend bool operator==(const SetTextRenderMode&, const SetTextRenderMode&) = default; };
struct SetTextRise { float value = 0; friend bool operator==(const SetTextRise&, const SetTextRise&) = default; };
struct SaveState { friend bool operator==(const SaveState&, const SaveState&) = default; };
struct RestoreState { friend bool operator==(const RestoreState&, const RestoreState&) = default; };
struct ConcatMatrix { float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0; friend bool operator==(const ConcatMatrix&, const ConcatMatrix&) = default; };
struct SetFillRgb { float r = 0, g = 0, b = 0; friend bool operator==(const SetFillRgb&, const SetFillRgb&) = default; };
struct SetStrokeRgb { float r = 0, g = 0, b = 0; friend bool operator==(const SetStrokeRgb&, const SetStrokeRgb&) = default; };
struct SetFillGray { float gray = 0; friend bool operator==(const SetFillGray&, const SetFillGray&) = default; };
struct SetStrokeGray { float gray = 0; friend bool operator==(const SetStrokeGray&, const SetStrokeGray&) = default; };
struct SetFillCmyk { float c = 0, m = 0, y = 0, k = 0; friend bool operator==(const SetFillCmyk&, const SetFillCmyk&) = default; };
struct SetStrokeCmyk { float c = 0, m = 0, y = 0, k = 0; friend bool operator==(const SetStrokeCmyk&, const SetStrokeCmyk&) = default; };
struct SetFillColorSpace { std::string name = "DeviceGray"; friend bool operator==(const SetFillColorSpace&, const SetFillColorSpace&) = default; };
struct SetStrokeColorSpace { std::string name = "DeviceGray"; friend bool operator==(const SetStrokeColorSpace&, const SetStrokeColorSpace&) = default; };
struct SetFillColor { std::vector<float> components; friend bool operator==(const SetFillColor&, const SetFillColor&) = default; };
struct SetStrokeColor { std::vector<float> components; friend bool operator==(const SetStrokeColor&, const SetStrokeColor&) = default; };
struct SetFillColorN {
  std::vector<float> components;
  Boxed<std::string> pattern;  // empty when the last operand is no name
  friend bool operator==(const SetFillColorN&, const SetFillColorN&) = default;
};
struct SetStrokeColorN {
  std::vector<float> components;
  Boxed<std::string> pattern;
  friend bool operator==(const SetStrokeColorN&, const SetStrokeColorN&) = default;
};
struct BeginText { friend bool operator==(const BeginText&, const BeginText&) = default; };
struct EndText { friend bool operator==(const EndText&, const EndText&) = default; };
struct PaintXObject { std::string name; friend bool operator==(const PaintXObject&, const PaintXObject&) = default; };
struct MoveTo { float x = 0, y = 0; friend bool operator==(const MoveTo&, const MoveTo&) = default; };
struct LineTo { float x = 0, y = 0; friend bool operator==(const LineTo&, const LineTo&) = default; };
struct CurveTo { float x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0; friend bool operator==(const CurveTo&, const CurveTo&) = default; };
struct CurveToV { float x2 = 0, y2 = 0, x3 = 0, y3 = 0; friend bool operator==(const CurveToV&, const CurveToV&) = default; };
struct CurveToY { float x1 = 0, y1 = 0, x3 = 0, y3 = 0; friend bool operator==(const CurveToY&, const CurveToY&) = default; };
struct ClosePath { friend bool operator==(const ClosePath&, const ClosePath&) = default; };
struct Rectangle { float x = 0, y = 0, width = 0, height = 0; friend bool operator==(const Rectangle&, const Rectangle&) = default; };
struct Stroke { friend bool operator==(const Stroke&, const Stroke&) = default; };
struct Fill { friend bool operator==(const Fill&, const Fill&) = default; };
struct FillEvenOdd { friend bool operator==(const FillEvenOdd&, const FillEvenOdd&) = default; };
struct CloseStroke { friend bool operator==(const CloseStroke&, const CloseStroke&) = default; };
struct CloseFillStroke { friend bool operator==(const CloseFillStroke&, const CloseFillStroke&) = default; };
struct FillStroke { friend bool operator==(const FillStroke&, const FillStroke&) = default; };
struct FillStrokeEvenOdd { friend bool operator==(const FillStrokeEvenOdd&, const FillStrokeEvenOdd&) = default; };
struct CloseFillStrokeEvenOdd { friend bool operator==(const CloseFillStrokeEvenOdd&, const CloseFillStrokeEvenOdd&) = default; };
struct EndPath { friend bool operator==(const EndPath&, const EndPath&) = default; };
struct Clip { friend bool operator==(const Clip&, const Clip&) = default; };
struct ClipEvenOdd { friend bool operator==(const ClipEvenOdd&, const ClipEvenOdd&) = default; };
struct SetLineWidth { float width = 1; friend bool operator==(const SetLineWidth&, const SetLineWidth&) = default; };
struct SetDash {
  std::vector<float> array;
  float phase = 0;
  friend bool operator==(const SetDash&, const SetDash&) = default;
};
struct SetLineCap { std::uint8_t cap = 0; friend bool operator==(const SetLineCap&, const SetLineCap&) = default; };
struct SetLineJoin { std::uint8_t join = 0; friend bool operator==(const SetLineJoin&, const SetLineJoin&) = default; };
struct SetMiterLimit { float limit = 10; friend bool operator==(const SetMiterLimit&, const SetMiterLimit&) = default; };
struct SetRenderingIntent { std::string intent = "RelativeColorimetric"; friend bool operator==(const SetRenderingIntent&, const SetRenderingIntent&) = default; };
struct SetFlatness { float tolerance = 1; friend bool operator==(const SetFlatness&, const SetFlatness&) = default; };
struct SetExtGState { std::string name; friend bool operator==(const SetExtGState&, const SetExtGState&) = default; };
struct PaintShading { std::string name; friend bool operator==(const PaintShading&, const PaintShading&) = default; };
// The parameter map and the raw bytes between ID and EI.
struct InlineImageData {
  Dictionary params;
  std::string data;
  friend bool operator==(const InlineImageData&, const InlineImageData&);
};
struct InlineImage { Boxed<InlineImageData> image; friend bool operator==(const InlineImage&, const InlineImage&) = default; };
struct BeginMarkedContent { std::string tag; friend bool operator==(const BeginMarkedContent&, const BeginMarkedContent&) = default; };
struct BeginMarkedContentProps {
  std::string tag;
  Boxed<Object> properties;  // a property dictionary or a property-list name; empty reads as Null
  friend bool operator==(const BeginMarkedContentProps&, const BeginMarkedContentProps&) = default;
};
struct EndMarkedContent { friend bool operator==(const EndMarkedContent&, const EndMarkedContent&) = default; };
struct OtherData {
  std::string keyword;
  std::vector<Object> operands;
  friend bool operator==(const OtherData&, const OtherData&) = default;
};
struct Other { Boxed<OtherData> data; friend bool operator==(const Other&, const Other&) = default; };
}  // namespace op

class Operator {
 public:
  using Variant = std::variant<
      op::MoveText, op::MoveTextSetLeading, op::SetTextMatrix, op::NextLine, op::ShowText, op::ShowTextArray,
      op::NextLineShowText, op::NextLineShowTextSpaced, op::SetCharSpacing, op::SetWordSpacing,
      op::SetHorizontalScaling, op::SetLeading, op::SetFont, op::SetTextRenderMode, op::SetTextRise, op::SaveState,
      op::RestoreState, op::ConcatMatrix, op::SetFillRgb, op::SetStrokeRgb, op::SetFillGray, op::SetStrokeGray,
      op::SetFillCmyk, op::SetStrokeCmyk, op::SetFillColorSpace, op::SetStrokeColorSpace, op::SetFillColor,
      op::SetStrokeColor, op::SetFillColorN, op::SetStrokeColorN, op::BeginText, op::EndText, op::PaintXObject,
      op::MoveTo, op::LineTo, op::CurveTo, op::CurveToV, op::CurveToY, op::ClosePath, op::Rectangle, op::Stroke,
      op::Fill, op::FillEvenOdd, op::CloseStroke, op::CloseFillStroke, op::FillStroke, op::FillStrokeEvenOdd,
      op::CloseFillStrokeEvenOdd, op::EndPath, op::Clip, op::ClipEvenOdd, op::SetLineWidth, op::SetDash,
      op::SetLineCap, op::SetLineJoin, op::SetMiterLimit, op::SetRenderingIntent, op::SetFlatness, op::SetExtGState,
      op::PaintShading, op::InlineImage, op::BeginMarkedContent, op::BeginMarkedContentProps, op::EndMarkedContent,
      op::Other>;
  static_assert(std::variant_size_v<Variant> == kOperatorKindCount);

  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Variant, T&&>>>
  Operator(T&& payload) : v_(std::forward<T>(payload)) {}

  // Convenience constructors for the boxed payloads.
  static Operator inline_image(Dictionary params, std::string data) {
    return op::InlineImage{op::InlineImageData{std::move(params), std::move(data)}};
  }
  static Operator marked_content_props(std::string tag, Object properties) {
    return op::BeginMarkedContentProps{std::move(tag), Boxed<Object>(std::move(properties))};
  }
  static Operator other(std::string keyword, std::vector<Object> operands) {
    return op::Other{op::OtherData{std::move(keyword), std::move(operands)}};
  }

  OperatorKind kind() const { return static_cast<OperatorKind>(v_.index()); }
  std::uint8_t kind_number() const { return static_cast<std::uint8_t>(v_.index()); }
  // The keyword as written in a content stream (Other: its own keyword).
  std::string_view keyword() const;

  template <typename T>
  const T* get_if() const { return std::get_if<T>(&v_); }
  template <typename T>
  T* get_if() { return std::get_if<T>(&v_); }
  const Variant& variant() const { return v_; }
  Variant& variant() { return v_; }

  friend bool operator==(const Operator&, const Operator&) = default;

 private:
  Variant v_;
};

}  // namespace pdf_kolim
