/*
 * Builds a sheet's rows, cells, texts and formulas from the attributes and texts of row and cell
 * elements. A parsed row enters through row(), which drives the same steps a text scanner calls
 * itself: beginRow, then for each cell beginCell, formula for its formula elements, and endCell,
 * which settles the value and puts the cell into the newest row. Cells refer to their texts and
 * formulas by position in the sheet's lists. The last row number and the cell count carry over
 * between rows, so one builder serves one pass over one sheet.
 */
#include "ooxml/xlsx_rows.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/sheet_refs.h"
#include "ooxml/ooxml_errors.h"

namespace qor::ooxml::xlsx {

namespace {

using fw::Json;
using fw::xml::Node;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of a value element; its only text child in the usual case.
std::string_view textOf(const Node& element, std::string& scratch) {
    if (element.children.empty()) return {};
    if (element.children.size() == 1 && element.children[0]->isText()) return element.children[0]->value();
    // The view returned here points into scratch and lasts only until scratch is written again.
    scratch = fw::xml::textContent(element);
    return scratch;
}

// Digits with at most one point inside them, 15 digits at most (most
// values): N / 10^k from exact doubles rounds as reading the decimal does.
std::optional<double> plainDecimal(std::string_view text) {
    constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::int64_t digits = 0;
    std::size_t count = 0;
    std::size_t point = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            // Leading zeros count too. A number of 15 digits stays below 2^53, so it is exact as a
            // double, and the division below is the one step that rounds.
            if (++count > 15) return std::nullopt;
        } else if (c == '.' && point == std::string_view::npos && i > 0 && i + 1 < text.size()) {
            point = i;
        } else {
            return std::nullopt;
        }
    }
    // "12.50" gives digits 1250 and 5 - 2 - 1 = 2 places, so 1250 / 100 = 12.5.
    const std::size_t places = point == std::string_view::npos ? 0 : text.size() - point - 1;
    return static_cast<double>(digits) / kScale[places];
}

// A text read as a number the way a script reads it: surrounding white
// space ignored, the empty text is 0; none unless the result is finite.
std::optional<double> readNumber(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) return 0.0;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        // from_chars takes no leading plus, so the sign is removed here and applied to the result.
        // A second sign, as in "+-5", fails the check below.
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only decimal forms; from_chars would also take "inf" and "nan".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return std::nullopt;
    if (std::optional<double> plain = plainDecimal(text)) return negative ? -*plain : *plain;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12abc" stops at the "a" and "1e999" is out of range, so
    // both give none.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

// After this check, overflow is the one way from_chars can fail in beginRow.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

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

}  // namespace

// The prefix brings its own colon, so "x:" gives "x:row". Elements are matched by this full
// written name, without resolving namespaces.
SheetNames::SheetNames(const std::string& prefix)
    : sheetData(prefix + "sheetData"), row(prefix + "row"), c(prefix + "c"), v(prefix + "v"), f(prefix + "f"),
      is(prefix + "is"), t(prefix + "t"), mergeCells(prefix + "mergeCells"), mergeCell(prefix + "mergeCell"),
      tableParts(prefix + "tableParts"), tablePart(prefix + "tablePart"), drawing(prefix + "drawing"),
      legacyDrawing(prefix + "legacyDrawing") {}

void sheetLimitExceeded(std::string_view limit, std::uint64_t max, std::uint64_t count, const std::string& partName) {
    throw ParseError("xlsx: sheet exceeds " + std::string(limit), "xlsx/limit-exceeded",
                     Json::Object{{"limit", std::string(limit)}, {"max", max}, {"count", count}, {"part", partName}});
}

void RowBuilder::row(const Node& element) {
    // Exact room in the usual case of no skipped columns: a sheet's rows
    // hold most of the model.
    beginRow(element.attr("r"), static_cast<std::size_t>(std::count_if(
                                    element.children.begin(), element.children.end(),
                                    [&](const Node* child) { return child->isElement() && child->name() == names_.c; })));
    for (const Node* child : element.children)
        if (child->isElement() && child->name() == names_.c) cell(*child);
}

void RowBuilder::beginRow(std::optional<std::string_view> r, std::size_t cells) {
    // Row numbers must rise. After row 5, r="9" gives 9, while r="5", r="3" or an unreadable r
    // gives 6.
    std::uint64_t number = previous_ + 1;
    if (r && allDigits(*r)) {
        std::uint64_t written = 0;
        auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), written);
        // On overflow from_chars leaves written at 0, which would be ignored as too small; the
        // largest value lets the row limit, when set, refuse it.
        if (ec == std::errc::result_out_of_range) written = std::numeric_limits<std::uint64_t>::max();
        if (written > previous_) number = written;
    }
    // The limit holds for the row's number, not for how many rows were read: a single row with
    // r="300000" fails a limit of 200000. A limit of 0 means none.
    if (limits_.maxRowsPerSheet && number > limits_.maxRowsPerSheet)
        sheetLimitExceeded("maxRowsPerSheet", limits_.maxRowsPerSheet, number, partName_);
    previous_ = number;
    if (number != sheet_.rows.size() + 1 && sheet_.rowNumbers.empty())
        for (std::size_t i = 0; i < sheet_.rows.size(); ++i) sheet_.rowNumbers.push_back(i + 1);
    if (!sheet_.rowNumbers.empty()) sheet_.rowNumbers.push_back(number);
    sheet_.rows.emplace_back().reserve(cells);
}

Cell RowBuilder::beginCell(std::optional<std::string_view> t, std::optional<std::string_view> s) const {
    Cell cell;
    cell.type = typeOf(t.value_or("n"));
    if (s) {
        std::optional<double> style = readNumber(*s);
        // The upper bound keeps the cast within 32 bits. "7.9" becomes 7; negative, unreadable or
        // larger values become 0.
        cell.style = style && *style >= 0 && *style < 2e9 ? static_cast<std::int32_t>(*style) : 0;
    }
    return cell;
}

void RowBuilder::formula(std::string_view text, std::span<const fw::xml::Attr> attrs, Cell& cell) {
    if (cell.formula) return;
    Formula f;
    f.text = std::string(text);
    for (const fw::xml::Attr& attr : attrs) {
        if (attr.name == "t") f.type = attr.value;
        else if (attr.name == "ref") f.ref = attr.value;
        else if (attr.name == "si") {
            // The bound keeps the cast within 64 bits. An unreadable si is dropped and does not
            // reach attrs either.
            if (std::optional<double> si = readNumber(attr.value); si && std::fabs(*si) < 1e15)
                f.sharedIndex = static_cast<std::int64_t>(*si);
        } else {
            f.attrs.emplace_back(attr.name, attr.value);
        }
    }
    // An element with a type but no text is kept, such as a shared formula's follower with
    // t="shared" and si="0". One with neither leaves room for a later formula element.
    if (f.text.empty() && f.type.empty()) return;
    sheet_.formulas.push_back(std::move(f));
    // Taken after the push, so it counts from 1: formulas[0] is stored as 1, and 0 means no
    // formula.
    cell.formula = static_cast<std::uint32_t>(sheet_.formulas.size());
}

void RowBuilder::endCell(Cell& cell, std::optional<std::string_view> value, std::string_view inlineText,
                         std::optional<std::string_view> r) {
    const std::string_view text = value.value_or(std::string_view());
    switch (cell.type) {
        case CellType::InlineStr:
            cell.value = CellValue::Text;
            cell.index = addText(inlineText);
            break;
        case CellType::S: {
            std::optional<double> index = value ? readNumber(text) : std::nullopt;
            // Checked as doubles before the cast. With three shared strings "2" resolves, while
            // "3", "-1" and "1.5" count as missing.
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
            if (value) {
                cell.value = CellValue::Boolean;
                cell.number = text == "1" ? 1 : 0;
            }
            break;
        case CellType::Str:
            cell.value = CellValue::Text;
            cell.index = addText(text);
            break;
        default:
            // Types N, E, D and Other end here. A missing value element leaves the value unset,
            // but an empty one reads as 0. "2024-01-05" is no complete number and is kept as text.
            if (!value) break;
            if (std::optional<double> number = readNumber(text)) {
                cell.value = CellValue::Number;
                cell.number = *number;
            } else {
                cell.value = CellValue::Text;
                cell.index = addText(text);
            }
    }
    // Fillers make the cell's index equal its column: col 2 in an empty row adds two. A column
    // already passed adds none, and the cell simply goes next. The row part of the reference is
    // not compared.
    if (r)
        if (auto position = core::parseRef(*r))
            while (sheet_.rows.back().size() < position->col) append(Cell{.filler = true});
    append(cell);
}

std::size_t RowBuilder::endRow() {
    std::vector<Cell>& cells = sheet_.rows.back();
    // The scanner reserves by the previous row's width, which may be more than this row needs.
    if (cells.capacity() > cells.size()) cells.shrink_to_fit();
    return cells.size();
}

void RowBuilder::append(const Cell& cell) {
    // Fillers count as well, so a sheet can pass the check on its cell tags and still fail here.
    // With a limit of 3 the fourth cell throws. Without a limit nothing is counted.
    if (limits_.maxCellsPerSheet && ++cellCount_ > limits_.maxCellsPerSheet)
        sheetLimitExceeded("maxCellsPerSheet", limits_.maxCellsPerSheet, cellCount_, partName_);
    sheet_.rows.back().push_back(cell);
}

std::uint32_t RowBuilder::addText(std::string_view text) {
    sheet_.texts.emplace_back(text);
    // Counts from 0, unlike the formula positions. Equal texts get separate entries.
    return static_cast<std::uint32_t>(sheet_.texts.size() - 1);
}

void RowBuilder::cell(const Node& element) {
    Cell cell = beginCell(element.attr("t"), element.attr("s"));
    const Node* v = nullptr;
    const Node* is = nullptr;
    for (const Node* child : element.children) {
        if (!child->isElement()) continue;
        // The first value element is only remembered here and read after the loop, because reading
        // a formula may overwrite scratch_.
        if (!v && child->name() == names_.v) v = child;
        else if (!is && child->name() == names_.is) is = child;
        else if (child->name() == names_.f) formula(textOf(*child, scratch_), child->attrs(), cell);
    }
    // The value and the inline text are both in use during endCell, so they need separate buffers.
    std::string inlineScratch;
    const Node* first = is && cell.type == CellType::InlineStr ? fw::xml::findChild(*is, names_.t) : nullptr;
    const std::string_view inlineText = first ? textOf(*first, inlineScratch) : std::string_view();
    endCell(cell, v ? std::optional(textOf(*v, scratch_)) : std::nullopt, inlineText, element.attr("r"));
}

}  // namespace qor::ooxml::xlsx
