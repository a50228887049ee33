#pragma once
// Operator keywords to kinds, by exact byte comparison.
#include <string_view>

#include "pdf_kolim/operator.h"

namespace pdf_kolim::content_detail {

// The kind of a keyword; InlineImage for "BI", Other for anything unlisted.
inline OperatorKind keyword_kind(std::string_view k) {
  using K = OperatorKind;
  switch (k.size()) {
    case 1:
      switch (k[0]) {
        case '\'': return K::NextLineShowText;
        case '"': return K::NextLineShowTextSpaced;
        case 'q': return K::SaveState;
        case 'Q': return K::RestoreState;
        case 'g': return K::SetFillGray;
        case 'G': return K::SetStrokeGray;
        case 'k': return K::SetFillCmyk;
        case 'K': return K::SetStrokeCmyk;
        case 'm': return K::MoveTo;
        case 'l': return K::LineTo;
        case 'c': return K::CurveTo;
        case 'v': return K::CurveToV;
        case 'y': return K::CurveToY;
        case 'h': return K::ClosePath;
        case 'S': return K::Stroke;
        case 'f':
        case 'F': return K::Fill;
        case 's': return K::CloseStroke;
        case 'b': return K::CloseFillStroke;
        case 'B': return K::FillStroke;
        case 'n': return K::EndPath;
        case 'W': return K::Clip;
        case 'w': return K::SetLineWidth;
        case 'd': return K::SetDash;
        case 'J': return K::SetLineCap;
        case 'j': return K::SetLineJoin;
        case 'M': return K::SetMiterLimit;
        case 'i': return K::SetFlatness;
        default: return K::Other;
      }
    case 2: {
      const char a = k[0], b = k[1];
      switch (a) {
        case 'T':
          switch (b) {
            case 'd': return K::MoveText;
            case 'D': return K::MoveTextSetLeading;
            case 'm': return K::SetTextMatrix;
            case '*': return K::NextLine;
            case 'j': return K::ShowText;
            case 'J': return K::ShowTextArray;
            case 'c': return K::SetCharSpacing;
            case 'w': return K::SetWordSpacing;
            case 'z': return K::SetHorizontalScaling;
            case 'L': return K::SetLeading;
            case 'f': return K::SetFont;
            case 'r': return K::SetTextRenderMode;
            case 's': return K::SetTextRise;
            default: return K::Other;
          }
        case 'c':
          if (b == 'm') return K::ConcatMatrix;
          if (b == 's') return K::SetFillColorSpace;
          return K::Other;
        case 'r':
          if (b == 'g') return K::SetFillRgb;
          if (b == 'e') return K::Rectangle;
          if (b == 'i') return K::SetRenderingIntent;
          return K::Other;
        case 'R': return b == 'G' ? K::SetStrokeRgb : K::Other;
        case 'C': return b == 'S' ? K::SetStrokeColorSpace : K::Other;
        case 's':
          if (b == 'c') return K::SetFillColor;
          if (b == 'h') return K::PaintShading;
          return K::Other;
        case 'S': return b == 'C' ? K::SetStrokeColor : K::Other;
        case 'B':
          if (b == 'T') return K::BeginText;
          if (b == '*') return K::FillStrokeEvenOdd;
          if (b == 'I') return K::InlineImage;
          return K::Other;
        case 'E': return b == 'T' ? K::EndText : K::Other;
        case 'D': return b == 'o' ? K::PaintXObject : K::Other;
        case 'f': return b == '*' ? K::FillEvenOdd : K::Other;
        case 'b': return b == '*' ? K::CloseFillStrokeEvenOdd : K::Other;
        case 'W': return b == '*' ? K::ClipEvenOdd : K::Other;
        case 'g': return b == 's' ? K::SetExtGState : K::Other;
        default: return K::Other;
      }
    }
    case 3:
      if (k == "scn") return K::SetFillColorN;
      if (k == "SCN") return K::SetStrokeColorN;
      if (k == "BMC") return K::BeginMarkedContent;
      if (k == "BDC") return K::BeginMarkedContentProps;
      if (k == "EMC") return K::EndMarkedContent;
      return K::Other;
    default: return K::Other;
  }
}

}  // namespace pdf_kolim::content_detail
