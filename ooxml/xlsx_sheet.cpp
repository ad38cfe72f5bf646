#include "ooxml/xlsx_sheet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/sheet_refs.h"
#include "fw/xml.h"
#include "ooxml/ooxml_errors.h"

namespace qor::ooxml::xlsx {

namespace {

using fw::Json;
using fw::xml::Node;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

[[noreturn]] void limitExceeded(std::string_view limit, std::uint64_t max, std::uint64_t count,
                                const std::string& partName) {
    throw ParseError("xlsx: sheet exceeds " + std::string(limit), "xlsx/limit-exceeded",
                     Json::Object{{"limit", std::string(limit)}, {"max", max}, {"count", count}, {"part", partName}});
}

struct TagCounts {
    std::uint64_t rows = 0;
    std::uint64_t cells = 0;
};

// Occurrences of "<" + the row and the cell name, each followed by white
// space, ">" or "/", in one pass over the raw text.
TagCounts countTags(std::string_view text, std::string_view row, std::string_view cell) {
    TagCounts counts;
    auto follows = [&](std::size_t at, std::string_view name) {
        const std::size_t after = at + 1 + name.size();
        return text.compare(at + 1, name.size(), name) == 0 && after < text.size() &&
               (isSpace(text[after]) || text[after] == '>' || text[after] == '/');
    };
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (follows(at, cell)) ++counts.cells;
        else if (follows(at, row)) ++counts.rows;
    }
    return counts;
}

// The text of a value element; its only text child in the usual case.
std::string_view textOf(const Node& element, std::string& scratch) {
    if (element.children.empty()) return {};
    if (element.children.size() == 1 && element.children[0]->isText()) return element.children[0]->value();
    scratch = fw::xml::textContent(element);
    return scratch;
}

// A text read as a number the way a script reads it: surrounding white
// space ignored, the empty text is 0; none unless the result is finite.
std::optional<double> readNumber(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return 0.0;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only decimal forms; from_chars would also take "inf" and "nan".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Element names of the part, with the prefix its root uses.
struct Names {
    explicit Names(const std::string& prefix)
        : sheetData(prefix + "sheetData"), row(prefix + "row"), c(prefix + "c"), v(prefix + "v"), f(prefix + "f"),
          is(prefix + "is"), t(prefix + "t"), mergeCells(prefix + "mergeCells"), mergeCell(prefix + "mergeCell"),
          tableParts(prefix + "tableParts"), tablePart(prefix + "tablePart"), drawing(prefix + "drawing"),
          legacyDrawing(prefix + "legacyDrawing") {}
    std::string sheetData, row, c, v, f, is, t, mergeCells, mergeCell, tableParts, tablePart, drawing, legacyDrawing;
};

CellType typeOf(std::string_view t) {
    if (t == "n") return CellType::N;
    if (t == "s") return CellType::S;
    if (t == "str") return CellType::Str;
    if (t == "inlineStr") return CellType::InlineStr;
    if (t == "b") return CellType::B;
    if (t == "e") return CellType::E;
    if (t == "d") return CellType::D;
    return CellType::Other;
}

class RowReader {
public:
    RowReader(const Names& names, const std::string& partName, const SheetLimits& limits,
              const std::vector<std::string>& sharedStrings, Sheet& sheet)
        : names_(names), partName_(partName), limits_(limits), sharedStrings_(sharedStrings), sheet_(sheet) {}

    void row(const Node& element) {
        std::uint64_t number = previous_ + 1;
        if (auto r = element.attr("r"); r && allDigits(*r)) {
            std::uint64_t written = 0;
            auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), written);
            if (ec == std::errc::result_out_of_range) written = std::numeric_limits<std::uint64_t>::max();
            if (written > previous_) number = written;
        }
        if (limits_.maxRowsPerSheet && number > limits_.maxRowsPerSheet)
            limitExceeded("maxRowsPerSheet", limits_.maxRowsPerSheet, number, partName_);
        previous_ = number;
        if (number != sheet_.rows.size() + 1 && sheet_.rowNumbers.empty())
            for (std::size_t i = 0; i < sheet_.rows.size(); ++i) sheet_.rowNumbers.push_back(i + 1);
        if (!sheet_.rowNumbers.empty()) sheet_.rowNumbers.push_back(number);

        std::vector<Cell>& cells = sheet_.rows.emplace_back();
        // Exact room in the usual case of no skipped columns: a sheet's rows
        // hold most of the model.
        cells.reserve(static_cast<std::size_t>(std::count_if(element.children.begin(), element.children.end(), [&](const Node* child) {
            return child->isElement() && child->name() == names_.c;
        })));
        for (const Node* child : element.children) {
            if (!child->isElement() || child->name() != names_.c) continue;
            if (auto r = child->attr("r"))
                if (auto position = core::parseRef(*r))
                    while (cells.size() < position->col) append(cells, Cell{.filler = true});
            append(cells, cell(*child));
        }
    }

private:
    void append(std::vector<Cell>& cells, const Cell& cell) {
        if (limits_.maxCellsPerSheet && ++cellCount_ > limits_.maxCellsPerSheet)
            limitExceeded("maxCellsPerSheet", limits_.maxCellsPerSheet, cellCount_, partName_);
        cells.push_back(cell);
    }

    std::uint32_t addText(std::string_view text) {
        sheet_.texts.emplace_back(text);
        return static_cast<std::uint32_t>(sheet_.texts.size() - 1);
    }

    Cell cell(const Node& element) {
        Cell cell;
        std::string_view t = element.attr("t").value_or("n");
        cell.type = typeOf(t);
        if (auto s = element.attr("s")) {
            std::optional<double> style = readNumber(*s);
            cell.style = style && *style >= 0 && *style < 2e9 ? static_cast<std::int32_t>(*style) : 0;
        }
        const Node* v = nullptr;
        const Node* is = nullptr;
        for (const Node* child : element.children) {
            if (!child->isElement()) continue;
            if (!v && child->name() == names_.v) v = child;
            else if (!is && child->name() == names_.is) is = child;
            else if (child->name() == names_.f && !cell.formula) formula(*child, cell);
        }
        std::string_view text = v ? textOf(*v, scratch_) : std::string_view();
        switch (cell.type) {
            case CellType::InlineStr: {
                const Node* first = is ? fw::xml::findChild(*is, names_.t) : nullptr;
                cell.value = CellValue::Text;
                cell.index = addText(first ? textOf(*first, scratch_) : std::string_view());
                break;
            }
            case CellType::S: {
                std::optional<double> index = v ? readNumber(text) : std::nullopt;
                if (index && *index >= 0 && *index < static_cast<double>(sharedStrings_.size()) &&
                    std::floor(*index) == *index) {
                    cell.value = CellValue::SharedString;
                    cell.index = static_cast<std::uint32_t>(*index);
                } else {
                    cell.value = CellValue::MissingSharedString;
                }
                break;
            }
            case CellType::B:
                if (v) {
                    cell.value = CellValue::Boolean;
                    cell.number = text == "1" ? 1 : 0;
                }
                break;
            case CellType::Str:
                cell.value = CellValue::Text;
                cell.index = addText(text);
                break;
            default:
                if (!v) break;
                if (std::optional<double> number = readNumber(text)) {
                    cell.value = CellValue::Number;
                    cell.number = *number;
                } else {
                    cell.value = CellValue::Text;
                    cell.index = addText(text);
                }
        }
        return cell;
    }

    void formula(const Node& element, Cell& cell) {
        Formula f;
        f.text = std::string(textOf(element, scratch_));
        for (const fw::xml::Attr& attr : element.attrs()) {
            if (attr.name == "t") f.type = attr.value;
            else if (attr.name == "ref") f.ref = attr.value;
            else if (attr.name == "si") {
                if (std::optional<double> si = readNumber(attr.value); si && std::fabs(*si) < 1e15)
                    f.sharedIndex = static_cast<std::int64_t>(*si);
            } else {
                f.attrs.emplace_back(attr.name, attr.value);
            }
        }
        if (f.text.empty() && f.type.empty()) return;
        sheet_.formulas.push_back(std::move(f));
        cell.formula = static_cast<std::uint32_t>(sheet_.formulas.size());
    }

    const Names& names_;
    const std::string& partName_;
    const SheetLimits& limits_;
    const std::vector<std::string>& sharedStrings_;
    Sheet& sheet_;
    std::uint64_t previous_ = 0;
    std::uint64_t cellCount_ = 0;
    std::string scratch_;
};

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
    const Names names(rootPrefix(text));
    const auto [rows, cells] = countTags(text, names.row, names.c);
    if (limits.maxRowsPerSheet && rows > limits.maxRowsPerSheet)
        limitExceeded("maxRowsPerSheet", limits.maxRowsPerSheet, rows, partName);
    if (limits.maxCellsPerSheet && cells > limits.maxCellsPerSheet)
        limitExceeded("maxCellsPerSheet", limits.maxCellsPerSheet, cells, partName);

    RowReader reader(names, partName, limits, sharedStrings, sheet);
    fw::xml::StreamedChildren streamed{names.sheetData, 1, [&](fw::xml::Document&, std::span<Node* const>, Node& child) {
        if (child.name() == names.row) reader.row(child);
    }};
    // Streamed rows give their nodes back; the node limit still counts them,
    // so it grows with the cells the sheet may hold (a value, a formula and
    // their texts each).
    fw::XmlLimits xmlLimits;
    xmlLimits.maxNodes += 6 * (cells + rows);
    fw::xml::Document doc;
    try {
        doc = fw::xml::parseStreaming(text, streamed, xmlLimits);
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
