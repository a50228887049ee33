// A schema and a document, split at the first NUL byte (both decoded
// lossily to UTF-8): the schema is compiled by our validator and the
// document repaired against it. Every input gives a value or a message;
// a value that comes back satisfies the schema. Under a schema of plain
// types, the repair told while reading answers as the repair does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_repair/repair_driver.h"
#include "json_schema/repair_context.h"
#include "json_schema/shaped_repair_tree.h"
#include "json_schema/shaped_repair_scan.h"
#include "platform/json/strict_reader.h"
#include "platform/utf8.h"

namespace {

// Where the repair told while reading, under a schema of plain types,
// answers, it answers what the repair gives (without a deadline: such
// schemas repair in one pass over the value).
void check_shaped_scan(const std::optional<krel::JsonValue>& schema, const std::string& document) {
  if (!krel::repair_output_valid_by_construction(*schema)) return;
  krel::RepairOptions options;
  options.schema = std::make_shared<const krel::JsonValue>(*schema);
  auto start = krel::start_repair(document, options, false);
  using Scan = krel::ShapedRepairScan<krel::ShapedRepairTreeBuilder>;
  if (!start || !Scan::applies(*start, options)) return;
  krel::ShapedRepairTreeBuilder builder;
  const auto scanned = Scan(*start->context, builder).run(start->text);
  if (!scanned) return;
  krel::read_strictly(*start, options);
  const auto outcome = krel::finish_repair(std::move(*start), options);
  if (!outcome) std::abort();
  std::string a, b;
  krel::dumps_value(a, *scanned, false);
  krel::dumps_value(b, outcome->value, false);
  if (a != b) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = bytes.find('\0');
  const std::string schema_text = platform::utf8::decode_lossy(bytes.substr(0, split));
  const std::string document =
      split == std::string_view::npos ? std::string() : platform::utf8::decode_lossy(bytes.substr(split + 1));
  platform::json::StrictJsonReader reader{schema_text};
  auto schema = platform::json::parse_strict_json(reader);
  if (!schema) return 0;
  krel::RepairOptions options;
  options.schema = std::make_shared<const krel::JsonValue>(*schema);
  options.salvage = (data[0] & 1) != 0;
  options.skip_json_loads = (data[0] & 2) != 0;
  options.log_actions = (data[0] & 4) != 0;
  options.deadline_ms = 2000;
  auto outcome = krel::repair_json_text(document, options);
  if (!outcome) {
    if (outcome.error().empty()) std::abort();
    return 0;
  }
  auto context = krel::SchemaRepairContext::create(*schema, false, false, std::nullopt);
  if (!context) std::abort();  // the repair above created the same context
  if (!(*context)->value_is_valid(outcome->value, (*context)->root_schema())) std::abort();
  check_shaped_scan(schema, document);
  return 0;
}
