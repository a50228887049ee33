#pragma once
// Whether marked content tagged /OC is switched off, given the names of
// the groups that count as off. Failures count as visible.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_kolim/object.h"

namespace pdf_kolim {

class PdfDocument;

enum class VisibilityPolicy : std::uint8_t { AnyOn = 0, AllOn = 1, AnyOff = 2, AllOff = 3 };

// The /P policy of a membership dictionary; names compare exactly, and
// any unknown one is AnyOn.
VisibilityPolicy visibility_policy_from_name(std::string_view name);
bool ocg_name_is_off(const Object& name, const std::set<std::string>& hidden);
std::vector<Object> collect_ocg_names(const Object& ocgs, PdfDocument* doc);
bool evaluate_ocmd_policy(const std::vector<Object>& names, VisibilityPolicy policy, const std::set<std::string>& hidden);
// True when visible; nesting past 16 levels counts as visible.
bool evaluate_visibility_expression(const Object& expression, PdfDocument* doc, const std::set<std::string>& hidden,
                                    std::uint8_t depth = 0);
bool is_marked_content_hidden(const Dictionary& properties, PdfDocument* doc, const std::set<std::string>& hidden);

}  // namespace pdf_kolim
