/*
 * Finds tables by their strokes. gridsOf sorts thin rules into horizontal and vertical ones,
 * groups those that touch with UnionFind and reduces each group to row and column boundaries; fill
 * then drops the runs into the boxes and rejects grids that don't hold a table. findRuledTables
 * takes the grids one after another and passes on the set of runs already used, so the order of
 * the grids, which follows the order of the rules, decides who gets a run that two of them
 * enclose.
 */
#include "pdf/layout_ruled.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace qor::pdf {

namespace {

constexpr double kHairline = 0.5;   // thickness of a rule
constexpr double kSnap = 2;         // distance at which rules touch or merge
constexpr double kCellSlack = 1;    // a run may start this far left of its column
constexpr double kMinFill = 0.3;    // share of cells with text
// Rules of one chunk compared pairwise; a page stroked with thousands of
// hairlines (a hatched drawing) would otherwise cost time squared.
constexpr std::size_t kMaxGridRules = 2000;

struct Grid {
    std::vector<double> ys;  // boundaries, top to bottom
    std::vector<double> xs;  // boundaries, left to right
};

class UnionFind {
public:
    explicit UnionFind(std::size_t size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), 0); }
    // Halves the path on the way up, by pointing a visited entry at its grandparent, so later
    // lookups get shorter.
    std::size_t find(std::size_t i) {
        while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void join(std::size_t a, std::size_t b) { parent_[find(a)] = find(b); }

private:
    std::vector<std::size_t> parent_;
};

// Both intervals need their lower end first; a gap of up to kSnap still counts as overlap.
bool overlaps(double a0, double a1, double b0, double b1) { return a0 - kSnap <= b1 && b0 - kSnap <= a1; }

bool touch(const Rule& a, bool aHorizontal, const Rule& b, bool bHorizontal) {
    if (aHorizontal && bHorizontal) return std::abs(a.y0 - b.y0) <= kSnap && overlaps(a.x0, a.x1, b.x0, b.x1);
    if (!aHorizontal && !bHorizontal) return std::abs(a.x0 - b.x0) <= kSnap && overlaps(a.y0, a.y1, b.y0, b.y1);
    const Rule& h = aHorizontal ? a : b;
    const Rule& v = aHorizontal ? b : a;
    // An upright and a flat rule meet when each lies within the other's reach: a flat rule from x
    // 50 to 100 can meet an upright at 101.5, as the slack extends it to 102.
    return v.x0 >= h.x0 - kSnap && v.x0 <= h.x1 + kSnap && h.y0 >= v.y0 - kSnap && h.y0 <= v.y1 + kSnap;
}

// Sorted, each kept value more than kSnap above the last kept one.
std::vector<double> thinned(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<double> kept;
    for (double value : values)
        if (kept.empty() || value > kept.back() + kSnap) kept.push_back(value);
    return kept;
}

std::vector<Grid> gridsOf(const std::vector<Rule>& rules) {
    std::vector<Rule> lines;
    std::vector<bool> horizontal;
    for (const Rule& rule : rules) {
        if (lines.size() == kMaxGridRules) break;
        const double width = rule.x1 - rule.x0, height = rule.y1 - rule.y0;
        // The height is tested first, so a speck thin both ways counts as horizontal; areas
        // thicker than a hairline both ways are left out.
        if (height <= kHairline) {
            lines.push_back(rule);
            horizontal.push_back(true);
        } else if (width <= kHairline) {
            lines.push_back(rule);
            horizontal.push_back(false);
        }
    }
    UnionFind groups(lines.size());
    for (std::size_t a = 0; a < lines.size(); ++a)
        for (std::size_t b = a + 1; b < lines.size(); ++b)
            if (touch(lines[a], horizontal[a], lines[b], horizontal[b])) groups.join(a, b);
    std::vector<Grid> grids;
    std::set<std::size_t> seen;
    for (std::size_t a = 0; a < lines.size(); ++a) {
        const std::size_t root = groups.find(a);
        if (!seen.insert(root).second) continue;
        std::vector<double> ys, xs;
        for (std::size_t b = 0; b < lines.size(); ++b) {
            if (groups.find(b) != root) continue;
            if (horizontal[b]) ys.push_back(lines[b].y0);
            else xs.push_back(lines[b].x0);
        }
        if (ys.size() < 2 || xs.size() < 2) continue;
        ys = thinned(std::move(ys));
        xs = thinned(std::move(xs));
        // Three boundaries make two rows or columns, the least accepted here. The count comes
        // after thinning, so a double stroke at 100 and 101.5 is one boundary.
        if (ys.size() < 3 || xs.size() < 3) continue;
        // y grows upwards, so descending order puts the top row first, as fill expects.
        std::reverse(ys.begin(), ys.end());
        grids.push_back({std::move(ys), std::move(xs)});
    }
    return grids;
}

// More rows found by lining up the grid's text than the grid has boxes: the
// rules frame something else than the cells.
bool textOutnumbersRows(const RunRefs& runs, std::size_t gridRows) {
    std::vector<RowModel> rows;
    const std::vector<TextLine> lines = groupLines(runs);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double em = lines[i].runs.front()->fontSize;
        rows.push_back({cellsOf(lines[i].runs, kCellGap), em > 0 ? em : 0, {i}, lines[i].runs});
    }
    std::size_t found = 0;
    for (const TableSpan& span : detectColumns(rows)) found += span.rows.size();
    // A grid of 2 box rows whose text lines up in 6 rows is refused; equal counts pass.
    return found > gridRows;
}

std::optional<RuledTable> fill(const Grid& grid, const RunRefs& runs, const std::set<const TextRun*>& used,
                               std::optional<LineHyphens> hyphens) {
    const std::size_t rowCount = grid.ys.size() - 1, columnCount = grid.xs.size() - 1;
    std::vector<std::vector<RunRefs>> boxes(rowCount, std::vector<RunRefs>(columnCount));
    RunRefs inside;
    for (const TextRun* run : runs) {
        if (used.contains(run)) continue;
        std::optional<std::size_t> row, column;
        // The first match wins: with boundaries 100, 80 and 60, a run at y 80 goes to the upper
        // row. A NaN coordinate fits no box, so such a run is not claimed.
        for (std::size_t r = 0; r < rowCount && !row; ++r)
            if (grid.ys[r] >= run->y && run->y >= grid.ys[r + 1]) row = r;
        for (std::size_t c = 0; c < columnCount && !column; ++c)
            if (grid.xs[c] - kCellSlack <= run->x && run->x < grid.xs[c + 1]) column = c;
        if (!row || !column) continue;
        boxes[*row][*column].push_back(run);
        inside.push_back(run);
    }
    CellRows rows;
    std::vector<bool> columnHasText(columnCount);
    std::size_t filled = 0;
    for (const auto& boxRow : boxes) {
        std::vector<std::string> cells;
        bool any = false;
        for (std::size_t c = 0; c < columnCount; ++c) {
            cells.push_back(joinedText(boxRow[c], hyphens));
            if (cells.back().empty()) continue;
            any = columnHasText[c] = true;
            ++filled;
        }
        if (any) rows.push_back(std::move(cells));
    }
    const auto columnsWithText = std::count(columnHasText.begin(), columnHasText.end(), true);
    // The share is taken over all boxes, also those of dropped rows: a grid of 4 by 5 needs text
    // in 6 of its 20.
    if (rows.size() < 2 || columnsWithText < 2 || static_cast<double>(filled) < kMinFill * rowCount * columnCount)
        return std::nullopt;
    if (textOutnumbersRows(inside, rowCount)) return std::nullopt;
    return RuledTable{std::move(rows), std::move(inside)};
}

}  // namespace

std::vector<RuledTable> findRuledTables(const RunRefs& runs, const std::vector<Rule>& rules,
                                        std::optional<LineHyphens> hyphens) {
    std::vector<RuledTable> tables;
    std::set<const TextRun*> used;
    for (const Grid& grid : gridsOf(rules)) {
        std::optional<RuledTable> table = fill(grid, runs, used, hyphens);
        // A refused grid claims nothing, so its runs remain available to later grids.
        if (!table) continue;
        used.insert(table->runs.begin(), table->runs.end());
        tables.push_back(std::move(*table));
    }
    return tables;
}

}  // namespace qor::pdf
