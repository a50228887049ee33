/*
 * Decides whether a marked-content property dictionary hides its content, given the set of layer
 * names that are switched off. A direct Name is looked up in that set; an OCMD dictionary is
 * judged by its VE expression if it has one, otherwise by its P policy over the names gathered
 * from OCGs. Polarity differs between the helpers: the policy test returns true for hidden, the
 * expression test true for visible. Input that cannot be judged mostly counts as visible.
 */
#include "pdf_kolim/extractors/optional_content.h"

#include "pdf_kolim/document.h"
#include "pdf_kolim/text_string.h"

namespace pdf_kolim {
namespace {

// A direct object comes back as a copy; nullopt means a reference with no document to resolve it,
// or one whose load failed.
std::optional<Object> load(const Object& o, PdfDocument* doc) {
  auto ref = o.as_reference();
  if (!ref) return o;
  if (!doc) return std::nullopt;
  auto loaded = doc->load_object(*ref);
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

}  // namespace

VisibilityPolicy visibility_policy_from_name(std::string_view name) {
  if (name == "AllOn") return VisibilityPolicy::AllOn;
  if (name == "AnyOff") return VisibilityPolicy::AnyOff;
  if (name == "AllOff") return VisibilityPolicy::AllOff;
  return VisibilityPolicy::AnyOn;
}

// Strings are decoded before the lookup while name objects are compared as they are, so `hidden`
// must hold decoded text.
bool ocg_name_is_off(const Object& name, const std::set<std::string>& hidden) {
  if (const std::string* n = name.as_name()) return hidden.contains(*n);
  if (const std::string* s = name.as_string()) return hidden.contains(decode_pdf_text_string(*s));
  return false;
}

std::vector<Object> collect_ocg_names(const Object& ocgs, PdfDocument* doc) {
  std::vector<Object> names;
  auto take = [&](const Object& element) {
    auto value = load(element, doc);
    if (!value) return;
    if (const Dictionary* d = value->dict()) {
      if (const Object* name = d->get("Name")) names.push_back(*name);
    }
  };
  if (const Array* arr = ocgs.as_array()) {
    for (const Object& element : *arr) take(element);
  } else {
    take(ocgs);
  }
  return names;
}

// True means hidden, so each case tests the negation of its policy. With two groups and one off,
// AnyOn (1 == 2) and AnyOff (1 == 0) show the content, while AllOn (1 > 0) and AllOff (1 < 2) hide
// it.
bool evaluate_ocmd_policy(const std::vector<Object>& names, VisibilityPolicy policy, const std::set<std::string>& hidden) {
  // Without this, AnyOn would compare 0 == 0 and hide content that names no group.
  if (names.empty()) return false;
  std::size_t off = 0;
  for (const Object& name : names) off += ocg_name_is_off(name, hidden);
  switch (policy) {
    case VisibilityPolicy::AnyOn: return off == names.size();
    case VisibilityPolicy::AllOn: return off > 0;
    case VisibilityPolicy::AnyOff: return off == 0;
    case VisibilityPolicy::AllOff: return off < names.size();
  }
  return false;
}

bool evaluate_visibility_expression(const Object& expression, PdfDocument* doc, const std::set<std::string>& hidden,
                                    std::uint8_t depth) {
  // Ends expressions that refer back to themselves: depths 0 to 16 are evaluated, and 17 counts as
  // visible, which an enclosing Not inverts.
  if (depth > 16) return true;
  auto loaded = load(expression, doc);
  // A reference that failed to load stands for itself here and, being neither dictionary nor
  // array, ends up visible.
  const Object& value = loaded ? *loaded : expression;
  if (const Dictionary* d = value.dict()) {
    const Object* name = d->get("Name");
    return name ? !ocg_name_is_off(*name, hidden) : true;
  }
  const Array* arr = value.as_array();
  if (!arr || arr->size() == 0) return true;
  const std::string* op = (*arr)[0].as_name();
  if (!op) return true;
  const std::uint8_t next = static_cast<std::uint8_t>(depth + 1);
  if (*op == "Or") {
    for (std::size_t i = 1; i < arr->size(); ++i) {
      if (evaluate_visibility_expression((*arr)[i], doc, hidden, next)) return true;
    }
    return false;
  }
  if (*op == "And") {
    for (std::size_t i = 1; i < arr->size(); ++i) {
      if (!evaluate_visibility_expression((*arr)[i], doc, hidden, next)) return false;
    }
    return true;
  }
  // Only the first operand counts; a Not without one yields false, as does an empty Or, whereas an
  // empty And yields true.
  if (*op == "Not") return arr->size() > 1 && !evaluate_visibility_expression((*arr)[1], doc, hidden, next);
  return true;
}

bool is_marked_content_hidden(const Dictionary& properties, PdfDocument* doc, const std::set<std::string>& hidden) {
  if (const Object* name = properties.get("Name")) return ocg_name_is_off(*name, hidden);
  const Object* type = properties.get("Type");
  const std::string* type_name = type ? type->as_name() : nullptr;
  if (!type_name || *type_name != "OCMD") return false;
  // VE is tested before P and OCGs, so they are ignored when it is present.
  if (const Object* ve = properties.get("VE")) return !evaluate_visibility_expression(*ve, doc, hidden, 0);
  VisibilityPolicy policy = VisibilityPolicy::AnyOn;
  if (const Object* p = properties.get("P")) {
    if (const std::string* n = p->as_name()) policy = visibility_policy_from_name(*n);
  }
  if (const Object* ocgs = properties.get("OCGs")) return evaluate_ocmd_policy(collect_ocg_names(*ocgs, doc), policy, hidden);
  return false;
}

}  // namespace pdf_kolim
