/*
 * Reads and rewrites the /Names entry of the catalog through a DocumentEditor, and removes
 * JavaScript entries from action dictionaries. The catalog and /Names are looked up among the
 * edited objects before the source ones. catalog_names_dict returns the dictionary with its
 * location, and that location has to be handed back to store_names_dict, which decides by it where
 * the new dictionary goes.
 */
#include <string>
#include <vector>

#include "pdf_kolim/editor_catalog.h"

namespace pdf_kolim {
namespace {

// An edited object is read in place of the source one when it is a
// dictionary (a stream through its dictionary).
const Dictionary* edited_dict(const DocumentEditor& editor, std::uint32_t number) {
  const Object* edited = editor.modified_object(number);
  return edited ? edited->dict() : nullptr;
}

}  // namespace

PdfResult<std::uint32_t> resolve_catalog_root(const DocumentEditor& editor) {
  const Dictionary* trailer = editor.source().trailer_dict();
  if (trailer && !trailer->empty()) {
    if (const Object* root = trailer->get("Root")) {
      if (auto ref = root->as_reference()) return ref->id;
    }
  }
  return std::unexpected(PdfError::invalid_pdf("Trailer missing /Root reference"));
}

// Returns a copy, so a change to it counts only once it is stored with set_object.
PdfResult<Dictionary> load_catalog_dict(DocumentEditor& editor) {
  auto number = resolve_catalog_root(editor);
  if (!number) return std::unexpected(number.error());
  if (const Dictionary* edited = edited_dict(editor, *number)) return *edited;
  auto catalog = editor.source().load_object(ObjectRef{*number, 0});
  if (!catalog) return std::unexpected(catalog.error());
  if (const Dictionary* dict = catalog->dict()) return *dict;
  return std::unexpected(PdfError::invalid_pdf("Catalog is not a dictionary"));
}

// Fails only when the catalog cannot be read; a missing or unusable /Names gives an empty
// optional. The location is the number of the object that holds the dictionary, or 0 when it sits
// inline in the catalog: "/Names 12 0 R" gives 12. PDF reserves object 0, so it can serve as the
// inline mark.
PdfResult<std::optional<NamesDict>> catalog_names_dict(DocumentEditor& editor) {
  auto catalog = load_catalog_dict(editor);
  if (!catalog) return std::unexpected(catalog.error());
  const Object* names = catalog->get("Names");
  if (!names) return std::nullopt;
  if (const Dictionary* inline_dict = names->as_dictionary()) return NamesDict{*inline_dict, 0};
  auto ref = names->as_reference();
  if (!ref) return std::nullopt;
  if (const Dictionary* edited = edited_dict(editor, ref->id)) return NamesDict{*edited, ref->id};
  // A source object counts only as a plain dictionary; a load failure means
  // there is no usable /Names.
  auto loaded = editor.source().load_object(*ref);
  if (!loaded || !loaded->is_dictionary()) return std::nullopt;
  return NamesDict{*loaded->as_dictionary(), ref->id};
}

PdfResult<void> store_names_dict(DocumentEditor& editor, Dictionary names, std::uint32_t location) {
  // A separate /Names object is replaced alone, as the catalog already points to it. names is
  // moved from just on this returning path, so the tests below still see it intact.
  if (location != 0 && !names.empty()) {
    editor.set_object(location, Object(std::move(names)));
    return {};
  }
  auto catalog = load_catalog_dict(editor);
  if (!catalog) return std::unexpected(catalog.error());
  auto root = resolve_catalog_root(editor);
  if (!root) return std::unexpected(root.error());
  if (location == 0 && !names.empty())
    catalog->set("Names", Object(std::move(names)));
  else
    catalog->erase("Names");  // the emptied /Names object itself stays as it is
  editor.set_object(*root, Object(std::move(*catalog)));
  return {};
}

// No value means there was nothing to remove or nothing readable; an empty dictionary means that
// every entry was JavaScript. With /O a JavaScript action and /C a GoTo action, the result keeps
// only /C.
std::optional<Dictionary> strip_javascript_actions(const Object& value, PdfDocument& source) {
  Dictionary actions;
  if (const Dictionary* dict = value.as_dictionary()) {
    actions = *dict;
  } else if (auto ref = value.as_reference()) {
    auto loaded = source.load_object(*ref);
    if (!loaded || !loaded->dict()) return std::nullopt;
    actions = *loaded->dict();
  } else {
    return std::nullopt;
  }

  // The keys are gathered first because erasing inside the loop could invalidate the iteration.
  std::vector<std::string> javascript;
  for (const auto& [key, entry] : actions) {
    Object resolved;
    if (auto ref = entry.as_reference()) {
      auto loaded = source.load_object(*ref);
      if (!loaded) continue;  // kept untouched
      resolved = std::move(*loaded);
    } else {
      resolved = entry;
    }
    const Dictionary* action = resolved.dict();
    if (!action || action->empty()) continue;
    const Object* subtype = action->get("S");
    if (subtype && subtype->is_name("JavaScript")) javascript.push_back(key);
  }
  if (javascript.empty()) return std::nullopt;
  for (const auto& key : javascript) actions.erase(key);
  return actions;
}

}  // namespace pdf_kolim
