// The workbook model of an XLSX file: sheets in workbook order with their
// cells as stored (cached values and formulas, no calculation, no number
// formatting), and the sheet features the conversion reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml::xlsx {

// What a cell holds. Texts of shared strings stay in the workbook's list.
enum class CellValue : std::uint8_t {
    None,
    Number,
    Boolean,
    Text,          // Sheet::texts[Cell::index]
    SharedString,  // Workbook::sharedStrings[Cell::index]
    MissingSharedString,  // an index with no shared string: reads as the empty text
};

// The stored type attribute `t`.
enum class CellType : std::uint8_t { N, S, Str, InlineStr, B, E, D, Other };

// Kept small: a sheet may hold millions of cells.
struct Cell {
    double number = 0;            // Number; Boolean: 1 or 0
    std::uint32_t index = 0;      // Text, SharedString: see CellValue
    std::uint32_t formula = 0;    // one-based index into Sheet::formulas; 0: no formula
    std::int32_t style = -1;      // the style index `s`; -1: not written
    CellValue value = CellValue::None;
    CellType type = CellType::N;
    bool filler = false;  // inserted for a skipped column
};

struct Formula {
    std::string text;  // empty for the followers of a shared formula
    std::string type;  // `t`: "shared", "array", ...
    std::string ref;
    std::optional<std::int64_t> sharedIndex;
    std::vector<std::pair<std::string, std::string>> attrs;  // any other attributes
};

struct DrawingEntry {
    std::string anchor;  // "xdr:twoCellAnchor", ...
    std::string kind;    // "chart", "picture", "shape", "connector", "group", "graphicFrame"
    std::string name;
    std::string description;
    std::optional<std::string> chartPart;  // the chart part, when the frame holds a chart
    std::optional<std::string> imagePart;  // the picture's part, when inside the package
};

struct Sheet {
    std::string name;
    std::optional<std::string> state;  // "hidden", "veryHidden"
    std::string partName;
    std::vector<std::vector<Cell>> rows;
    std::vector<std::uint64_t> rowNumbers;  // only when rows are not numbered 1, 2, 3 ...
    std::vector<std::string> texts;         // inline strings, "str" values, error texts
    std::vector<Formula> formulas;
    std::vector<std::string> merges;
    std::vector<std::string> tableParts;
    std::optional<std::string> commentsPart;
    std::size_t commentCount = 0;
    std::vector<DrawingEntry> drawings;
};

struct DefinedName {
    std::string name;
    std::string value;
    std::optional<std::int64_t> scope;
    bool hidden = false;
};

// A sheet of the workbook's list that could not be read: its relationship or
// its part is missing.
struct SkippedSheet {
    std::string name;
    std::string reason;
    std::size_t position;  // how many sheets were read before it
};

struct Workbook {
    std::vector<Sheet> sheets;
    std::vector<SkippedSheet> skippedSheets;
    std::vector<std::string> sharedStrings;
    bool hasStyles = false;
    std::vector<DefinedName> definedNames;
};

struct XlsxModel : core::DocumentModel {
    Workbook workbook;
    std::shared_ptr<const Package> package;
    std::vector<UnmodelledPart> unmodelledParts;  // sorted by name
};

}  // namespace qor::ooxml::xlsx
