// Running headers and footers: lines near the top or bottom of the page that
// repeat, digits aside, on most pages of a document.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/ir.h"
#include "pdf/page_items.h"

namespace qor::pdf {

using MediaBox = std::optional<std::array<double, 4>>;

// Removes the runs of running lines from the pages (documents of at least 3
// pages) and returns one "text/running-dropped" loss per removed line, its
// detail the line's pattern ("Page # of #"). `boxes` holds each page's media
// box (none: 0 to 792).
std::vector<core::Loss> removeRunningLines(std::vector<PageExtraction>& pages, const std::vector<MediaBox>& boxes);

}  // namespace qor::pdf
