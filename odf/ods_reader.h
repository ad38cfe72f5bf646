// The OpenDocument spreadsheet reader: a package opened as a spreadsheet and
// its sheets read row by row as content.xml streams past. Each cell keeps
// its text (the stored value, else the text inside it) and what the
// conversion reports of it, so neither the content tree nor its bytes stay.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/formats.h"
#include "odf/odf_package.h"

namespace qor::odf {

struct SheetCell {
    // The stored value as written (office:value, office:date-value, ...;
    // a formula's cached result), else every text node inside the cell run
    // together, drawings anchored to the cell left out; "" for a covered
    // cell.
    std::string text;
    std::uint64_t repeated = 1;  // table:number-columns-repeated, as written
    bool styled = false;         // has table:style-name
    bool spanned = false;        // spans more than one column or row
    bool covered = false;        // table:covered-table-cell
    bool formula = false;        // has table:formula
};

struct SheetRow {
    std::vector<SheetCell> cells;
    std::uint64_t repeated = 1;  // table:number-rows-repeated, as written
    bool header = false;         // inside table:table-header-rows
};

struct Sheet {
    std::string name;  // table:name, "" when absent
    std::vector<SheetRow> rows;
    bool shapes = false;  // has table:shapes or drawings anchored to cells (charts, pictures)
};

struct SpreadsheetDocument : core::DocumentModel {
    OpenedDocument opened;  // package and side parts; content.xml is let go once read
    std::vector<Sheet> sheets;
};

// Fails as openDocument does ("ods: unexpected mimetype ..." for another
// kind of document), and with ParseError "odf/parse-error/depth" for row
// groups nested deeper than kMaxContentDepth.
std::unique_ptr<SpreadsheetDocument> readOds(std::span<const std::uint8_t> bytes, const PackageLimits& limits = {});

}  // namespace qor::odf
