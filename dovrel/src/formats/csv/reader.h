#pragma once
// Delimited text files (CSV, TSV, ...) as one table: the encoding and the
// delimiter are guessed, the header row voted.
#include <string>
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

// Never fails: every byte sequence gives a model, with one table when at
// least one record was read and no blocks otherwise.
DocumentModel read_csv(std::string_view data);

// The row of the readers table.
DocResult<DocumentModel> read_csv_entry(std::string_view data);

namespace csv {

// The input as UTF-8: a UTF-16 byte-order mark selects UTF-16, a UTF-8 one
// is dropped, and bytes that are not UTF-8 are windows-1252. `storage`
// holds the text when it is not a view of `data`.
std::string_view decode_text(std::string_view data, std::string& storage);

// The delimiter whose first 20 records most often share one field count
// above 1: ",", ";", TAB, "|" in that order of preference; "," when none.
char guess_delimiter(std::string_view text);

}  // namespace csv
}  // namespace dovrel
