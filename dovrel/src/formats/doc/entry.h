#pragma once
// The Word 97-2003 binary reader (.doc): the compound file's WordDocument,
// table and Data streams into a DocumentModel.
#include <string_view>

#include "dovrel/error.h"
#include "dovrel/model.h"

namespace dovrel {

DocResult<DocumentModel> read_doc(std::string_view data);

namespace doc {

// The streams of one document, already out of the compound file.
struct WordStreams {
  std::string_view word_document;
  std::string_view table;  // empty when neither table stream could be read
  std::string_view data;   // empty when there is no Data stream
};

// read_doc after the container: the FIB checks and everything after them.
DocResult<DocumentModel> read_doc_streams(WordStreams streams);

}  // namespace doc

}  // namespace dovrel
