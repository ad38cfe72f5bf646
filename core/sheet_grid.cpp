#include "core/sheet_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/ir_build.h"
#include "core/sheet_refs.h"
#include "fw/error.h"

namespace qor::core {

namespace {

constexpr double kMaxSafeInteger = 9007199254740991.0;  // 2^53 - 1
constexpr std::size_t kChunkSize = std::size_t{1} << 16;

// The extent that holds every non-empty text: rows up to the last one with
// any, columns up to the last non-empty one of any row.
struct Extent {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::uint64_t filled = 0;
};

Extent extentOf(const SheetGrid& grid) {
    Extent extent;
    for (std::size_t r = 0; r < grid.rowCount(); ++r) {
        std::span<const std::string_view> row = grid.row(r);
        std::size_t width = 0;
        for (std::size_t c = 0; c < row.size(); ++c)
            if (!row[c].empty()) {
                width = c + 1;
                ++extent.filled;
            }
        if (width) {
            extent.rows = r + 1;
            extent.cols = std::max(extent.cols, width);
        }
    }
    return extent;
}

void appendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of("\",\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Returns whether anything had to be escaped.
bool appendTsvField(std::string& out, std::string_view text) {
    if (text.find_first_of("\\\t\r\n") == std::string_view::npos) {
        out += text;
        return false;
    }
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return true;
}

// Delimited text of `rows` rows, each `width(row)` cells wide (missing cells
// are empty). Returns whether a TSV field was escaped.
template <class Width>
bool delimitedText(const SheetGrid& grid, std::size_t rows, const Width& width, SheetForm form, std::string& out) {
    bool escaped = false;
    for (std::size_t r = 0; r < rows; ++r) {
        if (r) out += '\n';
        std::span<const std::string_view> row = grid.row(r);
        const std::size_t cols = width(row);
        for (std::size_t c = 0; c < cols; ++c) {
            if (c) out += form == SheetForm::Csv ? ',' : '\t';
            std::string_view text = c < row.size() ? row[c] : std::string_view();
            if (form == SheetForm::Csv)
                appendCsvField(out, text);
            else
                escaped |= appendTsvField(out, text);
        }
    }
    return escaped;
}

Json delimitedBlock(std::string_view name, std::string text, bool escaped, SheetForm form, std::vector<Loss>& losses) {
    if (escaped) losses.push_back({"sheet/tsv-escaped", std::string(name)});
    return codeBlock(std::move(text), form == SheetForm::Csv ? "csv" : "tsv");
}

std::size_t trimmedWidth(std::span<const std::string_view> row) {
    std::size_t width = row.size();
    while (width && row[width - 1].empty()) --width;
    return width;
}

Json denseTable(const SheetGrid& grid, const Extent& extent) {
    Json::Array rows;
    rows.reserve(extent.rows);
    for (std::size_t r = 0; r < extent.rows; ++r) {
        std::span<const std::string_view> row = grid.row(r);
        Json::Array cells;
        cells.reserve(extent.cols);
        for (std::size_t c = 0; c < extent.cols; ++c) {
            std::string_view text = c < row.size() ? row[c] : std::string_view();
            Json::Array content;
            if (!text.empty()) content.push_back(paragraph({run(std::string(text))}));
            cells.push_back(node("cell", Json::object(), std::move(content)));
        }
        rows.push_back(node("row", Json::Object{{"header", false}}, std::move(cells)));
    }
    return node("table", Json::object(), std::move(rows));
}

}  // namespace

SheetOptions SheetOptions::fromJson(const Json& options) {
    SheetOptions parsed;
    const Json& sheets = options["sheets"];
    if (!sheets.isNull()) {
        if (sheets == Json("table"))
            parsed.form = SheetForm::Table;
        else if (sheets == Json("csv"))
            parsed.form = SheetForm::Csv;
        else if (sheets == Json("tsv"))
            parsed.form = SheetForm::Tsv;
        else
            throw fw::Error("radoz: bad sheets");
    }
    const Json& budget = options["cellBudget"];
    if (!budget.isNull()) {
        if (!budget.isNumber()) throw fw::Error("radoz: bad cell budget");
        double value = budget.asNumber();
        if (!(value >= 1 && value <= kMaxSafeInteger) || std::floor(value) != value)
            throw fw::Error("radoz: bad cell budget");
        parsed.cellBudget = static_cast<std::uint64_t>(value);
    }
    return parsed;
}

std::string numberText(double value) {
    if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : (std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
    char buffer[40];
    // Most cells: the shortest fixed notation is already the text. (Above
    // 1e15 it would spell out the binary value's every digit.)
    if (const double magnitude = std::fabs(value); magnitude >= 1e-6 && magnitude < 1e15) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        return std::string(buffer, end);
    }
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;
    std::string out = value < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

void SheetGrid::addCopy(std::string_view text) {
    if (text.size() > chunkSize_ - chunkUsed_) {
        chunkSize_ = std::max(kChunkSize, text.size());
        chunks_.push_back(std::make_unique<char[]>(chunkSize_));
        chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    chunkUsed_ += text.size();
    cells_.emplace_back(at, text.size());
}

std::span<const std::string_view> SheetGrid::row(std::size_t index) const {
    const std::size_t begin = rowStarts_[index];
    const std::size_t end = index + 1 < rowStarts_.size() ? rowStarts_[index + 1] : cells_.size();
    return {cells_.data() + begin, end - begin};
}

void appendSheet(std::string_view name, const SheetGrid& grid, const SheetOptions& options, Json::Array& blocks,
                 std::vector<Loss>& losses) {
    blocks.push_back(heading(1, {run(std::string(name))}));
    const Extent extent = extentOf(grid);
    if (extent.rows == 0) return;
    const std::uint64_t padded = std::uint64_t{extent.rows} * extent.cols;
    if (padded <= options.cellBudget) {
        if (options.form == SheetForm::Table) {
            blocks.push_back(denseTable(grid, extent));
            return;
        }
        std::string text;
        bool escaped = delimitedText(grid, extent.rows, [&](auto) { return extent.cols; }, options.form, text);
        blocks.push_back(delimitedBlock(name, std::move(text), escaped, options.form, losses));
        return;
    }
    losses.push_back({"sheet/sparse-form", std::string(name) + ": " + std::to_string(padded) + " padded cells, " +
                                               std::to_string(extent.filled) + " kept"});
    if (options.form != SheetForm::Table) {
        std::string text;
        bool escaped = delimitedText(grid, extent.rows, trimmedWidth, options.form, text);
        blocks.push_back(delimitedBlock(name, std::move(text), escaped, options.form, losses));
        return;
    }
    for (std::size_t r = 0; r < extent.rows; ++r) {
        std::span<const std::string_view> row = grid.row(r);
        for (std::size_t c = 0; c < row.size(); ++c)
            if (!row[c].empty()) blocks.push_back(paragraph({run(cellRef(r, c) + ": " + std::string(row[c]))}));
    }
}

}  // namespace qor::core
