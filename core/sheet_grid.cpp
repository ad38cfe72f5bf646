/*
 * Turns the cell texts gathered in a SheetGrid into document blocks, and doubles into the text a
 * cell shows. A grid is filled row by row: a row is begun, its cells are added from left to right,
 * and only then may it be repeated. appendSheet measures the filled extent and compares its padded
 * size with the cell budget, which decides between a full rectangle and a form without the
 * padding. The table and delimited builders both walk the rows through eachRow, so repeated rows
 * are stored once but written out in full. numberText stands apart from the grid: it tries two
 * quick notations and leaves zeros, non-finite values and extreme magnitudes to a slower helper.
 */
#include "core/sheet_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

#include "core/ir_build.h"
#include "core/sheet_refs.h"
#include "fw/error.h"

namespace qor::core {

namespace {

constexpr double kMaxSafeInteger = 9007199254740991.0;  // 2^53 - 1
// The least addCopy allocates at a time, 64 KiB; a longer text gets a chunk of its own length.
constexpr std::size_t kChunkSize = std::size_t{1} << 16;

// The extent that holds every non-empty text: rows up to the last one with
// any, columns up to the last non-empty one of any row.
struct Extent {
    std::size_t rows = 0;
    std::size_t cols = 0;
    // Non-empty cells, with those of repeated rows counted once per repetition.
    std::uint64_t filled = 0;
};

// Only runs with cells move `rows` on, so trailing empty rows drop out while empty rows between
// filled ones still count. Two equal rows reaching column 3, five empty rows and one more row with
// a cell in column 0 give 8 rows and 4 columns.
Extent extentOf(const SheetGrid& grid) {
    Extent extent;
    for (std::size_t i = 0; i < grid.runCount(); ++i) {
        const SheetGrid::RowRun run = grid.run(i);
        if (run.cells.empty()) continue;
        extent.filled += run.cells.size() * run.count;
        extent.rows = run.first + run.count;
        // Cells are kept in column order, so the last one alone gives the row's width.
        extent.cols = std::max(extent.cols, run.cells.back().column + 1);
    }
    return extent;
}

// Calls `row(index, cells)` for each of the grid's first `rows` rows in
// order, until it returns false.
template <class Row>
void eachRow(const SheetGrid& grid, std::size_t rows, const Row& row) {
    // The rows of a run get the same cells with a rising index. The return leaves both loops, so a
    // huge repeat count costs nothing past `rows` or once the callback stops.
    for (std::size_t i = 0; i < grid.runCount(); ++i) {
        const SheetGrid::RowRun run = grid.run(i);
        for (std::size_t r = run.first; r < run.first + run.count; ++r)
            if (r >= rows || !row(r, run.cells)) return;
    }
}

// A plain loop: find_first_of looks each character up in the set.
bool needsCsvQuotes(std::string_view text) {
    for (const char c : text)
        if (c == '"' || c == ',' || c == '\r' || c == '\n') return true;
    return false;
}

// Inside quotes a quote is doubled: a"b becomes "a""b". Commas and line breaks need only the
// surrounding quotes.
void appendCsvField(std::string& out, std::string_view text) {
    if (!needsCsvQuotes(text)) {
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
    // The backslash is escaped too; otherwise a cell holding a backslash and the letter t would
    // read the same as one holding a tab.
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

struct Delimited {
    std::string text;
    bool escaped = false;    // a TSV field needed escaping
    bool truncated = false;  // cut at kMaxSheetTextBytes
};

// Delimited text of `rows` rows, each `width(row)` cells wide (missing cells
// are empty).
template <class Width>
Delimited delimitedText(const SheetGrid& grid, std::size_t rows, const Width& width, SheetForm form) {
    Delimited out;
    const char separator = form == SheetForm::Csv ? ',' : '\t';
    eachRow(grid, rows, [&](std::size_t r, std::span<const SheetGrid::Cell> row) {
        // Tested between rows, so a cut block ends with a whole row, and the row that crosses the
        // limit is still written out in full.
        if (out.text.size() > kMaxSheetTextBytes) {
            out.truncated = true;
            return false;
        }
        // The line break goes before a row, not after it, so the block has no trailing one. A row
        // of width 0 still leaves its empty line, which keeps later rows at their line numbers.
        if (r) out.text += '\n';
        const std::size_t cols = width(row);
        // Fields 0 to `next` - 1 are written; each field but the first has
        // a separator before it.
        std::size_t next = 0;
        // Needs `column` to be at least `next`, which the column order of the cells ensures. For
        // cells in columns 2 and 5 it first adds 2 + 1 - 0 - 1 = 2 separators and sets `next` to
        // 3, then adds 5 + 1 - 3 = 3, giving ",,a,,,b".
        auto separatorsUpTo = [&](std::size_t column) {  // through field `column`
            out.text.append(column + 1 - next - (next == 0 ? 1 : 0), separator);
            next = column + 1;
        };
        for (const SheetGrid::Cell& cell : row) {
            if (cell.column >= cols) break;
            separatorsUpTo(cell.column);
            // The `|=` calls appendTsvField even when the flag is already set; a short-circuiting
            // `||` would drop the later fields themselves.
            if (form == SheetForm::Csv)
                appendCsvField(out.text, cell.text);
            else
                out.escaped |= appendTsvField(out.text, cell.text);
        }
        // Pads the row to its full width: with 4 columns and the last cell in column 1, two more
        // separators follow. For a width of 0 the test is false, which also keeps `cols - 1` from
        // wrapping around.
        if (cols > next) separatorsUpTo(cols - 1);
        return true;
    });
    return out;
}

// A sheet reports each of these losses at most once, however many fields were escaped.
Json delimitedBlock(std::string_view name, Delimited delimited, SheetForm form, std::vector<Loss>& losses) {
    if (delimited.escaped) losses.push_back({"sheet/tsv-escaped", std::string(name)});
    if (delimited.truncated) losses.push_back({"sheet/text-truncated", std::string(name)});
    return codeBlock(std::move(delimited.text), form == SheetForm::Csv ? "csv" : "tsv");
}

// The row width of the sparse form: up to the last non-empty cell, so trailing separators are left
// out.
std::size_t trimmedWidth(std::span<const SheetGrid::Cell> row) { return row.empty() ? 0 : row.back().column + 1; }

// An empty text gives a cell without content rather than one with an empty paragraph.
Json textCell(std::string_view text) {
    Json::Array content;
    if (!text.empty()) content.push_back(paragraph({run(std::string(text))}));
    return node("cell", Json::object(), std::move(content));
}

// Fills the gaps so that the rows all have `extent.cols` cells. The size of `cells` doubles as the
// next free column: with 5 columns and one text in column 3, three empty cells come first and one
// after.
Json denseTable(const SheetGrid& grid, const Extent& extent) {
    Json::Array rows;
    rows.reserve(extent.rows);
    eachRow(grid, extent.rows, [&](std::size_t r, std::span<const SheetGrid::Cell> row) {
        Json::Array cells;
        cells.reserve(extent.cols);
        for (const SheetGrid::Cell& cell : row) {
            while (cells.size() < cell.column) cells.push_back(textCell({}));
            cells.push_back(textCell(cell.text));
        }
        while (cells.size() < extent.cols) cells.push_back(textCell({}));
        // Decided by row index, not by run, so a header row that is repeated below the header
        // gives ordinary rows there.
        rows.push_back(node("row", Json::Object{{"header", r < grid.headerRows()}}, std::move(cells)));
        return true;
    });
    return node("table", Json::object(), std::move(rows));
}

// Integers below 1e15 and values below 1e9 with at most three decimals (most
// cells), without the general shortest-digits search. The decimal N / 10^k
// is the value's shortest text when it reads back as the value and no fewer
// decimals do: N and 10^k are exact doubles and their quotient is rounded
// as reading the decimal rounds it; in that range doubles lie far closer
// together than 10^-3, so no other decimal of k places reads back as well.
std::optional<std::string_view> fewDecimalsText(double value, NumberText& buffer) {
    constexpr double kScale[] = {1, 10, 100, 1000};
    const double magnitude = std::fabs(value);
    // Written as a negated range so that NaN, for which both comparisons are false, is turned away
    // along with zero.
    if (!(magnitude >= 1e-3 && magnitude < 1e15)) return std::nullopt;
    for (std::size_t places = 0; places < std::size(kScale); ++places) {
        if (places > 0 && magnitude >= 1e9) return std::nullopt;
        // For 1234.5, zero places give 1234, which does not read back; one place gives 12345, and
        // 12345 / 10 does. The digits are then split before the last one.
        const double scaled = std::nearbyint(magnitude * kScale[places]);
        if (scaled / kScale[places] != magnitude) continue;
        char digits[24];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(scaled));
        const std::size_t count = static_cast<std::size_t>(end - digits);
        char* out = buffer.chars;
        if (value < 0) *out++ = '-';
        if (places == 0) {
            out = std::copy(digits, end, out);
        } else if (count > places) {
            out = std::copy(digits, end - places, out);
            *out++ = '.';
            out = std::copy(end - places, end, out);
        } else {
            *out++ = '0';
            *out++ = '.';
            // Zeros between the point and the digits: 0.005 is found at three places as the single
            // digit 5, so 3 - 1 = 2 zeros are put in.
            out = std::fill_n(out, places - count, '0');
            out = std::copy(digits, end, out);
        }
        return std::string_view(buffer.chars, static_cast<std::size_t>(out - buffer.chars));
    }
    return std::nullopt;
}

// Zeros, the non-finite values, and the magnitudes fixed notation does not
// suit, from the shortest scientific form.
std::string numberTextOutsideFixed(double value) {
    // Negative zero also equals 0 and so loses its sign here.
    if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : (std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over first.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    const int k = static_cast<int>(digits.size());
    // `k` is the number of digits and `n` the place of the decimal point counted from the first of
    // them. 1e20 has n = 21 and is written out with 20 zeros; 1e21 has n = 22 and becomes "1e+21";
    // 1.5e-7 has the digits 15 and n = -6, and becomes "1.5e-7".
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

}  // namespace

// An option that is null leaves its default in place: the table form, or a budget of 5000000
// cells.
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
        // The negated range refuses NaN, and the floor test refuses fractions. Both come before
        // the cast, which is undefined for values the integer type cannot hold.
        if (!(value >= 1 && value <= kMaxSafeInteger) || std::floor(value) != value)
            throw fw::Error("radoz: bad cell budget");
        parsed.cellBudget = static_cast<std::uint64_t>(value);
    }
    return parsed;
}

// The returned view points into `buffer`, so it holds only until the buffer is reused or goes
// away.
std::string_view numberText(double value, NumberText& buffer) {
    if (std::optional<std::string_view> text = fewDecimalsText(value, buffer)) return *text;
    // Most other cells: the shortest fixed notation is already the text.
    // (Above 1e15 it would spell out the binary value's every digit.)
    if (const double magnitude = std::fabs(value); magnitude >= 1e-6 && magnitude < 1e15) {
        // The longest text in this range is a sign, "0.", five zeros and 17 digits, 25 characters
        // in all, so it fits and `ec` needs no test.
        auto [end, ec] = std::to_chars(buffer.chars, buffer.chars + sizeof buffer.chars, value, std::chars_format::fixed);
        return {buffer.chars, static_cast<std::size_t>(end - buffer.chars)};
    }
    const std::string text = numberTextOutsideFixed(value);
    const std::size_t size = std::min(text.size(), sizeof buffer.chars);
    std::memcpy(buffer.chars, text.data(), size);
    return {buffer.chars, size};
}

std::string numberText(double value) {
    NumberText buffer;
    return std::string(numberText(value, buffer));
}

// Extends the last run, so a row must have been begun. Adding a cell after repeatLastRow would add
// it to all the rows sharing that run. An empty text only moves the column on.
void SheetGrid::addBorrowed(std::string_view text) {
    if (!text.empty()) {
        cells_.push_back({column_, text});
        ++runs_.back().end;
    }
    ++column_;
}

void SheetGrid::addCopy(std::string_view text) {
    if (text.empty()) {
        ++column_;
        return;
    }
    // Also true for the first text, when size and use are both 0. A new chunk is opened rather
    // than the old one enlarged, because cells already hold views into it; the rest of the old
    // chunk stays unused.
    if (text.size() > chunkSize_ - chunkUsed_) {
        chunkSize_ = std::max(kChunkSize, text.size());
        chunks_.push_back(std::make_unique<char[]>(chunkSize_));
        chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    std::memcpy(at, text.data(), text.size());
    chunkUsed_ += text.size();
    addBorrowed({at, text.size()});
}

// The heading is added even for a sheet without any text, which then has no other block and no
// loss.
void appendSheet(std::string_view name, const SheetGrid& grid, const SheetOptions& options, Json::Array& blocks,
                 std::vector<Loss>& losses) {
    blocks.push_back(heading(1, {run(std::string(name))}));
    const Extent extent = extentOf(grid);
    if (extent.rows == 0) return;
    // Multiplied in 64 bits: a single text in XFD1048576 pads to 1048576 * 16384 = 17179869184
    // cells, beyond 32 bits and far above the default budget. A size equal to the budget is still
    // dense.
    const std::uint64_t padded = std::uint64_t{extent.rows} * extent.cols;
    if (padded <= options.cellBudget) {
        if (options.form == SheetForm::Table)
            blocks.push_back(denseTable(grid, extent));
        else
            blocks.push_back(delimitedBlock(
                name, delimitedText(grid, extent.rows, [&](auto) { return extent.cols; }, options.form), options.form,
                losses));
        return;
    }
    losses.push_back({"sheet/sparse-form", std::string(name) + ": " + std::to_string(padded) + " padded cells, " +
                                               std::to_string(extent.filled) + " kept"});
    // Delimited text keeps its rows and leading separators even when sparse. The table form
    // becomes one paragraph per cell instead, such as "B3: x" for row 2, column 1.
    if (options.form != SheetForm::Table) {
        blocks.push_back(
            delimitedBlock(name, delimitedText(grid, extent.rows, trimmedWidth, options.form), options.form, losses));
        return;
    }
    // Runs of empty rows are stepped over whole.
    for (std::size_t i = 0; i < grid.runCount(); ++i) {
        const SheetGrid::RowRun rows = grid.run(i);
        for (std::size_t r = rows.first; !rows.cells.empty() && r < rows.first + rows.count; ++r)
            for (const SheetGrid::Cell& cell : rows.cells)
                blocks.push_back(paragraph({run(cellRef(r, cell.column) + ": " + std::string(cell.text))}));
    }
}

}  // namespace qor::core
