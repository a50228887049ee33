/*
 * Builds small PDFs in memory and checks how the catalog and its /Names dictionary are read,
 * rewritten and cleared through a DocumentEditor, and how script entries are filtered out of an
 * action dictionary. editor_of turns object bodies into a parsed document with an editor around
 * it, and the tests compare results with text run through parse. Edits are held by the editor and
 * read in preference to the source, so a read after a store sees the new state. The location that
 * catalog_names_dict returns has to be handed back to store_names_dict, which uses it to choose
 * the object to rewrite.
 */
#include "pdf_kolim/editor_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_fixture_builder.h"
#include "pdf_kolim/parser.h"

namespace pdf_kolim {
namespace {

using testing::PdfFixtureBuilder;

// Text that does not parse is recorded as a failure and yields a default Object, so the calling
// test carries on to its later checks.
Object parse(std::string_view text) {
  auto r = parse_pdf_object(text);
  EXPECT_TRUE(r) << text;
  return r ? r->object : Object();
}

// A document of the given objects (number, body); the trailer holds
// `trailer_entries`.
DocumentEditor editor_of(const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                         std::string_view trailer_entries = "/Root 1 0 R") {
  PdfFixtureBuilder b;
  std::uint32_t size = 1;
  for (const auto& [id, body] : objects) {
    // A body starting with "stream:" becomes a stream object: the 7 characters of the prefix are
    // cut off, the rest supplies the dictionary entries, and the stream data is fixed.
    if (body.starts_with("stream:"))
      b.stream_object(id, body.substr(7), "data");
    else
      b.object(id, body);
    // /Size has to be one more than the highest object number, not the number of objects: ids 1, 2
    // and 15 give 16. It is appended below, so `trailer_entries` must not carry its own.
    size = std::max(size, id + 1);
  }
  auto xref = b.classic_xref(b.pending_rows_with_free_head(),
                             std::string(trailer_entries) + " /Size " + std::to_string(size));
  b.startxref(xref);
  auto doc = PdfDocument::from_bytes(b.take());
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().display());
  return DocumentEditor(std::move(*doc));
}

const std::string kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

TEST(EditorCatalog, RootMustBeAReference) {
  // The catalog sits directly in the trailer here. Object 1 holds the same dictionary but nothing
  // refers to it, so a lookup by reference has no number to go by.
  auto editor = editor_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, kPages}},
                          "/Root << /Type /Catalog /Pages 2 0 R >>");
  // Reading and storing fail with the same message, and the failed store must leave the editor
  // without changes.
  for (auto error : {resolve_catalog_root(editor).error(), load_catalog_dict(editor).error(),
                     catalog_names_dict(editor).error(), store_names_dict(editor, Dictionary{}, 0).error()})
    EXPECT_EQ(error.display(), "Invalid PDF: Trailer missing /Root reference");
  EXPECT_FALSE(editor.is_modified());
  EXPECT_TRUE(editor.modified_objects().empty());
}

TEST(EditorCatalog, CatalogThatIsNoDictionary) {
  auto editor = editor_of({{1, "[1 2 3]"}});
  auto catalog = load_catalog_dict(editor);
  ASSERT_FALSE(catalog);
  EXPECT_EQ(catalog.error().display(), "Invalid PDF: Catalog is not a dictionary");
}

TEST(EditorCatalog, EditedCatalogIsReadFirst) {
  auto editor = editor_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, kPages}});
  EXPECT_EQ(*resolve_catalog_root(editor), 1u);
  EXPECT_FALSE(load_catalog_dict(editor)->contains("Lang"));
  editor.set_object(1, parse("<< /Type /Catalog /Pages 2 0 R /Lang (en) >>"));
  EXPECT_TRUE(load_catalog_dict(editor)->contains("Lang"));
  // An edited object that is no dictionary does not hide the source one.
  editor.set_object(1, Object::integer(5));
  EXPECT_FALSE(load_catalog_dict(editor)->contains("Lang"));
}

TEST(EditorCatalog, InlineNamesDictionary) {
  auto editor = editor_of({{1, "<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript 3 0 R /Dests 4 0 R >> >>"},
                           {2, kPages}});
  auto names = catalog_names_dict(editor);
  ASSERT_TRUE(names && *names);
  // Location 0 means the dictionary is written inside the catalog itself, so storing it rewrites
  // object 1.
  EXPECT_EQ((*names)->location, 0u);
  // This is a copy: erasing from it changes nothing in the editor until store_names_dict is
  // called.
  Dictionary dict = (*names)->dict;
  dict.erase("JavaScript");
  ASSERT_TRUE(store_names_dict(editor, dict, 0));
  EXPECT_TRUE(editor.is_modified());
  EXPECT_EQ(*editor.modified_object(1)->dict()->get("Names"), parse("<< /Dests 4 0 R >>"));

  // With its last entry gone the dictionary is empty, and storing it drops the /Names key instead
  // of writing an empty dictionary. The read that follows succeeds but holds no dictionary, which
  // is distinct from an error.
  dict.erase("Dests");
  ASSERT_TRUE(store_names_dict(editor, dict, 0));
  EXPECT_FALSE(editor.modified_object(1)->dict()->contains("Names"));
  EXPECT_FALSE(catalog_names_dict(editor).value());
}

TEST(EditorCatalog, IndirectNamesDictionary) {
  const std::vector<std::pair<std::uint32_t, std::string>> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Names 15 0 R >>"},
      {2, kPages},
      {15, "<< /JavaScript 3 0 R /EmbeddedFiles 4 0 R >>"},
  };
  {
    auto editor = editor_of(objects);
    auto names = catalog_names_dict(editor).value();
    ASSERT_TRUE(names);
    // A non-zero location is the number of the object holding the dictionary. The store then
    // rewrites object 15 and leaves the catalog unmodified, since its reference still holds.
    EXPECT_EQ(names->location, 15u);
    names->dict.erase("JavaScript");
    ASSERT_TRUE(store_names_dict(editor, names->dict, names->location));
    EXPECT_EQ(*editor.modified_object(15), parse("<< /EmbeddedFiles 4 0 R >>"));
    EXPECT_EQ(editor.modified_object(1), nullptr);
    // The edited copy is what is read now.
    EXPECT_EQ(Object(catalog_names_dict(editor).value()->dict), parse("<< /EmbeddedFiles 4 0 R >>"));
  }
  {
    auto editor = editor_of(objects);
    // Storing an empty dictionary for an indirect location edits the catalog instead: the
    // reference is removed from object 1 and object 15 stays as it was.
    ASSERT_TRUE(store_names_dict(editor, Dictionary{}, 15));
    EXPECT_EQ(editor.modified_object(15), nullptr);
    ASSERT_NE(editor.modified_object(1), nullptr);
    EXPECT_FALSE(editor.modified_object(1)->dict()->contains("Names"));
  }
}

TEST(EditorCatalog, NamesThatAreNoDictionary) {
  auto editor = editor_of({{1, "<< /Type /Catalog /Pages 2 0 R /Names 5 0 R >>"}, {2, kPages}, {5, "stream:"}});
  EXPECT_FALSE(catalog_names_dict(editor).value());  // a source stream does not count
  editor.set_object(5, Object::stream(Dictionary{{"Dests", 4}}, {}));
  auto names = catalog_names_dict(editor).value();
  ASSERT_TRUE(names);  // an edited stream does
  EXPECT_EQ(names->location, 5u);

  // A reference to an undefined object and a value of the wrong kind both count as having no
  // names, not as failures.
  auto missing = editor_of({{1, "<< /Type /Catalog /Pages 2 0 R /Names 9 0 R >>"}, {2, kPages}});
  EXPECT_FALSE(catalog_names_dict(missing).value());
  auto wrong = editor_of({{1, "<< /Type /Catalog /Pages 2 0 R /Names [1] >>"}, {2, kPages}});
  EXPECT_FALSE(catalog_names_dict(wrong).value());
}

TEST(EditorCatalog, StripJavaScriptActions) {
  auto editor = editor_of({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                           {2, kPages},
                           {3, "<< /S /JavaScript /JS (app.alert(1)) >>"},
                           {4, "<< /O << /S /JavaScript /JS (x) >> /C << /S /URI /URI (http://a) >> /D 3 0 R >>"}});
  auto& doc = editor.source();
  // /O is a script written inline and /D reaches one through object 3, so both go; /C is a link
  // and is the single entry left.
  const Object aa = parse("<< /O << /S /JavaScript /JS (x) >> /C << /S /URI /URI (http://a) >> /D 3 0 R >>");
  auto stripped = strip_javascript_actions(aa, doc);
  ASSERT_TRUE(stripped);
  EXPECT_EQ(Object(*stripped), parse("<< /C << /S /URI /URI (http://a) >> >>"));
  // The same dictionary reached through a reference.
  stripped = strip_javascript_actions(Object::reference(4, 0), doc);
  ASSERT_TRUE(stripped);
  EXPECT_EQ(stripped->size(), 1u);
  // Nothing to remove, an unloadable entry kept, values of other kinds.
  EXPECT_FALSE(strip_javascript_actions(parse("<< /C << /S /URI >> /X 99 0 R /E << >> >>"), doc));
  EXPECT_FALSE(strip_javascript_actions(Object::reference(99, 0), doc));
  EXPECT_FALSE(strip_javascript_actions(parse("[1]"), doc));
  // Object 99 cannot be loaded, so /X is kept, while /O resolves to the script in object 3 and is
  // dropped.
  auto kept = strip_javascript_actions(parse("<< /X 99 0 R /O 3 0 R >>"), doc);
  ASSERT_TRUE(kept);
  EXPECT_EQ(Object(*kept), parse("<< /X 99 0 R >>"));
}

}  // namespace
}  // namespace pdf_kolim
