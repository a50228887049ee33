#pragma once
// A value read where it stands, or the object a reference names, loaded:
// direct values (often whole dictionaries) are not copied to be read.
#include <optional>

#include "pdf_kolim/document.h"

namespace pdf_kolim {

class BorrowedObject {
 public:
  // `value` itself, or what its reference loads (that load's error).
  static PdfResult<BorrowedObject> of(PdfDocument& doc, const Object& value) {
    BorrowedObject out(value);
    if (auto ref = value.as_reference()) {
      auto loaded = doc.load_object(*ref);
      if (!loaded) return std::unexpected(loaded.error());
      out.loaded_.emplace(std::move(*loaded));
    }
    return out;
  }
  // Kept by pointer only for direct values, so moving the holder is safe.
  const Object& get() const { return loaded_ ? *loaded_ : *direct_; }
  const Object* operator->() const { return &get(); }

 private:
  explicit BorrowedObject(const Object& direct) : direct_(&direct) {}
  const Object* direct_;
  std::optional<Object> loaded_;
};

}  // namespace pdf_kolim
