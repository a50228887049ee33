#pragma once
// Three small raw-HTML passes that clean up constructs the parser would
// misread: bogus markup, degenerate comment delimiters and end tags broken
// across lines.
#include <string_view>

#include "text/cow_text.h"

namespace vornet {

// Processing instructions, bogus "<!" declarations and end tags whose name
// does not start with a letter removed; comments, CDATA sections, doctypes
// and the insides of tags are left alone.
CowText strip_bogus_markup(std::string_view text);
// "<!-->" and "<!--->" become "<!---->"; a comment closed by three or more
// dashes gets exactly two.
CowText normalize_comment_delimiters(std::string_view text);
// "</name" followed by white space holding a line break and then '>'
// becomes "</name>".
CowText join_broken_end_tags(std::string_view text);

// Whether the two passes above can change the text, from one read of it:
// when a flag is false, that pass would hand the text back as it is.
struct DelimiterWork {
  bool comments = false;  // normalize_comment_delimiters
  bool end_tags = false;  // join_broken_end_tags
};
DelimiterWork find_delimiter_work(std::string_view text);

}  // namespace vornet
