/*
 * Assembles the streams of a Word 97 document as byte strings. The text calls append to the main
 * stream at once and note a piece, while runs, table parts and counts wait until layout. Layout
 * works on copies of that state, adds the stored parts and writes each one's offset and size back
 * into the FIB, so a builder can be read repeatedly and still take more text. Building wraps the
 * resulting streams in a compound file.
 */
#include "doc/doc_builder.h"

#include "builders/cfb_builder.h"
#include "platform/utf8.h"

namespace dovrel::testing {

// Little-endian; the string grows with zeros when the field reaches past its end, and u16le and
// u32le rely on that to write into an empty string.
void put_u16(std::string& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2, '\0');
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put_u32(std::string& b, std::size_t at, std::uint32_t v) {
  put_u16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  put_u16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::string u16le(std::uint16_t v) {
  std::string s;
  put_u16(s, 0, v);
  return s;
}
std::string u32le(std::uint32_t v) {
  std::string s;
  put_u32(s, 0, v);
  return s;
}
std::string utf16le(std::string_view utf8) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = platform::utf8::next_code_point(utf8, pos);
    // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits
    // 0x200 give 0xDE00.
    if (c >= 0x10000) {
      out += u16le(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out += u16le(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out += u16le(static_cast<std::uint16_t>(c));
    }
  }
  return out;
}

namespace {

// A 512-byte page fills from both ends: run boundaries and then entries from the front, property
// blobs from the back, the run count in the last byte. Only the starts and the final end are
// stored, so runs must adjoin, and they must be few and small enough that the two ends do not
// meet.
std::string fkp(const std::vector<FkpRun>& runs, bool para) {
  std::string page(512, '\0');
  const std::size_t crun = runs.size();
  for (std::size_t j = 0; j < crun; ++j) put_u32(page, 4 * j, runs[j].start);
  if (crun) put_u32(page, 4 * crun, runs.back().end);
  const std::size_t entry_size = para ? 13 : 1;
  std::size_t free_end = 511;
  for (std::size_t j = 0; j < crun; ++j) {
    const FkpRun& r = runs[j];
    if (r.no_properties) continue;
    std::string blob;
    if (para) {
      std::string data = u16le(r.istd) + r.grpprl;
      // A single count byte n covers 2n - 1 bytes, so 5 bytes of data get 3. Even data takes a 0
      // and then half its size: a bare istd gets 0, 1.
      if (data.size() % 2 == 1) {
        blob.push_back(static_cast<char>((data.size() + 1) / 2));
      } else {
        blob.push_back('\0');
        blob.push_back(static_cast<char>(data.size() / 2));
      }
      blob += data;
    } else {
      blob.push_back(static_cast<char>(r.grpprl.size()));
      blob += r.grpprl;
    }
    // Entries hold the offset halved, so blobs must start at even offsets. A 6-byte blob in a new
    // page goes to 511 - 6 = 505, rounded down to 504, and its entry is 252.
    std::size_t at = (free_end - blob.size()) & ~std::size_t{1};
    page.replace(at, blob.size(), blob);
    free_end = at;
    page[4 * (crun + 1) + j * entry_size] = static_cast<char>(at / 2);
  }
  page[511] = static_cast<char>(crun);
  return page;
}

}  // namespace

std::string char_fkp(const std::vector<FkpRun>& runs) { return fkp(runs, false); }
std::string para_fkp(const std::vector<FkpRun>& runs) { return fkp(runs, true); }

std::string style_sheet(const std::vector<StdSpec>& styles, std::uint16_t base_size) {
  std::string out = u16le(6) + u16le(static_cast<std::uint16_t>(styles.size())) + u16le(base_size) + u16le(0);
  const std::size_t base = base_size >= 11 ? base_size : 10;
  for (const StdSpec& s : styles) {
    // A zero size keeps the slot, so later styles keep their index.
    if (s.empty) {
      out += u16le(0);
      continue;
    }
    std::string std_bytes(base, '\0');
    put_u16(std_bytes, 0, s.sti);
    // The kind takes the low four bits and the base style the upper twelve: 1 with base 0x0FFF
    // gives 0xFFF1.
    put_u16(std_bytes, 2, static_cast<std::uint16_t>(s.sgc | (s.istd_base << 4)));
    const bool para = s.sgc == 1;
    put_u16(std_bytes, 4, static_cast<std::uint16_t>(para ? 2 : 1));
    const std::string name16 = utf16le(s.name);
    std_bytes += u16le(static_cast<std::uint16_t>(name16.size() / 2)) + name16 + u16le(0);
    auto upx = [&](const std::string& bytes) {
      // Each block starts at an even offset in its record; the padding byte is counted in no
      // block's size.
      if (std_bytes.size() % 2) std_bytes.push_back('\0');
      std_bytes += u16le(static_cast<std::uint16_t>(bytes.size())) + bytes;
    };
    if (para) {
      upx(u16le(0) + s.papx_sprms);
      upx(s.chpx);
    } else {
      upx(s.chpx);
    }
    out += u16le(static_cast<std::uint16_t>(std_bytes.size())) + std_bytes;
  }
  return out;
}

std::string lvl(const LvlSpec& spec) {
  std::string out(28, '\0');
  put_u32(out, 0, spec.start);
  out[4] = static_cast<char>(spec.nfc);
  out[5] = static_cast<char>(spec.flags);
  for (std::size_t i = 0; i < spec.nums.size() && i < 9; ++i) out[6 + i] = static_cast<char>(spec.nums[i]);
  out[26] = static_cast<char>(spec.restart_limit);
  out += u16le(static_cast<std::uint16_t>(spec.text.size()));
  for (char16_t u : spec.text) out += u16le(u);
  return out;
}

// The 1024 zeroed bytes hold the FIB, so the first piece begins at file offset 1024.
DocBuilder::DocBuilder() : word_(1024, '\0') {
  put_u16(word_, 0, 0xA5EC);
  put_u16(word_, 6, 0x0409);
}

DocBuilder& DocBuilder::language(std::uint16_t lid) {
  put_u16(word_, 6, lid);
  return *this;
}
DocBuilder& DocBuilder::flags(std::uint16_t flags) {
  put_u16(word_, 10, flags);
  return *this;
}

// Positions count bytes, so a double-byte character takes two.
std::uint32_t DocBuilder::text8(std::string_view bytes, std::uint16_t prm) {
  const auto fc = static_cast<std::uint32_t>(word_.size());
  word_ += bytes;
  pieces_.push_back({cp_, cp_ + static_cast<std::uint32_t>(bytes.size()), fc, true, prm});
  cp_ += static_cast<std::uint32_t>(bytes.size());
  return fc;
}

std::uint32_t DocBuilder::text16(std::string_view utf8, std::uint16_t prm) { return units16(utf16le(utf8), prm); }

std::uint32_t DocBuilder::units16(std::string_view bytes, std::uint16_t prm) {
  if (word_.size() % 2) word_.push_back('\0');
  const auto fc = static_cast<std::uint32_t>(word_.size());
  word_ += bytes;
  const auto units = static_cast<std::uint32_t>(bytes.size() / 2);
  pieces_.push_back({cp_, cp_ + units, fc, false, prm});
  cp_ += units;
  return fc;
}

DocBuilder& DocBuilder::prc(std::string grpprl) {
  prcs_.push_back(std::move(grpprl));
  return *this;
}
DocBuilder& DocBuilder::count(int index, std::uint32_t value) {
  counts_[index] = value;
  return *this;
}
DocBuilder& DocBuilder::char_runs(std::vector<FkpRun> runs) {
  char_runs_ = std::move(runs);
  return *this;
}
DocBuilder& DocBuilder::para_runs(std::vector<FkpRun> runs) {
  para_runs_ = std::move(runs);
  return *this;
}
DocBuilder& DocBuilder::styles(std::string stsh) { return table_part(162, std::move(stsh)); }
DocBuilder& DocBuilder::table_part(std::uint32_t fib_offset, std::string bytes, std::uint32_t lcb) {
  parts_.push_back({fib_offset, std::move(bytes), lcb});
  return *this;
}
DocBuilder& DocBuilder::data(std::string bytes) {
  data_ = std::move(bytes);
  return *this;
}
DocBuilder& DocBuilder::no_clx() {
  clx_ = false;
  return *this;
}

// Prc records come first, then the piece table: one more position than pieces, then 8 bytes per
// piece, so one piece makes 16 bytes. With no pieces a lone 0 position remains.
std::string DocBuilder::clx() const {
  std::string out;
  for (const auto& g : prcs_) out += '\x01' + u16le(static_cast<std::uint16_t>(g.size())) + g;
  std::string plc;
  for (const auto& p : pieces_) plc += u32le(p.cp_start);
  plc += u32le(pieces_.empty() ? 0 : pieces_.back().cp_end);
  for (const auto& p : pieces_) {
    // 8-bit pieces store twice their offset with bit 30 set: 1024 becomes 0x40000800.
    const std::uint32_t fc = p.compressed ? ((p.fc << 1) | 0x40000000u) : p.fc;
    plc += u16le(0) + u32le(fc) + u16le(p.prm);
  }
  return out + '\x02' + u32le(static_cast<std::uint32_t>(plc.size())) + plc;
}

// Later placements win where two share a FIB offset, so a custom piece table at 418 needs
// no_clx().
std::pair<std::string, std::string> DocBuilder::layout() const {
  std::string word = word_;
  std::string table(16, '\0');
  auto place = [&](std::uint32_t fib_offset, const std::string& bytes, std::uint32_t lcb) {
    put_u32(word, fib_offset, static_cast<std::uint32_t>(table.size()));
    put_u32(word, fib_offset + 4, lcb);
    table += bytes;
  };
  for (const Part& p : parts_) place(p.fib_offset, p.bytes, p.lcb ? p.lcb : static_cast<std::uint32_t>(p.bytes.size()));
  auto bin_table = [&](std::uint32_t fib_offset, const std::vector<FkpRun>& runs, bool para) {
    if (runs.empty()) return;
    while (word.size() % 512) word.push_back('\0');
    // Pages are addressed by number, hence the padding: 1030 bytes grow to 1536 and the page is
    // number 3.
    const auto pn = static_cast<std::uint32_t>(word.size() / 512);
    word += para ? para_fkp(runs) : char_fkp(runs);
    place(fib_offset, u32le(runs.front().start) + u32le(runs.back().end) + u32le(pn), 12);
  };
  bin_table(250, char_runs_, false);
  bin_table(258, para_runs_, true);
  if (clx_) {
    const std::string c = clx();
    place(418, c, static_cast<std::uint32_t>(c.size()));
  }
  put_u32(word, 76, counts_[0].value_or(cp_));
  for (int i = 1; i < 6; ++i) put_u32(word, 76 + 4 * static_cast<std::size_t>(i), counts_[i].value_or(0));
  return {std::move(word), std::move(table)};
}

std::string DocBuilder::build() const {
  auto [word, table] = layout();
  CfbBuilder cfb;
  // Byte 11 is the high half of the flags at 10, so flags(0x0200) selects 1Table.
  const bool one = (static_cast<std::uint8_t>(word[11]) & 0x02) != 0;
  cfb.stream("WordDocument", std::move(word));
  cfb.stream(one ? "1Table" : "0Table", std::move(table));
  if (!data_.empty()) cfb.stream("Data", data_);
  return cfb.build().bytes;
}

}  // namespace dovrel::testing
