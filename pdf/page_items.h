// What one page draws, in content order: text runs with their place, size,
// font weight and marked-content identifier; straight rules; the places
// where pictures are painted. Counts and losses of the page come with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ir.h"
#include "pdf/document.h"

namespace qor::pdf {

class FontCache;

struct TextRun {
    double x = 0, y = 0;    // where the run starts, in page space
    double fontSize = 0;    // effective size
    double xEnd = 0;        // the pen's x after the run
    std::string text;       // UTF-8
    std::optional<std::int64_t> mcid;
    bool bold = false;
};

// A straight line drawn by a path: x0 <= x1, y0 <= y1.
struct Rule {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Where a picture is painted. Without converted data (pictures not asked
// for, or not convertible) only the place and the description remain.
struct PicturePlace {
    std::optional<std::int64_t> mcid;
    std::optional<std::string> resource;  // the XObject name; none for inline pictures
    std::string detail;
    bool hasData = false;
};

struct PageItem {
    enum class Kind : std::uint8_t { Text, Rule, Picture };
    Kind kind = Kind::Text;
    TextRun text;
    Rule rule;
    PicturePlace picture;
};

struct PageCounts {
    std::size_t operators = 0;
    std::size_t decoded = 0;
    std::size_t undecodable = 0;
};

inline constexpr std::int64_t kDefaultFormOpBudget = 1'000'000;

struct ExtractOptions {
    std::int64_t formOpBudget = kDefaultFormOpBudget;  // operations run inside forms per page
    bool rules = false;      // collect straight rules
    bool images = false;     // convert pictures
    bool cellKerns = false;  // split cell-like TJ arrays into runs
    FontCache* fonts = nullptr;  // decoders shared with the document's other pages
};

struct PageExtraction {
    std::vector<PageItem> items;
    PageCounts counts;
    std::vector<core::Loss> losses;  // in content order
};

// Runs the page's content (forms included) and returns its items. Never
// fails on what the page holds: each problem is a loss.
PageExtraction extractPage(Document& document, std::size_t pageIndex, const ExtractOptions& options = {});

}  // namespace qor::pdf
