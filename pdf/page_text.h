// The page content interpreter: runs a page's content streams (forms
// included) far enough to know where text is drawn, in which font, size and
// marked-content section, and gives the text runs with the page's counts and
// losses. Nothing is rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ir.h"
#include "pdf/content_matrix.h"
#include "pdf/content_stream.h"
#include "pdf/document.h"
#include "pdf/page_items.h"

namespace qor::pdf {

// Forms nested this deep are not run (recursion through distinct forms).
inline constexpr std::size_t kMaxFormDepth = 12;
// Saved graphics states and open marked-content sections kept; deeper ones
// are counted only (memory on streams of millions of q or BMC).
inline constexpr std::size_t kMaxStateStack = 65536;
// A page stream up to this size is parsed once and its operations kept until
// it has parsed whole (a stream that fails gives nothing); a longer one is
// checked first and parsed again as it runs (memory: its operations take many
// times its size).
inline constexpr std::size_t kParsedOnceBytes = 256u << 10;

// What the interpreter knows when an operation is about to run.
struct OperationSnapshot {
    const Matrix& ctm;
    std::optional<std::int64_t> mcid;
    const Object& resources;  // a dictionary, possibly empty
    std::size_t depth;        // forms entered
    std::size_t runCount;     // runs so far
    std::size_t lossCount;    // losses so far
};

class OperationVisitor {
public:
    virtual ~OperationVisitor() = default;
    virtual void visit(const Operation& operation, const OperationSnapshot& snapshot) = 0;
};

struct PageTextOptions {
    std::int64_t formOpBudget = kDefaultFormOpBudget;
    bool cellKerns = false;
    OperationVisitor* visit = nullptr;  // called before each operation
    FontCache* fonts = nullptr;         // decoders shared with other pages; none: read on this page
};

struct PageText {
    std::vector<TextRun> runs;
    PageCounts counts;
    std::vector<core::Loss> losses;  // in content order
};

// Whether a form operation budget is usable: a safe integer of at least 1.
bool isValidFormOpBudget(std::int64_t budget) noexcept;

// The object a reference names, or null when it cannot be read.
Object resolveOrNull(Document& document, const Object& object);

// The runs, counts and losses of one page. Fails only with a ContractError
// for a bad page index ("pdf/document/bad-page-index") or a budget that is
// not a safe integer of at least 1 ("pdf/page-text/bad-form-op-budget").
PageText extractPageText(Document& document, std::size_t pageIndex, const PageTextOptions& options = {});

// The runs as lines of text joined by LF: runs grouped by baseline, fake
// bold duplicates dropped, spaces put where the gaps are.
std::string linesOfRuns(const std::vector<TextRun>& runs);

// The page's text as lines (extractPageText, then linesOfRuns).
std::string pageText(Document& document, std::size_t pageIndex, const PageTextOptions& options = {});

}  // namespace qor::pdf
