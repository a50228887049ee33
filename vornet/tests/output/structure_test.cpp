/*
 * Checks the document outline recorded during a conversion: its nodes, their parents, their ids
 * and the table grids. Each outline is flattened to short strings that hold a node's kind, text
 * and parent index, so a whole tree compares as one list. Expected ids are rebuilt here with
 * OpenSSL's SipHash, so an error in the converter's own hash cannot hide in the expected value.
 * Because a node's index is part of its id, the order in which nodes are recorded matters to both
 * kinds of check.
 */
#include "structure/collector.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <fmt/format.h>

#include "../convert/convert_support.h"

namespace vornet {
namespace {

// SipHash-1-3 with zero keys from OpenSSL; its 8 output bytes are the
// little-endian digest.
std::uint64_t openssl_siphash13(std::string_view data) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  unsigned char key[16] = {};
  // OpenSSL's defaults are 2 and 4 rounds with a 16-byte result, so both the rounds and the size
  // must be set. The parameter array holds pointers to these variables, which therefore have to
  // live until the init call.
  unsigned int c_rounds = 1, d_rounds = 3;
  std::size_t size = 8;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds), OSSL_PARAM_construct_end()};
  EXPECT_EQ(EVP_MAC_init(ctx, key, sizeof key, params), 1);
  EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  unsigned char out[8];
  std::size_t len = 0;
  EXPECT_EQ(EVP_MAC_final(ctx, out, &len, sizeof out), 1);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  std::uint64_t v = 0;
  // Going from the last byte to the first leaves out[0] in the lowest eight bits, whatever the
  // byte order of the host.
  for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
  return v;
}

// Hashes the kind, a 0xFF byte, the text, another 0xFF and the index as four little-endian bytes;
// index 258 gives 02 01 00 00. The byte 0xFF never occurs in UTF-8, so the fields cannot run into
// each other. Padding to 16 hex digits keeps ids of one kind equally long.
std::string independent_id(std::string_view kind, std::string_view hashed_text, std::uint32_t index) {
  std::string bytes(kind);
  bytes += '\xFF';
  bytes += hashed_text;
  bytes += '\xFF';
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((index >> (8 * i)) & 0xFF);
  return fmt::format("{}-{:016x}", kind, openssl_siphash13(bytes));
}

DocumentStructure outline(std::string_view html) {
  HtmlOptions o;
  o.collect_structure = true;
  auto r = convert(html, o);
  EXPECT_TRUE(r && r->document);
  // A failed conversion is already recorded by the check above; returning an empty outline avoids
  // dereferencing a missing document. Callers that index into nodes still rely on success.
  return r && r->document ? std::move(*r->document) : DocumentStructure{};
}

// "kind:text" for each node with its parent index, in node order.
std::vector<std::string> shape(const DocumentStructure& d) {
  std::vector<std::string> out;
  for (const auto& n : d.nodes) {
    std::string s = std::visit(
        [](const auto& c) -> std::string {
          using T = std::decay_t<decltype(c)>;
          // The last branch takes whatever alternative is left and reads its text and language, so
          // a new node type without those members stops this from compiling until it gets a
          // branch.
          if constexpr (std::is_same_v<T, structure::Group>) return fmt::format("group{}:{}", c.level, c.label);
          else if constexpr (std::is_same_v<T, structure::Heading>) return fmt::format("h{}:{}", c.level, c.text);
          else if constexpr (std::is_same_v<T, structure::Paragraph>) return "p:" + c.text;
          else if constexpr (std::is_same_v<T, structure::List>) return c.ordered ? "ol" : "ul";
          else if constexpr (std::is_same_v<T, structure::ListItem>) return "li:" + c.text;
          else if constexpr (std::is_same_v<T, structure::Table>) return fmt::format("table{}x{}", c.grid.row_count, c.grid.column_count);
          else if constexpr (std::is_same_v<T, structure::Image>) return "img:" + c.source.value_or("-") + "/" + c.description.value_or("-");
          else return "code:" + c.text + "/" + c.language.value_or("-");
        },
        n.content);
    // The parent is shown as an index into the same list: "p:x<0" hangs under node 0, and a string
    // without "<" is a root.
    out.push_back(s + (n.parent ? fmt::format("<{}", *n.parent) : std::string()));
  }
  return out;
}

using Shape = std::vector<std::string>;

TEST(Structure, SectionsNestByLevel) {
  const auto d = outline("<h1>A</h1><p>x</p><h2>B</h2><p>y</p><h1>C</h1>");
  // A heading opens a group and becomes that group's first child. The level 2 group nests in the
  // open level 1 group, and the next level 1 heading closes both, so its group has no parent.
  EXPECT_EQ(shape(d), (Shape{"group1:A", "h1:A<0", "p:x<0", "group2:B<0", "h2:B<3", "p:y<3", "group1:C", "h1:C<6"}));
  // Only direct children are listed: nodes 4 and 5 belong to the nested group 3.
  EXPECT_EQ(d.nodes[0].children, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(d.source_format, "html");

  EXPECT_EQ(shape(outline("<p>first</p><h2>a</h2><h2>b</h2>")),
            (Shape{"p:first", "group2:a", "h2:a<1", "group2:b", "h2:b<3"}));
}

TEST(Structure, ListsImagesCodeTables) {
  // A nested list hangs under the section, not under the outer list or item. The outer item "a"
  // comes after "b" because an item is recorded after the list it holds.
  EXPECT_EQ(shape(outline("<h1>H</h1><ul><li>a<ol><li>b</li></ol></li><li>c</li></ul>")),
            (Shape{"group1:H", "h1:H<0", "ul<0", "ol<0", "li:b<3", "li:a<2", "li:c<2"}));
  // An image is recorded before the paragraph that holds it.
  EXPECT_EQ(shape(outline("<h1>H</h1><p>t <img src=\"i.png\" alt=\"A\"> u</p>")),
            (Shape{"group1:H", "h1:H<0", "img:i.png/A<0", "p:t ![A](i.png) u<0"}));
  const auto img = outline("<p><img alt=\"n\"></p>");
  ASSERT_FALSE(img.nodes.empty());
  // An image without a source hashes the fixed text "img" in its place.
  EXPECT_EQ(img.nodes[0].id, independent_id("image", "img", 0));
  EXPECT_EQ(shape(outline("<pre><code class=\"language-py\">x = 1</code></pre>")), (Shape{"code:x = 1/py"}));

  HtmlOptions o;
  o.collect_structure = true;
  auto r = convert("<table><thead><tr><th>a</th><th colspan=2>b</th></tr></thead>"
                   "<tbody><tr><td> 1  2 </td><td>3</td></tr></tbody></table>",
                   o);
  ASSERT_TRUE(r && r->document);
  EXPECT_EQ(shape(*r->document), (Shape{"table2x3"}));
  ASSERT_EQ(r->tables.size(), 1u);
  const auto& cells = r->tables[0].grid.cells;
  // The colspan of 2 widens the grid to three columns but adds no cell, so two rows hold four
  // cells. Cells run row by row, which makes cells[2] the first body cell.
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_TRUE(cells[0].header && cells[1].header && !cells[2].header);
  EXPECT_EQ(cells[1].column, 1u);
  EXPECT_EQ(cells[1].column_span, 2u);
  EXPECT_EQ(cells[2].text, "1 2");
  EXPECT_EQ(cells[3].row, 1u);
  EXPECT_TRUE(r->tables[0].markdown.starts_with("| a"));
  EXPECT_FALSE(r->tables[0].markdown.ends_with('\n'));
  // The hashed text is "2", equal to the row count of this 2 by 3 grid and not to its column
  // count.
  EXPECT_EQ(r->document->nodes[0].id, independent_id("table", "2", 0));
}

TEST(Structure, Ids) {
  const auto d = outline("<h1 id=\"\">Title</h1><p>same</p><p>same</p><ol><li>i</li></ol><ul><li>j</li></ul>");
  // The heading gives two nodes, the paragraphs two, and each list two with its item. The ordered
  // list is therefore node 4 and the unordered one node 6.
  ASSERT_EQ(d.nodes.size(), 8u);
  EXPECT_EQ(d.nodes[1].id, independent_id("heading", "Title", 1));
  EXPECT_EQ(d.nodes[1].id.size(), std::string("heading-").size() + 16);
  // An attribute with an empty value is still recorded, and on the heading only, not on its group.
  EXPECT_EQ(d.nodes[1].attributes, (std::map<std::string, std::string>{{"id", ""}}));
  EXPECT_FALSE(d.nodes[0].attributes);
  EXPECT_EQ(d.nodes[0].id, independent_id("group", "Title", 0));
  // The paragraphs have the same kind and text; only the index in the hash tells them apart.
  EXPECT_NE(d.nodes[2].id, d.nodes[3].id);
  EXPECT_EQ(d.nodes[3].id, independent_id("paragraph", "same", 3));
  EXPECT_EQ(d.nodes[4].id, independent_id("list", "ordered", 4));
  EXPECT_EQ(d.nodes[6].id, independent_id("list", "unordered", 6));
  EXPECT_FALSE(outline("<h2>x</h2>").nodes[1].attributes);

  // 63 ASCII bytes, then a 3-byte character across the 64-byte mark.
  const std::string text = std::string(63, 'a') + "\xE2\x82\xAC" + "tail";
  // At most 64 bytes of text are hashed. A cut at 64 would split the character, so it moves back
  // to byte 63, where the last whole character ends.
  EXPECT_EQ(structure_node_id("paragraph", text, 7), independent_id("paragraph", std::string(63, 'a'), 7));
  const std::string exact = std::string(64, 'b') + "c";
  EXPECT_EQ(structure_node_id("code", exact, 0), independent_id("code", std::string(64, 'b'), 0));
}

TEST(Structure, OffAndEmpty) {
  auto r = convert("<h1>A</h1><p>x</p>", HtmlOptions{});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->document);
  EXPECT_TRUE(r->tables.empty());
  StructureCollector c;
  // Empty text adds no node and uses up no index, which is why the list item below gets index 0.
  // That item is also accepted with no list open.
  EXPECT_FALSE(c.add_paragraph(""));
  c.pop_list();  // nothing open: no effect
  EXPECT_EQ(c.add_list_item("x"), 0u);
  // Recording leaves the Markdown as it was.
  HtmlOptions o;
  o.collect_structure = true;
  const std::string html = "<h1>A</h1><ul><li>a</li></ul><table><tr><td>1</td></tr></table><p>x <img src=i></p>";
  EXPECT_EQ(test::md(html, o), test::md(html));
}

}  // namespace
}  // namespace vornet
