#pragma once
// Bounds on untrusted input that the object layer enforces.
#include <cstddef>
#include <cstdint>

namespace pdf_kolim::limits {

// Deepest nesting of arrays and dictionaries the parser accepts; deeper
// input fails with a parse error naming this figure.
inline constexpr std::uint32_t kMaxObjectNesting = 100;

// Bytes of remaining input quoted in a parse failure's printed form.
inline constexpr std::size_t kParseFailureInputQuote = 64;

// Records a thread keeps before it only counts what it drops.
inline constexpr std::size_t kThreadWarningCap = 1000;

// Budget of one document's object cache, in estimated bytes.
inline constexpr std::uint64_t kObjectCacheBytes = 67'108'864;

// Cross-reference reading.
// Entries one classic subsection header may announce.
inline constexpr std::uint32_t kMaxXrefSubsectionCount = 1'000'000;
// Text of one classic section read before giving up on finding its end.
inline constexpr std::uint64_t kMaxXrefSectionBytes = 32ull * 1024 * 1024;
// Records one cross-reference stream may declare: the highest object number
// a PDF file may use.
inline constexpr std::uint64_t kMaxXrefStreamEntries = 8'388'607;
// Header search window at the start of a file.
inline constexpr std::size_t kHeaderSearchBytes = 8192;

// Object loading.
// Nested object reads one thread may have in progress.
inline constexpr std::uint32_t kMaxObjectLoadDepth = 100;
// Body bytes of one uncompressed object read before it is cut.
inline constexpr std::uint64_t kMaxObjectBodyBytes = 104'857'600;
// Lines an object header may span, and the bytes of them examined.
inline constexpr std::size_t kObjectHeaderLines = 5;
inline constexpr std::size_t kObjectHeaderWindowBytes = 4096;
// Object streams: declared objects and header size.
inline constexpr std::uint64_t kMaxObjStmObjects = 1'000'000;
inline constexpr std::uint64_t kMaxObjStmFirst = 10'000'000;
// Bytes the object-stream sweep of one document may inflate in total.
inline constexpr std::uint64_t kObjStmSweepInflateBudget = 1ull << 30;
// Page trees: nesting of /Pages nodes walked.
inline constexpr std::uint32_t kMaxPageTreeDepth = 50;
// Pages enumerated one by one when /Count says 0.
inline constexpr std::uint64_t kMaxEnumeratedPages = 1'000'000;
// Bytes of one damaged object read when the page scan recovers the entries
// before the damage.
inline constexpr std::size_t kSalvageObjectBytes = 1'048'576;
// Candidates of the catalog scan when /Root is missing.
inline constexpr std::size_t kCatalogScanCandidates = 4096;

// Document helpers.
// Levels below the root a name-tree search descends.
inline constexpr std::uint32_t kMaxNameTreeDepth = 32;
// Outline levels read below the top level; deeper items are left out.
inline constexpr std::uint32_t kMaxOutlineDepth = 256;
// Hops through references and named destinations while one outline
// destination is resolved.
inline constexpr std::uint32_t kMaxOutlineDestHops = 32;
// Candidate tokens tried while spelling one word from a token bag.
inline constexpr std::uint32_t kMaxComposeTries = 100'000;

// Reading order.
// Cells of one XY-cut projection profile (one cell per unit of the page);
// a region stretched further, as a degenerate matrix can make it, is not
// cut along that axis.
inline constexpr std::uint64_t MAX_PROJECTION_SIZE = 100'000;
// Projection cells one XY-cut ordering of a page may fill in total (profile
// cells plus the cells the spans are added to); past it the regions left
// are read as single blocks.
inline constexpr std::uint64_t kXYCutProjectionCellBudget = 50'000'000;

// Structure tree.
// Levels of structure elements kept; deeper elements are left out with
// their subtrees, which bounds the recursion of the parse and the walks.
inline constexpr std::uint32_t kMaxStructTreeDepth = 256;
// Elements the document's own readers let one parse enter.
inline constexpr std::uint64_t kStructTreeElementBudget = 1'000'000;
// Beads kept per article thread, and bead loads per document over all
// threads (a /Threads array may name one chain many times).
inline constexpr std::size_t kMaxArticleThreadBeads = 4096;
inline constexpr std::uint64_t kMaxArticleBeadLoads = 65'536;

// Deep resolution of an object: levels followed at most (callers resolve
// one or two), and references loaded per call; past the budget references
// stay as they are, so a small object naming itself many times cannot grow
// the copy without bound.
inline constexpr std::uint32_t kMaxResolveDeepDepth = 32;
inline constexpr std::uint64_t kResolveDeepReferenceBudget = 100'000;

// Table detection.
// Paths the rule and region methods take on one page; past it they give no
// table (the text methods still run).
inline constexpr std::uint64_t kMaxTablePrimitivePaths = 5'000;
// Ruling crossings (and lattice cells) one ruled-table search builds; past
// it the page gives no ruled table.
inline constexpr std::uint64_t kMaxRulingCrossings = 100'000;

// Bytes an image's samples, palette expansion or decoded pixels may take.
inline constexpr std::uint64_t kMaxImageBufferBytes = 268'435'456;

// Columns a Markdown table row's colspans may reach (more only when the row
// has more cells): a hostile colspan is clipped instead of writing
// billions of "|".
inline constexpr std::uint64_t kMaxMarkdownTableColumns = 1024;

}  // namespace pdf_kolim::limits
