/*
 * Works in two stages. cellsOf merges the runs of a line into cells by measuring horizontal gaps
 * against the font size. detectColumns takes rows of such cells, cuts them into maximal stretches
 * with two or more cells each, and hands each stretch to tableOf. That derives column positions
 * from the cells' left edges, applies the rejection rules and only then places the text. A
 * rejected stretch yields no table and is not retried in smaller pieces.
 */
#include "pdf/layout_cells.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/text.h"
#include "pdf/text_class.h"

namespace qor::pdf {

namespace {

constexpr double kWordGap = 0.15;            // em
constexpr std::size_t kLongFragment = 40;    // characters
constexpr std::size_t kMaxLongFragment = 120;
constexpr std::size_t kMinColumnsForLong = 3;
constexpr std::size_t kMinTocRows = 3;

bool isRomanLetter(char c) {
    return std::string_view("ivxlcdmIVXLCDM").find(c) != std::string_view::npos;
}

int romanValue(char c) {
    // Setting bit 0x20 lower-cases an ASCII letter. The default case stands for m, which relies on
    // pageNumber having let through Roman letters only.
    switch (c | 0x20) {
        case 'i': return 1;
        case 'v': return 5;
        case 'x': return 10;
        case 'l': return 50;
        case 'c': return 100;
        case 'd': return 500;
        default: return 1000;
    }
}

// A page number of a table of contents: 1 to 4 digits or 1 to 7 Roman numeral letters.
std::optional<int> pageNumber(std::string_view text) {
    // Needed because all_of is true for an empty range, and std::stoi would then throw.
    if (text.empty()) return std::nullopt;
    if (text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) { return isDigit(static_cast<unsigned char>(c)); }))
        return std::stoi(std::string(text));
    if (text.size() > 7 || !std::all_of(text.begin(), text.end(), isRomanLetter)) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int digit = romanValue(text[i]);
        // A digit smaller than its right neighbour is subtracted: "xiv" is 10 - 1 + 5 = 14. The
        // order of letters is not validated, so "iix" gives 10.
        value += i + 1 < text.size() && digit < romanValue(text[i + 1]) ? -digit : digit;
    }
    return value;
}

bool isTableOfContents(const std::vector<RowModel>& rows, std::size_t columns) {
    if (columns != 2 || rows.size() < kMinTocRows) return false;
    int last = 0;
    for (const RowModel& row : rows) {
        if (!hasLetter(row.cells.front().text)) return false;
        std::optional<int> number = pageNumber(row.cells.back().text);
        // Equal numbers are accepted, since several titles may share a page; a single decrease
        // means this is not a contents list.
        if (!number || *number < last) return false;
        last = *number;
    }
    return true;
}

std::size_t nearestColumn(const std::vector<double>& columns, double x) {
    std::size_t best = 0;
    for (std::size_t c = 1; c < columns.size(); ++c)
        if (std::abs(x - columns[c]) < std::abs(x - columns[best])) best = c;
    return best;
}

std::optional<TableSpan> tableOf(const std::vector<RowModel>& rows) {
    // The first row's em sets the tolerance for the whole stretch: an em of 10 allows 15 units.
    const double tolerance = kColumnTolerance * rows.front().em;
    std::vector<double> xs;
    for (const RowModel& row : rows)
        for (const LayoutCell& cell : row.cells) xs.push_back(cell.x);
    std::sort(xs.begin(), xs.end());
    std::vector<double> candidates;
    for (double x : xs)
        if (candidates.empty() || x > candidates.back() + tolerance) candidates.push_back(x);
    std::vector<double> columns;
    for (double candidate : candidates) {
        // Counts rows, not cells, so two close cells in one row do not make a column.
        const auto rowsNear = std::count_if(rows.begin(), rows.end(), [&](const RowModel& row) {
            return std::any_of(row.cells.begin(), row.cells.end(),
                               [&](const LayoutCell& cell) { return std::abs(cell.x - candidate) <= tolerance; });
        });
        if (rowsNear >= 2) columns.push_back(candidate);
    }
    if (columns.size() < 2) return std::nullopt;
    std::optional<std::size_t> longColumn;
    for (const RowModel& row : rows)
        for (const LayoutCell& cell : row.cells) {
            if (cell.frag <= kLongFragment) continue;
            const std::size_t column = nearestColumn(columns, cell.x);
            // Up to 40 characters are unrestricted. Cells of 41 to 120 need three or more columns
            // and must all share one column other than the first. Anything longer rejects the
            // table, which keeps side-by-side prose out.
            if (columns.size() < kMinColumnsForLong || cell.frag > kMaxLongFragment || column == 0 ||
                (longColumn && *longColumn != column))
                return std::nullopt;
            longColumn = column;
        }
    if (isTableOfContents(rows, columns.size())) return std::nullopt;
    TableSpan span{rows.front().lines.front(), rows.front().lines.front(), {}, {}};
    for (const RowModel& row : rows) {
        // Every row gets one string per column, so a column without a cell stays empty and the
        // rows keep equal length.
        std::vector<std::string> placed(columns.size());
        for (const LayoutCell& cell : row.cells) {
            std::string& text = placed[nearestColumn(columns, cell.x)];
            if (!text.empty()) text += ' ';
            text += cell.text;
        }
        span.rows.push_back(std::move(placed));
        for (std::size_t line : row.lines) {
            span.firstLine = std::min(span.firstLine, line);
            span.lastLine = std::max(span.lastLine, line);
        }
        span.runs.insert(span.runs.end(), row.pieces.begin(), row.pieces.end());
    }
    return span;
}

}  // namespace

std::vector<LayoutCell> cellsOf(const RunRefs& runs, double gap) {
    RunRefs measured;
    // A NaN position would break the ordering that the sort requires, so unmeasurable runs are
    // left out first.
    for (const TextRun* run : runs)
        if (std::isfinite(run->x) && std::isfinite(run->xEnd)) measured.push_back(run);
    std::stable_sort(measured.begin(), measured.end(), [](const TextRun* a, const TextRun* b) { return a->x < b->x; });
    std::vector<LayoutCell> cells;
    const TextRun* previous = nullptr;
    for (const TextRun* run : measured) {
        const double distance = previous ? run->x - previous->xEnd : 0;
        // At size 10 and gap 0.8, a run starting more than 8 units after the previous end opens a
        // cell. A run without a positive font size never does, except as the first.
        if (!previous || (run->fontSize > 0 && distance > gap * run->fontSize)) {
            cells.push_back({run->x, run->text, 0});
        } else {
            std::string& text = cells.back().text;
            const double em = previous->fontSize > 0 ? previous->fontSize : run->fontSize;
            // The absolute value means a clear jump backwards also gets a space. None is added
            // where either side already has white space.
            if (std::abs(distance) > kWordGap * em && !text.empty() && !run->text.empty() &&
                !isWhite(lastCodePoint(text)) && !isWhite(firstCodePoint(run->text)))
                text += ' ';
            text += run->text;
        }
        previous = run;
    }
    std::vector<LayoutCell> kept;
    for (LayoutCell& cell : cells) {
        cell.text = std::string(core::trimWhite(cell.text));
        // Counted after trimming, so outer white space does not push a cell over the long-text
        // limits.
        cell.frag = codePointCount(cell.text);
        if (!cell.text.empty()) kept.push_back(std::move(cell));
    }
    return kept;
}

std::vector<TableSpan> detectColumns(const std::vector<RowModel>& rows) {
    std::vector<TableSpan> spans;
    for (std::size_t start = 0; start < rows.size();) {
        if (rows[start].cells.size() < 2) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < rows.size() && rows[end].cells.size() >= 2) ++end;
        // tableOf reads the first row's em and first line without checking, so both are tested
        // here.
        if (end - start >= 2 && rows[start].em > 0 && !rows[start].lines.empty()) {
            std::vector<RowModel> run(rows.begin() + static_cast<std::ptrdiff_t>(start),
                                      rows.begin() + static_cast<std::ptrdiff_t>(end));
            if (std::optional<TableSpan> span = tableOf(run)) spans.push_back(std::move(*span));
        }
        start = end;
    }
    return spans;
}

}  // namespace qor::pdf
