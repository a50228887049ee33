/*
 * Builds zip archives in memory and checks how Package lists, finds, limits and inflates their
 * entries, and how relationship parts lead from one part to another. ZipBuilder writes the bytes,
 * some with false sizes, and several tests then patch them by hand. A capped read has two layers:
 * the outer result carries an error, and the optional inside is empty when the entry does not
 * exist. The lenient reads turn damage into a logged warning and an empty optional, but still
 * report limits. Relationship lookups run on an open Package and use the lenient behaviour for
 * their targets.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builders/zip_builder.h"
#include "package/archive.h"
#include "package/relationships.h"
#include "platform/deflate.h"
#include "platform/log.h"

namespace dovrel {
namespace {

using testing::ZipBuilder;
// 128 * kMiB is 134,217,728, the largest entry that the cap tests accept.
constexpr std::uint64_t kMiB = 1 << 20;

// Works for any result type and gives a fixed text on success, so a test expecting an error fails
// with a readable difference instead of asking a good result for its error.
template <typename T>
std::string error_text(const DocResult<T>& r) {
  return r ? std::string("(no error)") : r.error().display();
}

// Uses EXPECT because the ASSERT macros need a function that returns void. It is meant for
// archives that must open; tests of refusal call Package::open themselves. Callers hold the bytes
// in a variable of their own for as long as they use the package.
Package open_package(const std::string& bytes) {
  auto p = Package::open(bytes);
  EXPECT_TRUE(p) << error_text(p);
  return std::move(*p);
}

// Puts the given Relationship elements into a root with the package relationships namespace. The
// body is an argument and not part of the format string, so braces in it would do no harm.
std::string rels(std::string_view body) {
  return fmt::format(R"(<?xml version="1.0"?><Relationships xmlns="{}">{}</Relationships>)", kRelationshipsNs, body);
}

TEST(Package, EntryCountLimit) {
  // The limit is inclusive: 100,000 entries open and one more is refused. The refusal comes from
  // opening the archive, before any entry is read.
  for (std::uint64_t count : {100'000ull, 100'001ull}) {
    ZipBuilder zip;
    // Empty stored entries keep the archive small and quick to build, since only their number
    // matters.
    for (std::uint64_t i = 0; i < count; ++i) zip.add(fmt::format("e{}", i), "", ZipBuilder::stored());
    const std::string bytes = zip.build();
    auto p = Package::open(bytes);
    if (count == 100'000) {
      ASSERT_TRUE(p) << error_text(p);
      EXPECT_EQ(p->entry_count(), count);
      // Names count from e0, so e99999 is the last entry and shows that the list was read to its
      // end.
      EXPECT_TRUE(p->has_entry("e99999"));
    } else {
      EXPECT_EQ(error_text(p), "resource limit exceeded (max_entry_count): archive contains 100001 entries");
    }
  }
}

TEST(Package, RefusesWhatLibzipCannotRead) {
  // One input is a local header signature with nothing behind it, the other has no zip signature
  // at all.
  for (const std::string& bytes : {std::string("PK\x03\x04", 4), std::string("plain text")}) {
    auto p = Package::open(bytes);
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error().is<DocError::Malformed>());
    // Only the prefix is compared, because what follows is libzip's own wording.
    EXPECT_TRUE(error_text(p).starts_with("malformed document: not a readable zip archive: ")) << error_text(p);
  }
}

TEST(Package, DeclaredSizeOverTheCapIsRefusedBeforeInflating) {
  // The declared size is one byte over 128 MiB, while the real content is four bytes. Only the
  // declaration can cause the refusal.
  const std::string bytes =
      ZipBuilder().add("word/document.xml", "<w/>", ZipBuilder::declaring(134'217'729)).add("ok.xml", "<a/>").build();
  Package p = open_package(bytes);
  EXPECT_EQ(error_text(p.read_entry_capped("word/document.xml")),
            "resource limit exceeded (max_entry_bytes): word/document.xml declares 134217729 decompressed bytes");
  // A total of zero shows that the entry was turned down before anything was inflated or charged.
  EXPECT_EQ(p.inflated_total(), 0u);
  // A limit is never hidden by the lenient read, and leaves the package usable.
  EXPECT_FALSE(p.read_entry("word/document.xml"));
  EXPECT_TRUE(p.read_entry("ok.xml"));
}

TEST(Package, PerEntryCapAgainstWhatInflates) {
  // The first entry inflates to exactly the cap and must pass. The second declares 1,000 bytes but
  // holds one more than the cap, so the check on the declared size lets it through and the count
  // kept while inflating has to stop it.
  const std::string bytes = ZipBuilder()
                                .add_zeros("exact.bin", 128 * kMiB)
                                .add_zeros("word/document.xml", 128 * kMiB + 1, ZipBuilder::declaring(1000))
                                .build();
  Package p = open_package(bytes);
  auto exact = p.read_entry_capped("exact.bin");
  ASSERT_TRUE(exact) << error_text(exact);
  EXPECT_EQ((*exact)->size(), 128 * kMiB);
  auto liar = p.read_entry_capped("word/document.xml");
  // The wording differs from the refusal of a declared size, which tells the two checks apart.
  EXPECT_EQ(error_text(liar),
            "resource limit exceeded (max_entry_bytes): word/document.xml exceeds the decompression cap");
  // Only the accepted entry is charged; what was inflated of the refused one does not use up the
  // budget.
  EXPECT_EQ(p.inflated_total(), 128 * kMiB);
}

TEST(Package, DeclaredSizesUnderTheCapAreNotReliedOn) {
  const std::string more(100'000, 'x');
  // One entry declares too little, 5 bytes for 100,000, and the other too much, 100 MiB for 10.
  // Both must come back whole, so the declared size can serve as a hint at best, not as the length
  // of the result.
  const std::string bytes = ZipBuilder()
                                .add("more.bin", more, ZipBuilder::declaring(5))
                                .add("less.bin", "0123456789", ZipBuilder::declaring(100 * kMiB))
                                .build();
  Package p = open_package(bytes);
  auto a = p.read_entry_capped("more.bin");
  auto b = p.read_entry_capped("less.bin");
  // The outer result is tested before the optional inside it, as both must hold a value before the
  // bytes can be used.
  ASSERT_TRUE(a && *a && b && *b);
  EXPECT_EQ((*a)->view(), more);
  EXPECT_EQ((*b)->view(), "0123456789");
  // The sum is 100,000 + 10: the total counts bytes really produced, not declared ones.
  EXPECT_EQ(p.inflated_total(), 100'010u);
}

TEST(Package, TotalBudgetCountsOnlyAcceptedEntries) {
  ZipBuilder zip;
  // Four parts of 100 MiB bring the total to 400 MiB. The next one has 120 MiB, below the cap for
  // one entry, so only the total budget can refuse it.
  for (int i = 0; i < 4; ++i) zip.add_zeros(fmt::format("part{}.bin", i), 100 * kMiB);
  const std::string bytes = zip.add_zeros("big.bin", 120 * kMiB).add_zeros("later.bin", 100 * kMiB).build();
  Package p = open_package(bytes);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.read_entry_capped(fmt::format("part{}.bin", i)));
  EXPECT_EQ(error_text(p.read_entry_capped("big.bin")),
            "resource limit exceeded (max_total_bytes): big.bin exceeds the archive's remaining decompression budget");
  // 400 + 120 was too much, but 400 + 100 fits. This read succeeds only because the refused entry
  // was not charged; had it been, no room would be left.
  auto later = p.read_entry_capped("later.bin");
  ASSERT_TRUE(later) << error_text(later);
  EXPECT_EQ((*later)->size(), 100 * kMiB);
  EXPECT_EQ(p.inflated_total(), 500 * kMiB);
}

TEST(Package, EntriesAreCachedAndNamedWithoutLeadingSlash) {
  const std::string bytes = ZipBuilder().add("word/document.xml", "<w:document/>").build();
  Package p = open_package(bytes);
  auto first = p.read_entry_capped("word/document.xml");
  // A read strips the leading slash, so both spellings reach the same cached entry.
  auto second = p.read_entry_capped("/word/document.xml");
  ASSERT_TRUE(first && *first && second && *second);
  // Sharing the buffer shows that the second read did not inflate again. For the same reason the
  // total stays at 13, the length of the text, and not 26.
  EXPECT_TRUE((*first)->shares_buffer_with(**second));
  EXPECT_EQ((*first)->view(), "<w:document/>");
  EXPECT_EQ(p.inflated_total(), 13u);
  // A missing entry is no error here: the result succeeds and holds an empty optional.
  EXPECT_EQ(p.read_entry_capped("word/missing.xml"), std::nullopt);
  // The directory lookup is exact: no leading "/" and no case folding.
  EXPECT_TRUE(p.has_entry("word/document.xml"));
  EXPECT_FALSE(p.has_entry("/word/document.xml"));
  EXPECT_FALSE(p.has_entry("Word/Document.xml"));
}

TEST(Package, RepeatedNameReadsTheFirstEntry) {
  const std::string bytes = ZipBuilder().add("a.xml", "first").add("a.xml", "second").build();
  Package p = open_package(bytes);
  auto a = p.read_entry_capped("a.xml");
  ASSERT_TRUE(a && *a);
  // With two entries of one name the read gives the first, while the list of names still shows
  // both.
  EXPECT_EQ((*a)->view(), "first");
  EXPECT_EQ(p.entry_names(), (std::vector<std::string>{"a.xml", "a.xml"}));
}

// Names are found whatever their order in the directory, and names that
// only share a prefix with an entry's are not.
TEST(Package, EntriesAreFoundByName) {
  const std::vector<std::string> names = {"z.xml", "a.xml", "m/b.xml", "m/a.xml", "m", "a.xm", "b.xml", "A.xml"};
  ZipBuilder builder;
  // Each entry's text contains its own name, so a lookup that lands on a neighbour shows up as
  // wrong content.
  for (const std::string& name : names) builder.add(name, "<" + name + "/>");
  const std::string bytes = builder.build();
  Package p = open_package(bytes);
  for (const std::string& name : names) {
    auto read = p.read_entry_capped(name);
    ASSERT_TRUE(read && *read) << name;
    EXPECT_EQ((*read)->view(), "<" + name + "/>");
  }
  // These fall around the existing names: shorter, longer, between two of them, and at both ends,
  // as 0 sorts before all of them and ~ after. A search over sorted names is most likely to slip
  // at such places.
  for (const char* absent : {"a", "a.xmll", "m/", "m/c.xml", "0", "~"}) {
    auto read = p.read_entry_capped(absent);
    // Absence has to be a successful empty result, so the outer value is checked before the inner
    // one.
    ASSERT_TRUE(read) << absent;
    EXPECT_FALSE(*read) << absent;
    EXPECT_FALSE(p.has_entry(absent)) << absent;
  }
}

// A directory of thousands of names, some alike but for one byte, finds
// each of them and none of their near misses.
TEST(Package, ManyEntriesAreFoundByName) {
  ZipBuilder builder;
  constexpr int kCount = 3000;
  // Numbers run from 0 to 2,999, which makes slide3000 in the list below the first one that does
  // not exist. The text is the number itself, so a mix-up between similar names is seen.
  for (int i = 0; i < kCount; ++i) builder.add(fmt::format("ppt/slides/slide{}.xml", i), std::to_string(i));
  const std::string bytes = builder.build();
  Package p = open_package(bytes);
  for (int i = 0; i < kCount; ++i) {
    auto read = p.read_entry_capped(fmt::format("ppt/slides/slide{}.xml", i));
    ASSERT_TRUE(read && *read) << i;
    EXPECT_EQ((*read)->view(), std::to_string(i));
  }
  for (const std::string absent : {"ppt/slides/slide3000.xml", "ppt/slides/slide.xml", "ppt/slides/slide1.xm",
                                   "ppt/slides/slide01.xml", "ppt/slides/Slide1.xml"})
    EXPECT_FALSE(p.has_entry(absent)) << absent;
}

TEST(Package, StrictAndLenientReads) {
  // The last entry is stored uncompressed so that its text can be found in the archive and changed
  // in place. The second one is intact as an entry and fails only as XML.
  std::string bytes = ZipBuilder()
                          .add("good.xml", "<a><b/></a>")
                          .add("bad.xml", "</a>")
                          .add("crc.xml", "<a/>", ZipBuilder::stored())
                          .build();
  // Damage the stored entry's bytes so its checksum fails.
  bytes[bytes.find("<a/>")] = '[';
  Package p = open_package(bytes);
  // For the strict read a missing part is an error of its own, unlike the empty result of the
  // capped read.
  EXPECT_EQ(error_text(p.read_xml_part_strict("word/document.xml")), "missing required part: word/document.xml");
  EXPECT_TRUE(p.read_xml_part_strict("good.xml"));
  EXPECT_FALSE(p.read_xml_part_strict("bad.xml"));
  EXPECT_TRUE(
      error_text(p.read_entry_capped("crc.xml")).starts_with("malformed document (crc.xml): corrupt archive entry: "))
      << error_text(p.read_entry_capped("crc.xml"));

  // The sink is set up after the strict reads, so the messages counted below come from the lenient
  // ones alone.
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  auto bad = p.read_xml_part("bad.xml");
  ASSERT_TRUE(bad);
  EXPECT_EQ(*bad, std::nullopt);
  // The warning quotes the name as the caller gave it, with the slash, while the error inside it
  // uses the entry's own name.
  auto crc = p.read_entry("/crc.xml");
  ASSERT_TRUE(crc);
  EXPECT_EQ(*crc, std::nullopt);
  auto missing = p.read_xml_part("missing.xml");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  const auto messages = sink.messages();
  // Three lenient reads give two messages: a part that is simply missing is not worth a warning.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(messages[0].starts_with("skipping corrupt part bad.xml: malformed document: unparseable xml"))
      << messages[0];
  EXPECT_TRUE(messages[1].starts_with(
      "skipping unreadable part /crc.xml: malformed document (crc.xml): corrupt archive entry: "))
      << messages[1];
}

// Deflated entries are inflated whole when their stored bytes check out;
// damage anywhere still reads as a corrupt entry, in libzip's words.
TEST(Package, DamagedDeflatedEntriesAreCorrupt) {
  // The text is long enough for its compressed form to reach past the offsets damaged below.
  std::string text;
  for (int i = 0; i < 64; ++i) text += fmt::format("<w:t>line {}</w:t>", i);
  const std::string name = "word/document.xml";
  const std::string good = ZipBuilder().add(name, text).build();
  {
    // The undamaged archive is read first, so a failure further down is due to the changed byte
    // and not to the way the archive was built.
    Package p = open_package(good);
    auto read = p.read_entry_capped(name);
    ASSERT_TRUE(read && *read) << error_text(read);
    EXPECT_EQ((*read)->view(), text);
  }
  // The stored data starts after the 30-byte local header and the name;
  // the directory's checksum sits 16 bytes into its record.
  const std::size_t data = 30 + name.size();
  const std::size_t directory_crc = good.find("PK\x01\x02") + 16;
  // The name has 17 bytes, so the data starts at 47 and the first three positions are 49, 56 and
  // 67. The fourth leaves the data alone and spoils the checksum it is compared with. Each pass
  // changes a fresh copy.
  for (const std::size_t at : {data + 2, data + 9, data + 20, directory_crc}) {
    std::string bytes = good;
    // An exclusive or with a value other than zero changes any byte, so no position can be left as
    // it was by chance.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    Package p = open_package(bytes);
    auto read = p.read_entry_capped(name);
    const bool corrupt =
        !read && error_text(read).starts_with("malformed document (word/document.xml): corrupt archive entry: ");
    EXPECT_TRUE(corrupt) << at << ": " << (read ? std::string("read") : error_text(read));
  }
}

// Small entries inflate through zlib and larger ones through libdeflate;
// sizes either side of the switch read back whole.
TEST(Package, EntriesEitherSideOfTheSmallInflateSizeRead) {
  // The sizes are a single byte, then one below, at and one above the switch, and one larger text.
  // An off-by-one in choosing the inflater would show at the middle three.
  for (const std::size_t n : {std::size_t{1}, platform::kSmallInflateBytes - 1, platform::kSmallInflateBytes,
                              platform::kSmallInflateBytes + 1, std::size_t{50'000}}) {
    std::string text;
    // The multiplier scatters the numbers, 0, 919, 838 and so on, so the text is less regular than
    // a plain count.
    for (std::size_t i = 0; text.size() < n; ++i) text += fmt::format("<a:t>{}</a:t>", i * 7919 % 1000);
    // The loop overshoots, and this cuts the text to exactly n bytes, perhaps inside a tag. That
    // does no harm, as the entry is read as bytes and not parsed.
    text.resize(n);
    const std::string archive = ZipBuilder().add("a.xml", text).build();
    Package p = open_package(archive);
    auto read = p.read_entry_capped("a.xml");
    ASSERT_TRUE(read && *read) << n << ": " << error_text(read);
    EXPECT_EQ((*read)->view(), text) << n;
  }
}

// Archives read straight from their directory and ones left to libzip
// (an archive comment, a second end-record signature, a non-ASCII name)
// list and read the same.
TEST(Package, PlainAndOtherArchivesReadAlike) {
  // The middle entry is stored so that its text appears unchanged in the archive. That matters
  // when the text imitates an end record: compressed, its signature would not be there to find.
  const auto archive = [](const std::string& name, const std::string& text) {
    return ZipBuilder().add("a.xml", "<a/>").add(name, text, ZipBuilder::stored()).add("b.xml", text).build();
  };
  std::string commented = archive("c.xml", "text");
  // The end record closes with a two-byte comment length, low byte first. Setting the low byte to
  // 4 matches the four bytes appended next; without it they would be stray bytes after the
  // archive.
  commented[commented.size() - 2] = 4;
  commented += "note";
  // The imitated end record is the signature and 18 zero bytes, 22 in all, the size of a real one
  // without a comment. The last name holds a two-byte UTF-8 character.
  const struct {
    std::string bytes, name, text;
  } cases[] = {
      {archive("c.xml", "text"), "c.xml", "text"},
      {commented, "c.xml", "text"},
      {archive("c.xml", std::string("PK\x05\x06", 4) + std::string(18, '\0')), "c.xml",
       std::string("PK\x05\x06", 4) + std::string(18, '\0')},
      {archive("\xC3\xA9.xml", "text"), "\xC3\xA9.xml", "text"},
  };
  for (const auto& c : cases) {
    Package p = open_package(c.bytes);
    // Names come back in the order in which they were added, whichever way the archive was read.
    EXPECT_EQ(p.entry_names(), (std::vector<std::string>{"a.xml", c.name, "b.xml"})) << c.name;
    for (const auto& [name, text] : {std::pair{std::string("a.xml"), std::string("<a/>")}, std::pair{c.name, c.text},
                                     std::pair{std::string("b.xml"), c.text}}) {
      auto read = p.read_entry_capped(name);
      ASSERT_TRUE(read && *read) << name << ": " << error_text(read);
      EXPECT_EQ((*read)->view(), text) << name;
    }
  }
}

// An end record before the last one (an embedded archive's, or stray
// bytes between the data and the directory) is read past only when its
// directory cannot be read; one that leads to a directory is libzip's to
// weigh, and libzip keeps the first of two that reach as far.
TEST(Package, EarlierEndRecordsAreWeighedWhenTheyLeadToADirectory) {
  const std::string plain = ZipBuilder().add("a.xml", "<a/>").add("m.xml", "<m/>").add("z.xml", "<z>last</z>").build();
  const std::size_t directory = plain.find("PK\x01\x02");
  // Each search starts one byte past the header found before it, so m and z are the second and
  // third records of the directory.
  const std::size_t m = plain.find("PK\x01\x02", directory + 1), z = plain.find("PK\x01\x02", m + 1);
  // An end record without a comment is 22 bytes long, so it starts that far from the end of the
  // archive.
  const std::size_t end = plain.size() - 22;
  // Writes a 32-bit value low byte first, as zip headers store their numbers.
  const auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>(v >> (8 * k) & 0xFF);
  };
  // A second directory listing a.xml and z.xml, with its end record, put
  // between the data and the true directory.
  const auto with_decoy = [&](std::uint16_t count, std::uint32_t decoy_directory) {
    // Joins the directory records of a.xml and z.xml and leaves out m.xml, so the list of names
    // tells which directory was used.
    const std::string headers = plain.substr(directory, m - directory) + plain.substr(z, end - z);
    std::string record = plain.substr(end);
    // Offsets 8 and 10 hold the two entry counts, 12 the directory's size and 16 its position.
    // Setting the low byte of each count is enough, since the high bytes copied from an archive of
    // three entries are zero.
    record[8] = record[10] = static_cast<char>(count);
    put32(record, 12, static_cast<std::uint32_t>(headers.size()));
    put32(record, 16, decoy_directory);
    // The decoy goes in after the entry data, so the positions of the entries recorded in both
    // directories stay right. Only the true directory moves.
    std::string out = plain.substr(0, directory) + headers + record + plain.substr(directory);
    // The last end record must follow that move. Its directory position lies 16 bytes into 22,
    // which is 6 from the end.
    put32(out, out.size() - 6, static_cast<std::uint32_t>(directory + headers.size() + record.size()));
    return out;
  };
  const std::vector<std::string> all{"a.xml", "m.xml", "z.xml"};
  // Only a decoy with a readable directory of two entries wins, and m.xml is then missing from the
  // list. In the other cases the true directory at the end is used.
  const struct {
    std::string bytes;
    std::vector<std::string> names;
  } cases[] = {
      {plain, all},
      {with_decoy(2, directory), {"a.xml", "z.xml"}},
      // No central header where its directory should start, or none at all.
      {with_decoy(2, 0), all},
      {with_decoy(2, directory + 1), all},
      {with_decoy(2, 0xFFFFFFF0u), all},
      // An empty directory, outweighed by the true one.
      {with_decoy(0, directory), all},
  };
  for (const auto& c : cases) {
    Package p = open_package(c.bytes);
    EXPECT_EQ(p.entry_names(), c.names);
    // Only these two entries are read, because they are listed in both directories and must give
    // the same text whichever one was chosen.
    for (const auto& [name, text] : {std::pair{"a.xml", "<a/>"}, std::pair{"z.xml", "<z>last</z>"}}) {
      auto read = p.read_entry_capped(name);
      ASSERT_TRUE(read && *read) << name << ": " << error_text(read);
      EXPECT_EQ((*read)->view(), text);
    }
  }
}

TEST(Relationships, PathsOfRelationshipParts) {
  // The part goes into a _rels folder beside its source, with .rels added to the name. The empty
  // name stands for the package itself and gives the root relationships.
  EXPECT_EQ(rels_path_for("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(rels_path_for("[Content_Types].xml"), "_rels/[Content_Types].xml.rels");
  EXPECT_EQ(rels_path_for(""), "_rels/.rels");
  EXPECT_EQ(rels_path_for("ppt/slides/slide1.xml"), "ppt/slides/_rels/slide1.xml.rels");
}

TEST(Relationships, ParsesModesTypesAndIds) {
  // Ten elements cover the rules at once: a repeated id, a missing id, a missing target, modes in
  // different letter case, and three relationships of one type.
  const std::string body =
      R"(<Relationship Id="rId1" Type="http://x/first" Target="a.xml"/>)"
      R"(<Relationship Id="rId1" Type="http://x/second" Target="b.xml"/>)"
      R"(<Relationship Id="rId3" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/image" Target="media/i.png"/>)"
      R"(<Relationship Id="rId4" Type="http://x/link" Target="https://example.com/" TargetMode="external"/>)"
      R"(<Relationship Id="rId5" Type="http://x/link" Target="local.xml" TargetMode="Internal"/>)"
      R"(<Relationship Type="http://x/no-id" Target="c.xml"/>)"
      R"(<Relationship Id="rId6" Type="http://x/no-target"/>)"
      R"(<Relationship Id="rId10" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/main.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/other.xml"/>)"
      R"(<Relationship Id="rId0" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ext.xml" TargetMode="External"/>)";
  const std::string bytes = ZipBuilder().add("_rels/.rels", rels(body)).build();
  Package p = open_package(bytes);
  auto r = read_relationships(p, "_rels/.rels");
  ASSERT_TRUE(r) << error_text(r);
  // Ten elements become seven: those without an id or a target are dropped, and the two with rId1
  // share one place, where the later one wins.
  EXPECT_EQ(r->size(), 7u);
  EXPECT_EQ(r->at("rId1"), (Relationship{"b.xml", "http://x/second", false}));
  // The type was written with the strict namespace and is stored in its transitional form, so
  // lookups need to know just one spelling.
  EXPECT_EQ(r->at("rId3").type, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");
  // The mode is matched without regard to case; "external" in lower case still counts.
  EXPECT_TRUE(r->at("rId4").external);
  EXPECT_FALSE(r->at("rId5").external);
  // External targets are passed over, so rId0 is not chosen. Of the other two, rId10 wins over
  // rId2, which means that ids are not compared as numbers.
  EXPECT_EQ(internal_target_by_type(*r, kOfficeDocumentRelType), "word/main.xml");
  EXPECT_EQ(internal_target_by_type(*r, "http://x/link"), "local.xml");
  EXPECT_EQ(internal_target_by_type(*r, "http://x/none"), std::nullopt);

  // Many parts have no relationships, so a missing relationship part gives an empty set and not an
  // error.
  auto absent = read_relationships(p, "word/_rels/document.xml.rels");
  ASSERT_TRUE(absent);
  EXPECT_TRUE(absent->empty());
}

TEST(Relationships, FollowsInternalTargets) {
  const std::string body =
      R"(<Relationship Id="img" Type="t" Target="media/image1.png"/>)"
      R"(<Relationship Id="ext" Type="t" Target="https://example.com/a.png" TargetMode="External"/>)"
      R"(<Relationship Id="gone" Type="t" Target="media/none.png"/>)"
      R"(<Relationship Id="bad" Type="t" Target="media/a%2Fb.png"/>)";
  // Of the four targets only image1.png is in the archive. The others fail for different reasons:
  // one lies outside the package, one is missing and one has a name that cannot be resolved.
  const std::string bytes =
      ZipBuilder().add("word/_rels/document.xml.rels", rels(body)).add("word/media/image1.png", "PNG").build();
  Package p = open_package(bytes);
  auto r = read_relationships(p, "word/_rels/document.xml.rels");
  ASSERT_TRUE(r);
  platform::log::CaptureSink sink(platform::log::Level::Warn);
  // The target is resolved against the folder of the source part: media/image1.png seen from
  // word/document.xml becomes word/media/image1.png.
  auto found = related_part(p, *r, "word/document.xml", "img");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->path, "word/media/image1.png");
  EXPECT_EQ((*found)->bytes.view(), "PNG");
  // None of these is an error for the caller, so one bad reference does not stop a document from
  // being read.
  for (std::string_view id : {"ext", "gone", "bad", "unknown"}) {
    auto none = related_part(p, *r, "word/document.xml", id);
    ASSERT_TRUE(none) << id;
    EXPECT_EQ(*none, std::nullopt) << id;
  }
  // Only the missing and the unresolvable target are logged. An external target and an unknown id
  // are passed over in silence, so the list must hold exactly two messages, in the order of the
  // calls.
  EXPECT_EQ(sink.messages(),
            (std::vector<std::string>{
                "relationship target word/media/none.png is missing",
                "skipping unresolvable relationship target media/a%2Fb.png: malformed document: percent-encoded "
                "separator in package reference segment a%2Fb.png"}));
}

}  // namespace
}  // namespace dovrel
