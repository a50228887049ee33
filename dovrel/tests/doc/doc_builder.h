#pragma once
// Word 97 documents for tests: a FIB with the fields the reader uses, a
// piece table, formatting pages, a style sheet, list tables and notes,
// wrapped in a compound file. Each part can also be had alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovrel::testing {

void put_u16(std::string& b, std::size_t at, std::uint16_t v);
void put_u32(std::string& b, std::size_t at, std::uint32_t v);
std::string u16le(std::uint16_t v);
std::string u32le(std::uint32_t v);
// UTF-16LE bytes of a UTF-8 text (BMP only).
std::string utf16le(std::string_view utf8);

// A character FKP page with the runs' boundaries and grpprls.
struct FkpRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string grpprl;            // character sprms, or paragraph sprms
  std::uint16_t istd = 0;        // paragraph runs
  bool no_properties = false;
};
std::string char_fkp(const std::vector<FkpRun>& runs);
std::string para_fkp(const std::vector<FkpRun>& runs);

// One STD of a style sheet.
struct StdSpec {
  std::uint16_t sti = 0x0FFE;
  std::uint8_t sgc = 1;  // 1 paragraph, 2 character
  std::uint16_t istd_base = 0x0FFF;
  std::string name;
  std::string papx_sprms;  // after the 2-byte istd
  std::string chpx;
  bool empty = false;
};
std::string style_sheet(const std::vector<StdSpec>& styles, std::uint16_t base_size = 10);

// One LVL record.
struct LvlSpec {
  std::uint32_t start = 1;
  std::uint8_t nfc = 0;
  std::uint8_t flags = 0;
  std::vector<std::uint8_t> nums;  // rgbxchNums
  std::u16string text;
  std::uint8_t restart_limit = 0;
};
std::string lvl(const LvlSpec& spec);

class DocBuilder {
 public:
  DocBuilder();
  DocBuilder& language(std::uint16_t lid);
  DocBuilder& flags(std::uint16_t flags);
  // An 8-bit piece (bytes in the code page) or a UTF-16 piece (from UTF-8);
  // returns the piece's file offset. `prm` is the piece's Prm.
  std::uint32_t text8(std::string_view bytes, std::uint16_t prm = 0);
  std::uint32_t text16(std::string_view utf8, std::uint16_t prm = 0);
  // A UTF-16 piece of the code units as given (lone surrogates included).
  std::uint32_t units16(std::string_view utf16le_bytes, std::uint16_t prm = 0);
  // A Prc record before the piece table.
  DocBuilder& prc(std::string grpprl);
  // Counts at FIB offset 76 + 4 * index; by default ccpText is the text.
  DocBuilder& count(int index, std::uint32_t value);
  DocBuilder& char_runs(std::vector<FkpRun> runs);
  DocBuilder& para_runs(std::vector<FkpRun> runs);
  DocBuilder& styles(std::string stsh);
  // Any table-stream structure named by an fc/lcb pair at `fib_offset`;
  // `lcb` 0 stands for the size of the bytes.
  DocBuilder& table_part(std::uint32_t fib_offset, std::string bytes, std::uint32_t lcb = 0);
  DocBuilder& data(std::string bytes);
  DocBuilder& no_clx();

  std::string word_document() const { return layout().first; }
  std::string table_stream() const { return layout().second; }
  std::string clx() const;
  const std::string& data_stream() const { return data_; }
  // The whole compound file.
  std::string build() const;

 private:
  struct Piece {
    std::uint32_t cp_start, cp_end, fc;
    bool compressed;
    std::uint16_t prm;
  };
  std::string word_;
  std::vector<Piece> pieces_;
  std::vector<std::string> prcs_;
  struct Part {
    std::uint32_t fib_offset;
    std::string bytes;
    std::uint32_t lcb;  // 0: the bytes' size
  };
  std::pair<std::string, std::string> layout() const;
  std::vector<Part> parts_;
  std::vector<FkpRun> char_runs_, para_runs_;
  std::string data_;
  std::uint32_t cp_ = 0;
  std::optional<std::uint32_t> counts_[6];
  bool clx_ = true;
};

}  // namespace dovrel::testing
