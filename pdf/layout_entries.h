// Layout inference of one text chunk of an untagged page: its tables (ruled
// and unruled) and its texts, each text marked with a heading size when it
// stands out from the body size, or as a bold heading. Captions, data lines
// and tables of contents are kept from passing for headings or tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf/layout_cells.h"
#include "pdf/pdf_convert_options.h"

namespace qor::pdf {

struct LayoutEntry {
    bool table = false;
    CellRows rows;      // a table's
    std::string text;   // a text's
    double size = 0;    // a heading size, rounded to a half; 0 for none
    bool bold = false;  // a bold heading
};

// The size, rounded to a half, of most characters of the pages' runs; 0
// when no run has a size and text.
double bodySizeOf(const std::vector<PageExtraction>& pages);

// Texts that begin "Figure 3", "Table 1", ...
bool isCaption(std::string_view text);
// Texts that read as data rather than as a title: mostly digits, a label
// and a value, amounts, addresses.
bool looksLikeData(std::string_view text);

// The entries of a chunk's runs in content order. `bodySize` 0 finds no
// heading; tables only with `options.inferTables`.
std::vector<LayoutEntry> chunkEntries(const RunRefs& runs, const std::vector<Rule>& rules, double bodySize,
                                      const PdfConvertOptions& options);

}  // namespace qor::pdf
