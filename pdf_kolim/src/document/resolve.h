#pragma once
// Object loading internals shared by resolution, object streams, the
// page tree and their tests.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf_kolim/document.h"
#include "pdf_kolim/filters.h"

namespace pdf_kolim::document_detail {

inline constexpr std::string_view kDocumentTarget = "pdf_kolim::document";

// Nested object reads in progress on the calling thread, for every
// document it touches.
struct ObjectLoadGuard {
  std::uint32_t depth = 0;
  // One node per read in progress: from the thread's small-block cache.
  std::unordered_set<ObjectRef, ObjectRefHash, std::equal_to<ObjectRef>, platform::small_blocks::Allocator<ObjectRef>>
      loading;
};
ObjectLoadGuard& object_load_guard();

// Up to `limit` object numbers of the table, in its iteration order.
std::vector<std::uint32_t> collect_first_keys(const XrefTable& table, std::size_t limit);

// Replaces every string inside `object` by its decryption; a string that
// fails to decrypt keeps its stored bytes.
void decrypt_object_strings(const SecurityHandler& handler, Object& object, std::uint32_t number,
                            std::uint16_t generation);

// The parse error of a header whose generation does not parse.
PdfError make_generation_error(std::uint64_t offset, const std::vector<std::string_view>& tokens);

// ---- Object streams ------------------------------------------------------
using ObjectStreamMap = std::map<std::uint32_t, Object>;

// `decoded_bytes`, when given, receives the length of the decoded data.
PdfResult<ObjectStreamMap> parse_object_stream(const Object& stream, const StreamDecryptor* decryptor,
                                               std::uint32_t number, std::uint16_t generation,
                                               std::uint64_t* decoded_bytes = nullptr);
PdfResult<std::vector<std::pair<std::uint32_t, std::uint64_t>>> parse_offset_pairs(std::string_view header,
                                                                                   std::uint64_t count);
// An optional sign and one or more digits at the start: (token, rest).
std::optional<std::pair<std::string_view, std::string_view>> integer_token(std::string_view bytes);
// The object-stream sweep with the given budget of inflated bytes.
void sweep_object_streams(PdfDocument& doc, std::uint64_t inflate_budget);
// "/Type", white space, "/ObjStm" somewhere in the window.
bool contains_objstm_type(std::string_view window);

// ---- Catalog and pages -----------------------------------------------------
// The smallest `limit` in-use object numbers, ascending.
std::vector<std::uint32_t> lowest_in_use_object_numbers(const XrefTable& table, std::size_t limit);

using InheritedAttributes = Dictionary;
using VisitedNodes = std::unordered_set<ObjectRef, ObjectRefHash>;

// Pages below `node` into the page cache, numbered from `counter`.
PdfResult<void> collect_pages_recursive(PdfDocument& doc, ObjectRef node, std::uint64_t& counter,
                                        InheritedAttributes& inherited, VisitedNodes& visited, std::uint32_t depth);
// Page `index` below `node` (depth first, counting leaves from `counter`),
// with the attributes it inherits; /Count skips whole subtrees. Nodes past
// limits::kMaxPageTreeDepth levels yield RecursionLimitExceeded.
PdfResult<Object> find_page_in_tree(PdfDocument& doc, ObjectRef node, std::uint64_t index, std::uint64_t& counter,
                                    InheritedAttributes& inherited, VisitedNodes& visited);
PdfResult<Object> find_page_candidates_by_scan(PdfDocument& doc, std::uint64_t index);
// Pages below `node`; never fails.
std::uint64_t scan_page_tree(PdfDocument& doc, ObjectRef node, std::uint32_t depth, VisitedNodes& visited);
PdfResult<std::uint64_t> count_pages_by_scan(PdfDocument& doc);
// The /Type /Page objects of the file (damaged ones read as far as they
// go); scanned once per document.
std::uint64_t count_page_objects(PdfDocument& doc);
// A form field's value through its /Parent chain.
std::optional<std::string> inherited_field_value(PdfDocument& doc, const Object& field);

}  // namespace pdf_kolim::document_detail
