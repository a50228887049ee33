// Content operations written back one line each, for the editor passes that
// parse a content stream, change it and write it out again.
#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "object/fixed_decimal.h"
#include "pdf_kolim/serialize.h"

namespace pdf_kolim {
namespace {

// Turns one content operation into text at the end of the caller's string. std::visit picks the
// operator() overload for the type held; the overload chains operand helpers, which return *this,
// and finishes with end(). Operands go out before their keyword, in the order the operator reads
// them. Each helper leaves a space behind it, so end() can append the keyword directly. With
// std::visit, an operation type without a matching overload stops the build.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Operands, each followed by one space.
  Writer& num(float v) {
    append_fixed6(out_, v);
    out_.push_back(' ');
    return *this;
  }
  // The comma fold runs left to right, so operands are written in argument order; nums(o.x, o.y)
  // always puts x first.
  template <typename... F>
  Writer& nums(F... values) {
    (num(values), ...);
    return *this;
  }
  Writer& name(std::string_view text) {
    serialize_name(out_, text);
    out_.push_back(' ');
    return *this;
  }
  Writer& str(std::string_view bytes) {
    serialize_string(out_, bytes);
    out_.push_back(' ');
    return *this;
  }
  Writer& small(std::uint8_t v) {
    // A uint8_t has at most three digits (255), so four bytes always hold it and the result needs
    // no error check. to_chars writes no terminator; r.ptr marks the end.
    char buf[4];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(v));
    out_.append(buf, r.ptr);
    out_.push_back(' ');
    return *this;
  }
  Writer& obj(const Object& o) {
    serialize_object(out_, o);
    out_.push_back(' ');
    return *this;
  }
  // The keyword and the final LF.
  void end(std::string_view keyword) {
    // The keyword is copied as it stands, with no escaping, unlike names and strings. Operators
    // without operands call this alone, giving "q" and an LF.
    out_.append(keyword);
    out_.push_back('\n');
  }

  void operator()(const op::MoveText& o) { nums(o.tx, o.ty).end("Td"); }
  void operator()(const op::MoveTextSetLeading& o) { nums(o.tx, o.ty).end("TD"); }
  void operator()(const op::SetTextMatrix& o) { nums(o.a, o.b, o.c, o.d, o.e, o.f).end("Tm"); }
  void operator()(const op::NextLine&) { end("T*"); }
  void operator()(const op::ShowText& o) { str(o.text).end("Tj"); }
  void operator()(const op::ShowTextArray& o) {
    out_.push_back('[');
    // Set only while the last element written was a number. For text, -120, 30, text, a space goes
    // in just once, between the two numbers; a string brings its own delimiters.
    bool after_number = false;
    for (const auto& element : o.elements) {
      if (const auto* text = element.as_text()) {
        serialize_string(out_, *text);
        after_number = false;
      } else {
        // Two numbers written back to back would read as other numbers.
        if (after_number) out_.push_back(' ');
        // An element that is not text is taken to be an adjustment, so this dereference relies on
        // elements holding one of the two.
        append_fixed6(out_, *element.as_adjustment());
        after_number = true;
      }
    }
    out_ += "] ";
    end("TJ");
  }
  void operator()(const op::NextLineShowText& o) { str(o.text).end("'"); }
  // Word spacing comes before character spacing, as the operator expects; swapping them would
  // still parse but change the layout.
  void operator()(const op::NextLineShowTextSpaced& o) { nums(o.word_spacing, o.char_spacing).str(o.text).end("\""); }
  void operator()(const op::SetCharSpacing& o) { num(o.value).end("Tc"); }
  void operator()(const op::SetWordSpacing& o) { num(o.value).end("Tw"); }
  void operator()(const op::SetHorizontalScaling& o) { num(o.value).end("Tz"); }
  void operator()(const op::SetLeading& o) { num(o.value).end("TL"); }
  void operator()(const op::SetFont& o) { name(o.font).num(o.size).end("Tf"); }
  void operator()(const op::SetTextRenderMode& o) { small(o.mode).end("Tr"); }
  void operator()(const op::SetTextRise& o) { num(o.value).end("Ts"); }
  void operator()(const op::SaveState&) { end("q"); }
  void operator()(const op::RestoreState&) { end("Q"); }
  void operator()(const op::ConcatMatrix& o) { nums(o.a, o.b, o.c, o.d, o.e, o.f).end("cm"); }
  void operator()(const op::SetFillRgb& o) { nums(o.r, o.g, o.b).end("rg"); }
  void operator()(const op::SetStrokeRgb& o) { nums(o.r, o.g, o.b).end("RG"); }
  void operator()(const op::SetFillGray& o) { num(o.gray).end("g"); }
  void operator()(const op::SetStrokeGray& o) { num(o.gray).end("G"); }
  void operator()(const op::SetFillCmyk& o) { nums(o.c, o.m, o.y, o.k).end("k"); }
  void operator()(const op::SetStrokeCmyk& o) { nums(o.c, o.m, o.y, o.k).end("K"); }
  void operator()(const op::SetFillColorSpace& o) { name(o.name).end("cs"); }
  void operator()(const op::SetStrokeColorSpace& o) { name(o.name).end("CS"); }
  void operator()(const op::SetFillColor& o) { components(o.components, nullptr, "sc"); }
  void operator()(const op::SetStrokeColor& o) { components(o.components, nullptr, "SC"); }
  // get() is null when no pattern is held, and then only the numbers are written.
  void operator()(const op::SetFillColorN& o) { components(o.components, o.pattern.get(), "scn"); }
  void operator()(const op::SetStrokeColorN& o) { components(o.components, o.pattern.get(), "SCN"); }
  void operator()(const op::BeginText&) { end("BT"); }
  void operator()(const op::EndText&) { end("ET"); }
  void operator()(const op::PaintXObject& o) { name(o.name).end("Do"); }
  void operator()(const op::MoveTo& o) { nums(o.x, o.y).end("m"); }
  void operator()(const op::LineTo& o) { nums(o.x, o.y).end("l"); }
  void operator()(const op::CurveTo& o) { nums(o.x1, o.y1, o.x2, o.y2, o.x3, o.y3).end("c"); }
  // Four numbers only: the first control point is the current point for v, and for y the second
  // one is the end point.
  void operator()(const op::CurveToV& o) { nums(o.x2, o.y2, o.x3, o.y3).end("v"); }
  void operator()(const op::CurveToY& o) { nums(o.x1, o.y1, o.x3, o.y3).end("y"); }
  void operator()(const op::ClosePath&) { end("h"); }
  void operator()(const op::Rectangle& o) { nums(o.x, o.y, o.width, o.height).end("re"); }
  void operator()(const op::Stroke&) { end("S"); }
  // The path scanner reads both f and F as Fill, so an F comes back as f.
  void operator()(const op::Fill&) { end("f"); }
  void operator()(const op::FillEvenOdd&) { end("f*"); }
  // The path scanner hands s over as ClosePath and Stroke, so operations from it come back as h
  // and S on two lines, not through here.
  void operator()(const op::CloseStroke&) { end("s"); }
  void operator()(const op::CloseFillStroke&) { end("b"); }
  void operator()(const op::FillStroke&) { end("B"); }
  void operator()(const op::FillStrokeEvenOdd&) { end("B*"); }
  void operator()(const op::CloseFillStrokeEvenOdd&) { end("b*"); }
  void operator()(const op::EndPath&) { end("n"); }
  void operator()(const op::Clip&) { end("W"); }
  void operator()(const op::ClipEvenOdd&) { end("W*"); }
  void operator()(const op::SetLineWidth& o) { num(o.width).end("w"); }
  void operator()(const op::SetDash& o) {
    out_.push_back('[');
    // Spaces go between entries only; an empty array gives "[] " before the phase.
    for (std::size_t i = 0; i < o.array.size(); ++i) {
      if (i > 0) out_.push_back(' ');
      append_fixed6(out_, o.array[i]);
    }
    out_ += "] ";
    num(o.phase).end("d");
  }
  void operator()(const op::SetLineCap& o) { small(o.cap).end("J"); }
  void operator()(const op::SetLineJoin& o) { small(o.join).end("j"); }
  void operator()(const op::SetMiterLimit& o) { num(o.limit).end("M"); }
  void operator()(const op::SetRenderingIntent& o) { name(o.intent).end("ri"); }
  void operator()(const op::SetFlatness& o) { num(o.tolerance).end("i"); }
  void operator()(const op::SetExtGState& o) { name(o.name).end("gs"); }
  void operator()(const op::PaintShading& o) { name(o.name).end("sh"); }
  void operator()(const op::InlineImage& o) {
    end("BI");
    if (o.image) {
      // Views and pointers into params, not copies, used only within this call.
      std::vector<std::pair<std::string_view, const Object*>> entries;
      entries.reserve(o.image->params.size());
      for (const auto& [key, value] : o.image->params) entries.emplace_back(key, &value);
      // Sorting by key makes the output the same whatever order params is iterated in.
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [key, value] : entries) {
        name(key);
        serialize_object(out_, *value);
        out_.push_back('\n');
      }
    }
    // Exactly one space parts ID from the data; a further byte here would be read as image data.
    out_ += "ID ";
    // Raw bytes, neither escaped nor re-encoded. The LF after them sets EI apart from the data.
    if (o.image) out_ += o.image->data;
    out_.push_back('\n');
    end("EI");
  }
  void operator()(const op::BeginMarkedContent& o) { name(o.tag).end("BMC"); }
  void operator()(const op::BeginMarkedContentProps& o) {
    name(o.tag);
    // BDC takes two operands, so a default Object stands in when there are no properties.
    if (o.properties)
      obj(*o.properties);
    else
      obj(Object());
    end("BDC");
  }
  void operator()(const op::EndMarkedContent&) { end("EMC"); }
  void operator()(const op::Other& o) {
    // Without data there is neither operand nor keyword, and the line stays empty.
    if (!o.data) {
      out_.push_back('\n');
      return;
    }
    for (const auto& operand : o.data->operands) obj(operand);
    end(o.data->keyword);
  }

 private:
  void components(const std::vector<float>& values, const std::string* pattern, std::string_view keyword) {
    for (float v : values) num(v);
    // The pattern name must follow the numbers as the last operand. The test is on the pointer, so
    // an empty name is still written.
    if (pattern) name(*pattern);
    end(keyword);
  }

  // Not owned; the string must outlive the Writer.
  std::string& out_;
};

}  // namespace

// Appends without clearing out, so calling it for each operation in turn builds up a whole stream
// in one string.
void serialize_content_operations(std::string& out, const Operator& operation) {
  std::visit(Writer(out), operation.variant());
}

}  // namespace pdf_kolim
