#include "odf/ods_reader.h"

#include <map>

#include "odf/odf_errors.h"
#include "odf/odf_names.h"
#include "odf/odf_text.h"

namespace qor::odf {

namespace {

// Pictures, charts and shapes anchored to a cell are drawings on the sheet,
// not the cell's text.
bool isDrawing(const Node& element) { return element.name().starts_with("draw:"); }

SheetCell sheetCell(const Cell& cell, bool& drawing) {
    SheetCell out;
    out.repeated = cell.repeated;
    out.styled = cell.styleName.has_value();
    out.spanned = cell.colSpan > 1 || cell.rowSpan > 1;
    out.covered = cell.covered;
    out.formula = cell.formula.has_value();
    for (const Node* child : cell.contents) drawing |= isDrawing(*child);
    if (out.covered) return out;
    // An empty stored string is no value: a formula's error keeps its text
    // ("#DIV/0!") only there.
    if (cell.value && !cell.value->empty()) {
        out.text = *cell.value;
        return out;
    }
    // Paragraphs run together; text:s and text:tab hold no text node and
    // add nothing.
    for (const Node* child : cell.contents)
        if (!isDrawing(*child)) out.text += fw::xml::textContent(*child);
    return out;
}

// Reads the rows of a table's child: a row, the header rows, or a row group
// (grouped rows are ordinary rows that the application can fold away).
class RowReader {
public:
    explicit RowReader(Sheet& sheet) : sheet_(sheet) {}

    void read(const Node& element, bool header = false, std::size_t depth = 0) {
        if (isNamed(element, "table:table-row")) {
            Row row = parseRow(element);
            SheetRow& out = sheet_.rows.emplace_back();
            out.repeated = row.repeated;
            out.header = header;
            out.cells.reserve(row.cells.size());
            for (const Cell& cell : row.cells) out.cells.push_back(sheetCell(cell, sheet_.shapes));
            return;
        }
        const bool headerRows = isNamed(element, "table:table-header-rows");
        if (!headerRows && !isNamed(element, "table:table-row-group") && !isNamed(element, "table:table-rows")) {
            if (isNamed(element, "table:shapes")) sheet_.shapes = true;
            return;
        }
        if (depth >= kMaxContentDepth)
            throw ParseError("ods: row groups nested deeper than " + std::to_string(kMaxContentDepth) + " levels",
                             "odf/parse-error/depth", fw::Json::Object{{"max", kMaxContentDepth}});
        for (const Node* child : element.children)
            if (child->isElement()) read(*child, header || headerRows, depth + 1);
    }

private:
    Sheet& sheet_;
};

}  // namespace

std::unique_ptr<SpreadsheetDocument> readOds(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
    auto document = std::make_unique<SpreadsheetDocument>();
    document->opened = openPackageAs(bytes, DocumentKind::Spreadsheet, limits);
    OpenedDocument& opened = document->opened;

    // Rows are read as each closes and then freed: a sheet costs its cells'
    // texts, not its XML tree. Tables without rows get their sheet below.
    std::vector<Sheet> streamedSheets;
    std::map<const Node*, std::size_t> sheetOfTable;
    fw::xml::StreamedChildren streamed{
        "table:table", 3, [&](fw::xml::Document&, std::span<Node* const> ancestors, Node& child) {
            if (!isNamed(ancestors[1], "office:body") || !isNamed(ancestors[2], "office:spreadsheet")) return;
            auto [at, added] = sheetOfTable.try_emplace(ancestors[3], streamedSheets.size());
            if (added) streamedSheets.emplace_back();
            RowReader(streamedSheets[at->second]).read(child);
        }};
    streamContent(opened, DocumentKind::Spreadsheet, streamed);

    if (const Node* spreadsheet = childNamed(*opened.body, "office:spreadsheet"))
        for (const Node* table : spreadsheet->children) {
            if (!isNamed(table, "table:table")) continue;
            auto found = sheetOfTable.find(table);
            Sheet& sheet = document->sheets.emplace_back(
                found == sheetOfTable.end() ? Sheet{} : std::move(streamedSheets[found->second]));
            sheet.name = attrOr(*table, "table:name");
        }

    releaseContent(opened);
    return document;
}

}  // namespace qor::odf
