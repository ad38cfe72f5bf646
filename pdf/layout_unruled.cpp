/*
 * Finds tables by text that lines up, in two passes over the same lines. The first makes one row
 * of each line through singleLineRow; the second rebuilds rows with wrappedRowModels where the
 * page jumps back up between lines, and is held to stricter tests. Both hand their rows to
 * detectColumns, and claim lets a span through only if it can have its lines to itself, so the
 * first pass wins where they compete. Line indexes tie rows, spans and claims together.
 */
#include "pdf/layout_unruled.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qor::pdf {

namespace {

constexpr double kBandBelow = 1;       // em: a rule under the baseline
constexpr double kBandAbove = 2;       // em: a rule over it
constexpr double kBandReach = 1;       // em: how far short of the line's ends a rule may stop
constexpr double kRowTriggerMin = 0.5;  // em: going back up this far starts a wrapped row...
constexpr double kRowTriggerMax = 2.5;  // ...and at most this far
constexpr double kBandTolerance = 0.75;  // em
constexpr std::size_t kMinWrappedRows = 3;
constexpr double kMaxSizeSpread = 0.5;

// remaining has one entry per line, empty ones included, so that a line index works for both
// vectors. lines is a reference and must outlive this struct.
struct ChunkLines {
    const std::vector<TextLine>& lines;
    std::vector<RunRefs> remaining;  // each line's runs outside ruled tables
    std::vector<Rule> flatRules;     // wider than high
};

bool inRuledBand(const ChunkLines& chunk, std::size_t index) {
    const TextLine& line = chunk.lines[index];
    if (line.size <= 0 || chunk.flatRules.size() < 2) return false;
    double left = INFINITY, right = -INFINITY;
    std::size_t measured = 0;
    for (const TextRun* run : chunk.remaining[index]) {
        if (!std::isfinite(run->x) || !std::isfinite(run->xEnd)) continue;
        ++measured;
        left = std::min(left, run->x);
        right = std::max(right, run->xEnd);
    }
    if (measured < 2) return false;
    const double em = line.size;
    bool below = false, above = false;
    for (const Rule& rule : chunk.flatRules) {
        // With em 10 and text from 50 to 300, a rule from 58 to 292 still spans the line, while
        // one that starts at 65 does not.
        if (rule.x0 > left + kBandReach * em || rule.x1 < right - kBandReach * em) continue;
        const double y = (rule.y0 + rule.y1) / 2;
        // A rule exactly on the baseline counts as below. At em 10 the band reaches from 10 under
        // the baseline to 20 above it.
        if (y <= line.y && line.y - y <= kBandBelow * em) below = true;
        else if (y > line.y && y - line.y <= kBandAbove * em) above = true;
    }
    return below && above;
}

RowModel singleLineRow(const ChunkLines& chunk, std::size_t index) {
    const RunRefs& runs = chunk.remaining[index];
    const double gap = inRuledBand(chunk, index) ? kRuledCellGap : kCellGap;
    const double em = runs.empty() || runs.front()->fontSize <= 0 ? 0 : runs.front()->fontSize;
    return {cellsOf(runs, gap), em, {index}, runs};
}

// Claims the span's lines when none is taken and every run left on them is the span's.
bool claim(const TableSpan& span, const ChunkLines& chunk, std::vector<bool>& claimedLines) {
    // Lines whose runs all belong to ruled tables pass, as nothing is left on them. The marks are
    // set after the last check, so a refused span leaves no trace.
    const std::set<const TextRun*> own(span.runs.begin(), span.runs.end());
    for (std::size_t line = span.firstLine; line <= span.lastLine; ++line) {
        if (claimedLines[line]) return false;
        for (const TextRun* run : chunk.remaining[line])
            if (!own.contains(run)) return false;
    }
    std::fill(claimedLines.begin() + static_cast<std::ptrdiff_t>(span.firstLine),
              claimedLines.begin() + static_cast<std::ptrdiff_t>(span.lastLine + 1), true);
    return true;
}

struct Cluster {
    double y = 0, size = 0;
    RunRefs runs;
};

// The rows of a band of wrapped cells: its runs from top to bottom in visual
// lines, lines close below each other in one row.
std::vector<RowModel> wrappedRows(const ChunkLines& chunk, std::size_t first, std::size_t last, double em) {
    // order remembers the content order, which the sort by height destroys and which is restored
    // before cellsOf sees the runs.
    std::map<const TextRun*, std::size_t> lineOf, order;
    RunRefs runs;
    for (std::size_t line = first; line <= last; ++line)
        for (const TextRun* run : chunk.remaining[line]) {
            lineOf[run] = line;
            order[run] = runs.size();
            runs.push_back(run);
        }
    std::stable_sort(runs.begin(), runs.end(), [](const TextRun* a, const TextRun* b) { return a->y > b->y; });
    std::vector<Cluster> clusters;
    for (const TextRun* run : runs) {
        // Compares with the cluster's first run: at size 10, a run up to 5 lower shares the visual
        // line.
        if (!clusters.empty() &&
            std::abs(run->y - clusters.back().y) <= std::max(0.5 * run->fontSize, 0.5)) {
            clusters.back().size = std::max(clusters.back().size, run->fontSize);
            clusters.back().runs.push_back(run);
            continue;
        }
        clusters.push_back({run->y, run->fontSize, {run}});
    }
    std::vector<RowModel> rows;
    const Cluster* previous = nullptr;
    for (Cluster& cluster : clusters) {
        const double size = cluster.size > 0 ? cluster.size : em;
        // The first cluster opens a row, so rows.back() below is valid. After that a drop of 0.75
        // of the size opens another: at size 10, going from 700 to 694 stays in the row, going
        // from 694 to 686 leaves it.
        if (!previous || previous->y - cluster.y >= kBandTolerance * size) rows.push_back({{}, em, {}, {}});
        previous = &cluster;
        RowModel& row = rows.back();
        std::sort(cluster.runs.begin(), cluster.runs.end(),
                  [&](const TextRun* a, const TextRun* b) { return order[a] < order[b]; });
        for (LayoutCell& cell : cellsOf(cluster.runs, kCellGap)) {
            // A cell that starts near one already in the row continues it, its text added after a
            // space; otherwise it becomes a new cell.
            auto near = std::find_if(row.cells.begin(), row.cells.end(), [&](const LayoutCell& existing) {
                return std::abs(existing.x - cell.x) <= kColumnTolerance * em;
            });
            if (near == row.cells.end()) {
                row.cells.push_back(std::move(cell));
                continue;
            }
            near->text += ' ' + cell.text;
            near->frag = std::max(near->frag, cell.frag);
        }
        for (const TextRun* run : cluster.runs) {
            row.pieces.push_back(run);
            if (std::find(row.lines.begin(), row.lines.end(), lineOf[run]) == row.lines.end())
                row.lines.push_back(lineOf[run]);
        }
    }
    // Later clusters append their cells at the end, whatever their x, so the order from left to
    // right is made once the rows are complete.
    for (RowModel& row : rows) {
        std::stable_sort(row.cells.begin(), row.cells.end(),
                         [](const LayoutCell& a, const LayoutCell& b) { return a.x < b.x; });
        std::sort(row.lines.begin(), row.lines.end());
    }
    return rows;
}

bool hasY(const ChunkLines& chunk, std::size_t line) { return !chunk.remaining[line].empty(); }

// Row models of the chunk with wrapped rows gathered from the bands where
// the page went back up to draw the next cell.
std::vector<RowModel> wrappedRowModels(const ChunkLines& chunk) {
    const std::vector<TextLine>& lines = chunk.lines;
    std::vector<RowModel> rows;
    std::size_t next = 0;  // the first line not yet in a row model
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Skips pairs whose earlier line is already in a row model, and lines left without runs,
        // whose y says nothing about the free text.
        if (i - 1 < next || !hasY(chunk, i) || !hasY(chunk, i - 1)) continue;
        const double em = lines[i].size > 0 ? lines[i].size : lines[i - 1].size;
        const double rise = lines[i].y - lines[i - 1].y;
        // At em 10 a rise above 5 and up to 25 counts. The negated form also skips NaN, and an em
        // of 0 admits no rise at all.
        if (!(rise > kRowTriggerMin * em && rise <= kRowTriggerMax * em)) continue;
        std::size_t first = i - 1, last = i;
        double low = std::min(lines[i].y, lines[i - 1].y), high = std::max(lines[i].y, lines[i - 1].y);
        // A line without free runs fits anywhere and leaves low and high alone, so lines of a
        // ruled table in between don't end the band.
        auto fits = [&](std::size_t line) {
            if (!hasY(chunk, line)) return true;
            return lines[line].y >= low - kBandTolerance * em && lines[line].y <= high + kBandTolerance * em;
        };
        auto take = [&](std::size_t line) {
            if (!hasY(chunk, line)) return;
            low = std::min(low, lines[line].y);
            high = std::max(high, lines[line].y);
        };
        // Grows both ways until neither side moves, with limits that follow the lines taken: at em
        // 10 a band from 700 to 712 accepts 693, and then reaches down to 685.5. It can't go back
        // past next, into lines already used.
        for (bool grew = true; grew;) {
            grew = false;
            if (first > next && fits(first - 1)) take(--first), grew = true;
            if (last + 1 < lines.size() && fits(last + 1)) take(++last), grew = true;
        }
        for (std::size_t line = next; line < first; ++line) rows.push_back(singleLineRow(chunk, line));
        for (RowModel& row : wrappedRows(chunk, first, last, em)) rows.push_back(std::move(row));
        next = last + 1;
        // The loop's increment takes i to last + 2, so the next pair begins at the first free
        // line.
        i = last + 1;
    }
    for (std::size_t line = next; line < lines.size(); ++line) rows.push_back(singleLineRow(chunk, line));
    return rows;
}

// Compares the extremes: 9.8 and 10.2 agree, 9 and 10 do not. Without runs there is nothing to
// differ, and it holds.
bool sizesAgree(const TableSpan& span) {
    auto [smallest, largest] = std::minmax_element(span.runs.begin(), span.runs.end(), [](const TextRun* a, const TextRun* b) {
        return a->fontSize < b->fontSize;
    });
    return smallest == span.runs.end() || (*largest)->fontSize - (*smallest)->fontSize <= kMaxSizeSpread;
}

}  // namespace

std::vector<TableSpan> findUnruledTables(const std::vector<TextLine>& lines, const std::set<const TextRun*>& claimed,
                                         const std::vector<Rule>& rules) {
    ChunkLines chunk{lines, {}, {}};
    for (const TextLine& line : lines) {
        RunRefs runs;
        for (const TextRun* run : line.runs)
            if (!claimed.contains(run)) runs.push_back(run);
        chunk.remaining.push_back(std::move(runs));
    }
    for (const Rule& rule : rules)
        if (rule.x1 - rule.x0 > rule.y1 - rule.y0) chunk.flatRules.push_back(rule);

    std::vector<RowModel> singleRows;
    for (std::size_t i = 0; i < lines.size(); ++i) singleRows.push_back(singleLineRow(chunk, i));
    std::vector<bool> claimedLines(lines.size());
    std::vector<TableSpan> spans;
    for (TableSpan& span : detectColumns(singleRows))
        if (claim(span, chunk, claimedLines)) spans.push_back(std::move(span));
    for (TableSpan& span : detectColumns(wrappedRowModels(chunk)))
        if (span.rows.size() >= kMinWrappedRows && sizesAgree(span) && claim(span, chunk, claimedLines))
            spans.push_back(std::move(span));
    // The two passes append out of order, while chunkEntries walks the spans with one forward
    // index and needs them by first line.
    std::sort(spans.begin(), spans.end(), [](const TableSpan& a, const TableSpan& b) { return a.firstLine < b.firstLine; });
    return spans;
}

}  // namespace qor::pdf
