#pragma once
// A page's annotations as plain records: the form in which the engine hands
// them to link collection, the converters, the C interface and the editor.
// Records own all their values and refer to nothing in the document.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

enum class AnnotationSubtype : std::uint8_t {
  Text,
  Link,
  FreeText,
  Line,
  Square,
  Circle,
  Polygon,
  PolyLine,
  Highlight,
  Underline,
  Squiggly,
  StrikeOut,
  Stamp,
  Caret,
  Ink,
  Popup,
  FileAttachment,
  Sound,
  Movie,
  Widget,
  Screen,
  PrinterMark,
  TrapNet,
  Watermark,
  ThreeD,
  Redact,
  RichMedia,
  Unknown,
};

// The subtype of a /Subtype name, compared byte for byte ("3D" is ThreeD);
// Unknown for any other name.
AnnotationSubtype annotation_subtype_from_name(std::string_view name);
// The value's own name ("ThreeD" for the PDF name 3D).
std::string_view annotation_subtype_text(AnnotationSubtype subtype);

// A place in a document.
struct Destination {
  // `page` is the page object's number (a reference), the low 32 bits of an
  // integer (a page number into another file), else 0; not a page index.
  struct Explicit {
    std::uint32_t page = 0;
    std::string fit = "Fit";
    std::vector<float> params;
    friend bool operator==(const Explicit&, const Explicit&) = default;
  };
  struct Named {
    std::string name;
    friend bool operator==(const Named&, const Named&) = default;
  };
  std::variant<Explicit, Named> value;
  friend bool operator==(const Destination&, const Destination&) = default;
};

// The action of a link annotation.
struct LinkAction {
  struct Uri {
    std::string uri;
    friend bool operator==(const Uri&, const Uri&) = default;
  };
  struct GoTo {
    Destination destination;
    friend bool operator==(const GoTo&, const GoTo&) = default;
  };
  struct GoToR {
    std::string file;
    std::optional<Destination> destination;
    friend bool operator==(const GoToR&, const GoToR&) = default;
  };
  struct Other {
    std::string action_type;
    friend bool operator==(const Other&, const Other&) = default;
  };
  std::variant<Uri, GoTo, GoToR, Other> value;
  friend bool operator==(const LinkAction&, const LinkAction&) = default;

  // The URI of a URI action.
  const std::string* uri() const {
    const auto* u = std::get_if<Uri>(&value);
    return u ? &u->uri : nullptr;
  }
};

// The kind of form field behind a widget.
struct WidgetFieldKind {
  struct Text {
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Checkbox {
    bool checked = false;
    friend bool operator==(const Checkbox&, const Checkbox&) = default;
  };
  struct PushButton {
    std::optional<std::string> appearance_state;
    friend bool operator==(const PushButton&, const PushButton&) = default;
  };
  struct RadioButton {
    friend bool operator==(const RadioButton&, const RadioButton&) = default;
  };
  struct Choice {
    std::vector<std::string> options;
    std::optional<std::string> selected;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Signature {
    friend bool operator==(const Signature&, const Signature&) = default;
  };
  std::variant<Text, Checkbox, PushButton, RadioButton, Choice, Signature> value;
  friend bool operator==(const WidgetFieldKind&, const WidgetFieldKind&) = default;
};

// One annotation. Values are taken as they stand in the dictionary: a
// reference where a string, number, name or array is expected counts as a
// value of the wrong kind and leaves the field empty. Text strings
// (/Contents, /T, /Subj, field values, options) are decoded; URIs, file
// specifications and dates are their bytes read as UTF-8.
struct PageAnnotation {
  std::string annotation_type = "Unknown";  // /Type
  AnnotationSubtype subtype = AnnotationSubtype::Unknown;
  std::optional<std::string> subtype_name;        // /Subtype as written
  std::optional<std::array<double, 4>> rect;      // /Rect in file order
  std::optional<std::string> contents;            // /Contents
  std::optional<std::string> author;              // /T
  std::optional<std::string> creation_date;       // /CreationDate
  std::optional<std::string> modification_date;   // /M
  std::optional<std::string> subject;             // /Subj
  std::uint32_t flags = 0;                        // /F
  std::optional<std::vector<double>> color;       // /C
  std::optional<double> opacity;                  // /CA
  std::optional<std::array<double, 3>> border;    // /Border: radii and width
  std::optional<std::vector<double>> interior_color;                 // /IC
  std::optional<std::vector<std::array<double, 8>>> quad_points;     // text markup only
  std::optional<Destination> destination;         // links only: /Dest
  std::optional<LinkAction> action;               // links only: /A
  // Widgets only.
  std::optional<std::string> field_name;          // own /T
  std::optional<WidgetFieldKind> field_kind;
  std::optional<std::uint32_t> field_flags;       // /Ff, inherited
  std::optional<std::string> field_value;         // /V, inherited
  std::optional<std::string> default_value;       // /DV, inherited
  std::optional<std::string> appearance_state;    // own /AS
  std::optional<std::vector<std::string>> options;  // own /Opt
  Dictionary dictionary;  // every entry as read, unresolved
};

// A string's text, or a dictionary's string /F; none otherwise.
std::optional<std::string> file_specification_text(const Object& value);
// A string or name, or the export value of an [export display] pair.
std::optional<std::string> option_entry_text(const Object& value);

}  // namespace pdf_kolim
