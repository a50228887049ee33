#pragma once
// Delimited text files (CSV, TSV, ...) as one table: the encoding and the
// delimiter are guessed, the header row voted.
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

// Never fails: every byte sequence gives a model, with one table when at
// least one record was read and no blocks otherwise.
DocumentModel read_csv(std::string_view data);

// The row of the readers table.
DocResult<DocumentModel> read_csv_entry(std::string_view data);

// The Markdown of read_csv's model, written without building it: the
// cells go straight into one text buffer, so memory stays a small multiple
// of the input however many cells there are.
std::string csv_to_markdown(std::string_view data);
DocResult<std::string> csv_to_markdown_entry(std::string_view data);

namespace csv {

// The input as UTF-8: a UTF-16 byte-order mark selects UTF-16, a UTF-8 one
// is dropped, and bytes that are not UTF-8 are windows-1252. `storage`
// holds the text when it is not a view of `data`.
std::string_view decode_text(std::string_view data, std::string& storage);

// The delimiter whose first 20 records most often share one field count
// above 1: ",", ";", TAB, "|" in that order of preference; "," when none.
char guess_delimiter(std::string_view text);

// A field's text as its cell holds it: control and invisible characters
// cleaned (into `storage` when there are any).
std::string_view field_text(std::string_view field, std::string& storage);
// The blocks of a field's cell: one paragraph of one plain run.
std::vector<Block> field_cell(std::string text);

}  // namespace csv
}  // namespace dovrel
