#include "formats/csv/reader.h"

#include <algorithm>
#include <array>
#include <map>

#include "formats/csv/record_parser.h"
#include "model/table_builder.h"
#include "platform/encoding/encoding.h"
#include "platform/encoding/utf16.h"
#include "platform/log.h"
#include "platform/utf8.h"
#include "shared/text_clean.h"

namespace dovrel {
namespace csv {
namespace {

constexpr std::size_t kSampleRecords = 20;
constexpr std::uint64_t kMaxScoredCount = 500;

// Whether any byte needs clean_text: C0/C1 controls, U+00A0, U+00AD,
// U+200B, U+FEFF all start with a byte below 0x20, 0x7F, 0xC2, 0xE2 or 0xEF.
constexpr std::array<bool, 256> kCleaningBytes = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  t[0x7F] = t[0xC2] = t[0xE2] = t[0xEF] = true;
  return t;
}();

bool needs_cleaning(std::string_view field) {
  bool any = false;  // no early exit: fields are short, the branch costs more
  for (const char ch : field) any |= kCleaningBytes[static_cast<unsigned char>(ch)];
  return any;
}

}  // namespace

std::string_view field_text(std::string_view field, std::string& storage) {
  if (!needs_cleaning(field)) return field;
  storage = clean_text(field);
  return storage;
}

std::vector<Block> field_cell(std::string text) {
  std::vector<Inline> inlines;
  inlines.reserve(1);
  inlines.emplace_back(Text{std::move(text)});
  std::vector<Block> blocks;
  blocks.reserve(1);
  blocks.emplace_back(Paragraph{std::move(inlines)});
  return blocks;
}

std::string_view decode_text(std::string_view data, std::string& storage) {
  using platform::encoding::Utf16ByteOrder;
  for (;;) {
    if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE') {
      storage = platform::encoding::decode_utf16_replace(data.substr(2), Utf16ByteOrder::little);
      return storage;
    }
    if (data.size() >= 2 && data[0] == '\xFE' && data[1] == '\xFF') {
      storage = platform::encoding::decode_utf16_replace(data.substr(2), Utf16ByteOrder::big);
      return storage;
    }
    if (data.starts_with("\xEF\xBB\xBF")) {
      // What follows the mark may itself open with another mark.
      data.remove_prefix(3);
      continue;
    }
    break;
  }
  if (platform::utf8::is_valid(data)) return data;
  storage = platform::encoding::decode_to_utf8(platform::encoding::Encoding::Windows1252, data);
  return storage;
}

char guess_delimiter(std::string_view text) {
  static constexpr char kCandidates[] = {',', ';', '\t', '|'};
  char best = ',';
  std::uint64_t best_score = 0;
  for (const char delimiter : kCandidates) {
    RecordParser parser(text, delimiter);
    std::map<std::size_t, std::uint64_t> tally;
    for (std::size_t i = 0; i < kSampleRecords && parser.next(); ++i) ++tally[parser.field_count()];
    if (tally.empty()) continue;
    std::size_t modal = 0;
    std::uint64_t occurrences = 0;
    // Ascending counts: ">=" lets the larger count win a tie.
    for (const auto& [count, seen] : tally)
      if (seen >= occurrences) modal = count, occurrences = seen;
    if (modal <= 1) continue;
    const std::uint64_t score = occurrences * 1000 + std::min<std::uint64_t>(modal, kMaxScoredCount);
    if (score > best_score) best_score = score, best = delimiter;
  }
  return best;
}

}  // namespace csv

DocumentModel read_csv(std::string_view data) {
  std::string storage;
  const std::string_view text = csv::decode_text(data, storage);
  const char delimiter = csv::guess_delimiter(text);

  // Records go straight into the builder: no copy of the table besides the
  // model's own.
  TableBuilder builder(false);
  csv::RecordParser parser(text, delimiter);
  std::string cleaned;
  bool any = false;
  while (parser.next()) {
    // The decoded text is valid UTF-8, so every record reads; the warning
    // "skipping unreadable csv record: {}" has no cause to fire here.
    any = true;
    const std::size_t fields = parser.field_count();
    builder.start_row(fields);
    for (std::size_t i = 0; i < fields; ++i)
      (void)builder.push_cell(csv::field_cell(std::string(csv::field_text(parser.field(i), cleaned))));
  }
  storage = std::string();
  DocumentModel model;
  if (!any) return model;
  Table table = std::move(builder).finish();
  if (table.rows.empty()) return model;
  table.header_rows = header_row_count(table, 0);
  model.blocks.emplace_back(std::move(table));
  return model;
}

DocResult<DocumentModel> read_csv_entry(std::string_view data) { return read_csv(data); }

}  // namespace dovrel
