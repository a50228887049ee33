#include "documents/source.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace krel::documents {
namespace {

TEST(SizeText, BytesThenTenthsOfMiB) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},           {9, "9 bytes"},          {104'857, "104857 bytes"}, {104'858, "0.1 MiB"},
      {33'554'432, "32.0 MiB"}, {536'870'912, "512.0 MiB"}, {41'943'040, "40.0 MiB"},
      // 0.05 MiB past a whole tenth: ties go to the even digit
      {262'144, "0.2 MiB"},    {786'432, "0.8 MiB"},   {1'101'004, "1.0 MiB"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(size_text(n), text) << n;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("krel_source_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& content) {
    auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::filesystem::path dir_;
};

TEST_F(TempDir, ExplicitBudgetIsCheckedBeforeReading) {
  std::string path = write("ten.csv", "0123456789");
  auto ok = open_document_source(PathSource{path}, 10, std::nullopt, Backend::Auto);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->bytes, "0123456789");
  EXPECT_EQ(ok->path_text, path);
  auto refused = open_document_source(PathSource{path}, 9, std::nullopt, Backend::Auto);
  ASSERT_FALSE(refused);
  auto* m = std::get_if<std::string>(&refused.error().value);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->starts_with("the document is 10 bytes and the input ceiling is 9 bytes (an explicit")) << *m;
}

TEST_F(TempDir, DefaultCeilingFollowsTheHeadsFormat) {
  std::string csv = "a,b\n";
  csv.reserve(40u << 20);
  while (csv.size() < (40u << 20)) csv += "1,2\n";
  std::string path = write("big.csv", csv);
  auto refused = open_document_source(PathSource{path}, std::nullopt, std::nullopt, Backend::Auto);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<std::string>(refused.error().value),
            "the document exceeds the 32.0 MiB default read ceiling: pass an explicit max_bytes to raise it");
  // The same bytes named as PDF go to the PDF lane's backstop and are read whole.
  auto as_pdf = open_document_source(PathSource{path}, std::nullopt, "pdf", Backend::Auto);
  ASSERT_TRUE(as_pdf);
  EXPECT_EQ(as_pdf->bytes.size(), csv.size());
  auto raised = open_document_source(PathSource{path}, 64u << 20, std::nullopt, Backend::Auto);
  ASSERT_TRUE(raised);
}

TEST_F(TempDir, SpecialFilesAreRefusedUnopened) {
  auto fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block forever if it were opened.
  auto r = open_document_source(PathSource{fifo}, std::nullopt, std::nullopt, Backend::Auto);
  ASSERT_FALSE(r);
  EXPECT_EQ(std::get<std::string>(r.error().value),
            "path must name a regular file (the document's bytes), not a FIFO: " + fifo);
  auto dev = open_document_source(PathSource{"/dev/zero"}, std::nullopt, std::nullopt, Backend::Auto);
  ASSERT_FALSE(dev);
  EXPECT_EQ(std::get<std::string>(dev.error().value),
            "path must name a regular file (the document's bytes), not a character device: /dev/zero");
}

TEST_F(TempDir, IoErrorsKeepTheirKind) {
  auto missing = open_document_source(PathSource{(dir_ / "nope.pdf").string()}, 5, std::nullopt, Backend::Auto);
  ASSERT_FALSE(missing);
  auto& e = std::get<IoError>(missing.error().value);
  EXPECT_EQ(e.kind, platform::IoKind::NotFound);
  EXPECT_EQ(e.text, "No such file or directory (os error 2)");
  auto dir = open_document_source(PathSource{dir_.string()}, std::nullopt, std::nullopt, Backend::Auto);
  ASSERT_FALSE(dir);
  EXPECT_EQ(std::get<IoError>(dir.error().value).kind, platform::IoKind::IsADirectory);
}

// The buffer never holds more than limit + 1 bytes, whether the file is as
// long as its checked size said or turns out longer (it grew meanwhile).
TEST_F(TempDir, BoundedReadNeverHoldsMoreThanTheLimitPlusOne) {
  std::string content(300'000, 'x');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  std::string path = write("grow.bin", content);
  struct Case {
    std::uint64_t limit, size_hint;
    bool exceeded;
  };
  const Case cases[] = {
      {300'000, 300'000, false},  // exact size known: one reservation
      {300'000, 0, false},        // longer than said: bounded growth
      {299'999, 300'000, true},   {200'000, 100, true}, {1, 0, true}, {10'000'000, 1'000, false},
  };
  for (const Case& c : cases) {
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string buffer;
    auto r = read_handle_bounded(fd, buffer, c.limit, c.size_hint);
    ::close(fd);
    ASSERT_TRUE(r) << c.limit;
    EXPECT_EQ(*r, c.exceeded) << c.limit << " " << c.size_hint;
    const std::size_t expect = c.exceeded ? static_cast<std::size_t>(c.limit) + 1 : content.size();
    ASSERT_EQ(buffer.size(), expect) << c.limit;
    EXPECT_EQ(buffer, content.substr(0, expect));
    EXPECT_LE(buffer.capacity(), std::max<std::size_t>(c.limit + 1, 30)) << c.limit << " " << c.size_hint;
  }
  // With the size known, the file and one byte are all that is reserved.
  int fd = ::open(path.c_str(), O_RDONLY);
  std::string buffer;
  ASSERT_TRUE(read_handle_bounded(fd, buffer, 1'000'000, content.size()));
  ::close(fd);
  EXPECT_EQ(buffer.capacity(), content.size() + 1);
}

TEST(DataSourceRead, BudgetAndCopy) {
  std::string data = "0123456789";
  EXPECT_FALSE(open_document_source(DataSource{data}, 9, std::nullopt, Backend::Auto));
  auto ok = open_document_source(DataSource{data}, 10, std::nullopt, Backend::Auto);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->bytes, data);
  EXPECT_FALSE(ok->path_text);
  // Borrowed, not copied: lanes that only read see the caller's bytes; a
  // lane that keeps them gets its own copy.
  EXPECT_EQ(ok->bytes.view().data(), data.data());
  std::string kept = std::move(ok->bytes).take();
  EXPECT_EQ(kept, data);
  EXPECT_NE(kept.data(), data.data());
}

}  // namespace
}  // namespace krel::documents
