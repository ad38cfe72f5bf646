// The options of the PDF converter, checked before any page is read.
#pragma once

#include <cstdint>
#include <optional>

#include "fw/json.h"
#include "pdf/page_items.h"

namespace qor::pdf {

// How a line ending in a hyphen joins the next line when that one begins in
// lower case: the hyphen removed or kept (without the option, a space joins).
enum class LineHyphens : std::uint8_t { Drop, Keep };

struct PdfConvertOptions {
    // Layout guessing on untagged files; `inferTables` also collects rules.
    bool inferHeadings = true;
    bool inferTables = true;
    bool inferRunning = false;  // running headers and footers removed
    bool includeImages = false;
    bool declarePositional = false;  // a loss saying the structure was guessed
    std::optional<LineHyphens> lineHyphens;
    std::int64_t formOpBudget = kDefaultFormOpBudget;

    bool infersLayout() const noexcept { return inferHeadings || inferTables; }

    // From a record with the optional members `infer` (distinct words of
    // "headings", "tables", "running"), `include` ("images"), `declare`
    // ("positional"), `lineHyphens` ("drop" or "keep") and `formOpBudget` (a
    // safe integer of at least 1). A bad member fails with a plain error:
    // "radoz: bad form op budget", "radoz: bad pdf infer", "radoz: bad pdf
    // declare", "radoz: bad pdf include", "radoz: bad pdf line hyphens".
    static PdfConvertOptions fromJson(const fw::Json& options);
};

}  // namespace qor::pdf
