#include "ooxml/xlsx_sheet.h"

#include <algorithm>

#include "fw/short_text.h"
#include "fw/xml.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/xlsx_rows.h"
#include "ooxml/xlsx_sheet_data.h"

namespace qor::ooxml::xlsx {

namespace {

using fw::Json;
using fw::xml::Node;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct TagCounts {
    std::uint64_t rows = 0;
    std::uint64_t cells = 0;
    std::uint64_t formulas = 0;
};

// Occurrences of "<" + the row, the cell and the formula name, each followed
// by white space, ">" or "/", in one pass over the raw text.
TagCounts countTags(std::string_view text, const SheetNames& names) {
    const std::string_view row = names.row, cell = names.c, formula = names.f;
    TagCounts counts;
    auto follows = [&](std::size_t at, std::string_view name) {
        const std::size_t after = at + 1 + name.size();
        return after < text.size() && fw::sameShort(text.substr(at + 1, name.size()), name) &&
               (isSpace(text[after]) || text[after] == '>' || text[after] == '/');
    };
    // The first letter checked in place: most tags are of other names.
    const char* const end = text.data() + text.size();
    for (const char* lt = fw::findNear(text.data(), end, '<'); end - lt > 1; lt = fw::findNear(lt + 1, end, '<')) {
        const std::size_t at = static_cast<std::size_t>(lt - text.data());
        const char first = lt[1];
        if (first == cell.front() && follows(at, cell)) ++counts.cells;
        else if (first == row.front() && follows(at, row)) ++counts.rows;
        else if (first == formula.front() && follows(at, formula)) ++counts.formulas;
    }
    return counts;
}

void clearRows(Sheet& sheet) {
    sheet.rows.clear();
    sheet.rowNumbers.clear();
    sheet.texts.clear();
    sheet.formulas.clear();
}

// The rows scanned straight from the text when the part allows; otherwise
// (or when a limit is met on the way, which the full parse reports in its
// place) the sheet is left without rows.
std::optional<ScannedSheetData> scanRows(std::string_view text, const SheetNames& names, const std::string& partName,
                                         const SheetLimits& limits, const std::vector<std::string>& sharedStrings,
                                         Sheet& sheet) {
    std::optional<ScannedSheetData> scanned;
    try {
        RowBuilder rows(names, partName, limits, sharedStrings, sheet);
        scanned = scanSheetData(text, names, rows);
    } catch (const ParseError&) {
    }
    if (!scanned) clearRows(sheet);
    return scanned;
}

// The "r:id" of every child named `name` of the first `parent` child.
void collectRelIds(const Node& root, const std::string& parent, const std::string& name, std::vector<std::string>& out) {
    const Node* container = parent.empty() ? &root : fw::xml::findChild(root, parent);
    if (!container) return;
    for (const Node* child : container->children)
        if (child->isElement() && child->name() == name)
            if (auto id = child->attr("r:id")) out.emplace_back(*id);
}

}  // namespace

std::string rootPrefix(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 >= text.size() || text[at + 1] == '?' || text[at + 1] == '!') continue;
        std::size_t end = at + 1;
        while (end < text.size() && !isSpace(text[end]) && text[end] != '>' && text[end] != '/') ++end;
        std::string_view name = text.substr(at + 1, end - at - 1);
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
    }
    return {};
}

SheetLinks readSheetPart(std::string_view text, const std::string& partName, const SheetLimits& limits,
                         const std::vector<std::string>& sharedStrings, Sheet& sheet) {
    const SheetNames names(rootPrefix(text));
    const auto [rows, cells, formulas] = countTags(text, names);
    if (limits.maxRowsPerSheet && rows > limits.maxRowsPerSheet)
        sheetLimitExceeded("maxRowsPerSheet", limits.maxRowsPerSheet, rows, partName);
    if (limits.maxCellsPerSheet && cells > limits.maxCellsPerSheet)
        sheetLimitExceeded("maxCellsPerSheet", limits.maxCellsPerSheet, cells, partName);
    // Room for what the tags promise, so that large sheets do not grow by
    // copies; a cell keeps one formula at most.
    sheet.rows.reserve(rows);
    sheet.formulas.reserve(std::min(formulas, cells));
    std::optional<ScannedSheetData> scanned = scanRows(text, names, partName, limits, sharedStrings, sheet);

    // Streamed rows give their nodes back; the node limit still counts them,
    // so it grows with the cells the sheet may hold (a value, a formula and
    // their texts each).
    fw::XmlLimits xmlLimits;
    xmlLimits.maxNodes += 6 * (cells + rows);
    if (scanned && scanned->nodes > xmlLimits.maxNodes) {
        // Too many: the full parse says where.
        clearRows(sheet);
        scanned.reset();
    }
    fw::xml::Document doc;
    try {
        if (scanned) {
            // The nodes the scanned rows would have made count as well.
            xmlLimits.maxNodes -= scanned->nodes;
            doc = fw::xml::parseInPlace(scanned->rest, xmlLimits);
        } else {
            RowBuilder reader(names, partName, limits, sharedStrings, sheet);
            fw::xml::StreamedChildren streamed{names.sheetData, 1,
                                               [&](fw::xml::Document&, std::span<Node* const>, Node& child) {
                                                   if (child.name() == names.row) reader.row(child);
                                               }};
            doc = fw::xml::parseStreaming(text, streamed, xmlLimits);
        }
    } catch (const fw::XmlParseError&) {
        throw ParseError("xlsx: failed to parse worksheet XML", "xlsx/invalid-sheet-xml", Json::Object{{"part", partName}},
                         std::current_exception());
    }
    sheet.rows.shrink_to_fit();
    const Node& root = *doc.root();
    if (const Node* merges = fw::xml::findChild(root, names.mergeCells))
        for (const Node* merge : merges->children)
            if (merge->isElement() && merge->name() == names.mergeCell)
                sheet.merges.emplace_back(merge->attr("ref").value_or(""));
    SheetLinks links;
    collectRelIds(root, names.tableParts, names.tablePart, links.tableRelIds);
    collectRelIds(root, "", names.drawing, links.drawingRelIds);
    collectRelIds(root, "", names.legacyDrawing, links.drawingRelIds);
    return links;
}

}  // namespace qor::ooxml::xlsx
