#pragma once
// Access to the representation of objects for the code that builds and
// releases them in bulk (the object parser, the release worklist), so that
// values are constructed in place rather than moved in.
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

struct ObjectInternals {
  static Object::Variant& variant(Object& o) { return o.v_; }
  static std::shared_ptr<detail::ArrayRep>& rep(Array& a) { return a.rep_; }
  static std::shared_ptr<detail::DictRep>& rep(Dictionary& d) { return d.rep_; }

  // Replaces the value of `o` with a T built in place from `args`.
  template <typename T, typename... Args>
  static T& emplace(Object& o, Args&&... args) {
    return o.v_.template emplace<T>(std::forward<Args>(args)...);
  }

  // Turns `o` into an empty name and returns its text to fill.
  static std::string& emplace_name(Object& o) { return o.v_.emplace<PdfName>().text; }
};

}  // namespace pdf_kolim
