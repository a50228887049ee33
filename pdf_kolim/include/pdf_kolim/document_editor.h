#pragma once
// A PDF opened for editing: the source document as read, and the objects
// replaced since. Reads of a replaced object number see the replacement;
// saving writes the replacements in place of the source objects.
#include <cstdint>
#include <map>
#include <memory>

#include "pdf_kolim/document.h"
#include "pdf_kolim/object.h"

namespace pdf_kolim {

class DocumentEditor {
 public:
  // Object number to its replacement, in number order.
  using ModifiedObjects = std::map<std::uint32_t, Object>;

  explicit DocumentEditor(std::unique_ptr<PdfDocument> source) : source_(std::move(source)) {}

  PdfDocument& source() { return *source_; }
  const PdfDocument& source() const { return *source_; }

  const ModifiedObjects& modified_objects() const { return modified_; }
  // The replacement of object `number`, or null when it has none.
  const Object* modified_object(std::uint32_t number) const {
    auto it = modified_.find(number);
    return it == modified_.end() ? nullptr : &it->second;
  }
  // Replaces object `number`; marks the document modified.
  void set_object(std::uint32_t number, Object object) {
    modified_.insert_or_assign(number, std::move(object));
    modified_flag_ = true;
  }

  // Set by any change: the document needs saving.
  bool is_modified() const { return modified_flag_; }
  void mark_modified() { modified_flag_ = true; }

 private:
  std::unique_ptr<PdfDocument> source_;
  ModifiedObjects modified_;
  bool modified_flag_ = false;
};

}  // namespace pdf_kolim
